// What a user types into a row of the Values panel, and any bytes under the caret: a
// text that a field reads gives the field's bytes, which it writes back as a text that
// reads as the same bytes; a text it does not read gives no bytes; and any bytes
// written by a field read back as themselves. The same for a selection's number of
// any size.
#include "engine/BigNumber.h"
#include "engine/ByteValues.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quorvel;
using quorvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::vector<TValueField>& fields = AllValueFields();
    const TValueField& field = fields[data[0] % fields.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::span<const unsigned char> bytes(data + 2, size - 2);

    const TParsedValue parsed = ParseField(field, text);
    if (parsed.error == TValueError::None) {
        Require(field.kind == TValueKind::Utf8 ? !parsed.bytes.empty() && parsed.bytes.size() <= 4
                                               : parsed.bytes.size() == field.width);
        const std::optional<std::string> shown = FormatField(field, parsed.bytes);
        Require(shown.has_value());
        Require(ParseField(field, *shown).bytes == parsed.bytes);
    } else {
        Require(parsed.bytes.empty());
    }
    if (const std::optional<std::string> shown = FormatField(field, bytes)) {
        const TParsedValue back = ParseField(field, *shown);
        Require(back.error == TValueError::None);
        Require(std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin()));
    }

    const std::size_t count = 1 + data[1] % 40;
    const TByteOrder order = data[1] & 0x40 ? TByteOrder::Big : TByteOrder::Little;
    const bool isSigned = (data[1] & 0x80) != 0;
    const int radix = data[0] % 3 == 0 ? 16 : data[0] % 3 == 1 ? 10 : 2;
    const TParsedValue number = NumberAsBytes(text, count, order, isSigned, radix);
    if (number.error == TValueError::None) {
        Require(number.bytes.size() == count);
        const std::string written = BytesAsNumber(number.bytes, order, isSigned, radix);
        Require(NumberAsBytes(written, count, order, isSigned, radix).bytes == number.bytes);
    } else {
        Require(number.bytes.empty());
    }
    const std::string written = BytesAsNumber(bytes, order, isSigned, radix);
    Require(NumberAsBytes(written, bytes.size(), order, isSigned, radix).bytes ==
                std::vector<unsigned char>(bytes.begin(), bytes.end()) ||
            bytes.empty());
    return 0;
}
