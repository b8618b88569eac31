// Rows of N values against a plain model: the model finds where each value starts by
// the rules of its base (two hex digits a value, wherever the spaces stand; up to three
// decimal or eight binary digits, ended by a space or a line break) and cuts each line
// after every N values; the layout must give the same rows, the same values in each,
// the same bytes and digits of each value, before and after edits that shift them.
#include "textview/RowLayout.h"

#include <QTest>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace quorvel;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(TBaseKind)

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

struct TModelValue {
    std::size_t begin; // the first digit
    std::size_t end;   // after the last
    std::string digits;
};

// The values, by the plain rules.
std::vector<TModelValue> ModelValues(const std::string& text, TBaseKind base) {
    std::vector<TModelValue> values;
    const std::size_t digits = base == TBaseKind::bkHex ? 2 : base == TBaseKind::bkDec ? 3 : 8;
    std::size_t open = 0; // digits of the value open
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || IsBreak(c)) {
            if (base != TBaseKind::bkHex) {
                open = 0;
            }
            continue;
        }
        if (open == 0 || open == digits) {
            values.push_back({i, i, {}});
            open = 0;
        }
        ++open;
        values.back().end = i + 1;
        values.back().digits += c;
    }
    return values;
}

std::vector<std::size_t> ValueStarts(const std::string& text, TBaseKind base) {
    std::vector<std::size_t> starts;
    for (const TModelValue& value : ModelValues(text, base)) {
        starts.push_back(value.begin);
    }
    return starts;
}

// The byte of a value's digits: nothing for a digit out of its base, above 255, or a
// hex digit without its pair.
std::optional<unsigned char> ModelByte(const std::string& digits, TBaseKind base) {
    const unsigned radix = base == TBaseKind::bkHex ? 16 : base == TBaseKind::bkDec ? 10 : 2;
    if (base == TBaseKind::bkHex && digits.size() != 2) {
        return std::nullopt;
    }
    unsigned byte = 0;
    for (const char c : digits) {
        const unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                           : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                                  : radix;
        if (d >= radix) {
            return std::nullopt;
        }
        byte = byte * radix + d;
    }
    if (byte > 255) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(byte);
}

struct TModelRow {
    std::size_t start;
    std::size_t end;
    std::size_t firstValue; // npos: none
    std::size_t values;
};

// Each line cut after every `perRow` values whose first digit lies in it.
std::vector<TModelRow> ModelRows(const std::string& text, TBaseKind base, std::size_t perRow) {
    const std::vector<std::size_t> starts = ValueStarts(text, base);
    std::vector<TModelRow> rows;
    std::size_t lineStart = 0;
    std::size_t value = 0; // the next value
    while (true) {
        std::size_t lineEnd = lineStart;
        while (lineEnd < text.size() && !IsBreak(text[lineEnd])) {
            ++lineEnd;
        }
        std::vector<std::size_t> inLine;
        const std::size_t first = value;
        while (value < starts.size() && starts[value] < lineEnd) {
            inLine.push_back(starts[value++]);
        }
        for (std::size_t j = 0; j == 0 || j * perRow < inLine.size(); ++j) {
            TModelRow row{};
            row.start = j == 0 ? lineStart : inLine[j * perRow];
            row.end = (j + 1) * perRow < inLine.size() ? inLine[(j + 1) * perRow] : lineEnd;
            row.values = std::min(perRow, inLine.size() - std::min(inLine.size(), j * perRow));
            row.firstValue = row.values == 0 ? std::string::npos : first + j * perRow;
            rows.push_back(row);
        }
        if (lineEnd == text.size()) {
            break;
        }
        lineStart = lineEnd + (text.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
    }
    return rows;
}

void CompareRows(const TTextDocument& doc, const TRowLayout& layout, TBaseKind base,
                 std::size_t perRow) {
    const std::string text = doc.Text();
    const std::vector<TModelRow> model = ModelRows(text, base, perRow);
    const std::vector<TModelValue> modelValues = ModelValues(text, base);
    std::optional<TTextRow> row = layout.RowAt(0, 1);
    for (std::size_t i = 0; i < model.size(); ++i) {
        QVERIFY2(row.has_value(), qPrintable(QStringLiteral("row %1 missing").arg(i)));
        QCOMPARE(row->start, model[i].start);
        QCOMPARE(row->end, model[i].end);
        const auto values = layout.ValuesOf(*row);
        if (model[i].values == 0) {
            QVERIFY(!values);
        } else {
            QVERIFY(values.has_value());
            QCOMPARE(values->first, model[i].firstValue);
            QCOMPARE(values->second - values->first + 1, model[i].values);
            // The characters column's bytes, and the digits of each value.
            const auto& bytes = layout.BytesOf(*row);
            const auto& characters = layout.CharactersOf(*row);
            QCOMPARE(bytes.size(), model[i].values);
            QCOMPARE(characters.size(), model[i].values);
            for (std::size_t k = 0; k < model[i].values; ++k) {
                const TModelValue& value = modelValues[model[i].firstValue + k];
                QCOMPARE(characters[k], std::make_pair(value.begin, value.end));
                QCOMPARE(bytes[k], ModelByte(value.digits, base));
            }
        }
        // Every position of the row finds it.
        for (std::size_t pos = row->start; pos < row->end; ++pos) {
            QCOMPARE(layout.RowAt(pos, 1).start, row->start);
        }
        row = layout.NextRow(*row, 1);
    }
    QVERIFY(!row);
}

} // namespace

class TestValueRows : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void edits_data();
    void edits();
    void bytesOfValues();
};

void TestValueRows::rows_data() {
    QTest::addColumn<TBaseKind>("base");
    QTest::addColumn<int>("perRow");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("editAt");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("inserted");
    const auto hex = TBaseKind::bkHex;
    const auto dec = TBaseKind::bkDec;
    const auto bin = TBaseKind::bkBin;
    std::string dump;
    for (int i = 0; i < 37; ++i) {
        dump += i ? " 4D" : "4D";
    }
    QTest::newRow("hex dump, 8 a row, partial last row")
        << hex << 8 << dump << 0 << 0 << QStringLiteral("FF ");
    QTest::newRow("hex dump, 16 a row, a value removed")
        << hex << 16 << dump << 3 << 3 << QStringLiteral("");
    QTest::newRow("hex, line breaks end rows first")
        << hex << 4 << std::string("01 02 03\r\n04 05 06 07 08 09\n0A\r0B 0C") << 4 << 0
        << QStringLiteral("\n");
    QTest::newRow("hex, digits apart and together")
        << hex << 3 << std::string("4 D5A00 F F 1 2 3 4 5") << 1 << 0 << QStringLiteral("7");
    QTest::newRow("hex, empty and space-only lines")
        << hex << 2 << std::string("\n  \n01 02 03\n\n") << 0 << 0 << QStringLiteral("AA");
    QTest::newRow("dec, 8 a row") << dec << 8
                                  << std::string("001 002 003 004 005 006 007 008 009 010 011 255")
                                  << 8 << 4 << QStringLiteral("");
    QTest::newRow("dec, runs of digits split by threes")
        << dec << 2 << std::string("1234567 8 90\n12") << 3 << 0 << QStringLiteral(" ");
    QTest::newRow("bin, 2 a row") << bin << 2
                                  << std::string("00000001 00000010 11111111\r\n1 10 111111111")
                                  << 0 << 0 << QStringLiteral("1");
    QTest::newRow("empty text") << hex << 8 << std::string() << 0 << 0 << QStringLiteral("01 02");
}

void TestValueRows::rows() {
    QFETCH(TBaseKind, base);
    QFETCH(int, perRow);
    QFETCH(std::string, text);
    QFETCH(int, editAt);
    QFETCH(int, removed);
    QFETCH(QString, inserted);
    TTextDocument doc;
    doc.SetText(std::string(text));
    TRowLayout layout(doc, std::make_unique<TAdvances>(10, 20));
    doc.AddObserver(layout);
    layout.SetValueRows({base, static_cast<std::size_t>(perRow)});
    CompareRows(doc, layout, base, static_cast<std::size_t>(perRow));
    if (QTest::currentTestFailed()) {
        return;
    }
    doc.Edit(static_cast<std::size_t>(editAt), static_cast<std::size_t>(removed),
             TTextDocument::FromUser(inserted));
    CompareRows(doc, layout, base, static_cast<std::size_t>(perRow));
    doc.RemoveObserver(layout);
}

void TestValueRows::edits_data() {
    QTest::addColumn<TBaseKind>("base");
    QTest::addColumn<int>("perRow");
    QTest::newRow("hex, 16 a row") << TBaseKind::bkHex << 16;
    QTest::newRow("hex, 3 a row") << TBaseKind::bkHex << 3;
    QTest::newRow("dec, 8 a row") << TBaseKind::bkDec << 8;
    QTest::newRow("bin, 32 a row") << TBaseKind::bkBin << 32;
}

// Edits one after another all over a text longer than what the layout walks from one
// place it knew before: what it keeps from before an edit must still hold after it.
void TestValueRows::edits() {
    QFETCH(TBaseKind, base);
    QFETCH(int, perRow);
    const char* const digits = base == TBaseKind::bkHex   ? "0123456789ABCDEFG"
                               : base == TBaseKind::bkDec ? "01234567892"
                                                          : "0110101";
    std::uint32_t state = 2024;
    auto next = [&](std::size_t below) {
        state = state * 1103515245U + 12345U;
        return static_cast<std::size_t>(state >> 8) % below;
    };
    const std::size_t digitCount = std::strlen(digits);
    std::string text;
    while (text.size() < 20000) {
        const std::size_t pick = next(40);
        text += pick == 0 ? '\n' : pick == 1 ? '\r' : pick < 14 ? ' ' : digits[next(digitCount)];
    }
    TTextDocument doc;
    doc.SetText(std::string(text));
    TRowLayout layout(doc, std::make_unique<TAdvances>(10, 20));
    doc.AddObserver(layout);
    layout.SetValueRows({base, static_cast<std::size_t>(perRow)});
    const QString pieces[] = {QStringLiteral(" "),
                              QStringLiteral("\n"),
                              QStringLiteral("\r"),
                              QStringLiteral("\r\n"),
                              QString::fromLatin1(digits, 2),
                              QString::fromLatin1(digits + 1, 1) + QStringLiteral(" ")};
    for (int round = 0; round < 40 && !QTest::currentTestFailed(); ++round) {
        CompareRows(doc, layout, base, static_cast<std::size_t>(perRow));
        // Most at the edges of a row, where one row's end is the next one's start.
        std::size_t at = next(doc.Size() + 1);
        if (round % 4 != 0) {
            const TTextRow row = layout.RowAt(at, 1);
            at = std::min(doc.Size(), (round % 2 == 0 ? row.start : row.end) + next(3));
            at -= std::min(at, std::size_t{1});
        }
        const std::size_t removed = std::min(doc.Size() - at, next(4));
        doc.Edit(at, removed, TTextDocument::FromUser(pieces[next(std::size(pieces))]));
    }
    CompareRows(doc, layout, base, static_cast<std::size_t>(perRow));
    doc.RemoveObserver(layout);
}

// The bytes a row's values stand for, as the characters column shows them: nothing for
// a value whose digits make no byte.
void TestValueRows::bytesOfValues() {
    TTextDocument doc;
    doc.SetText("41 7E 00 FF 2G 9");
    TRowLayout layout(doc, std::make_unique<TAdvances>(10, 20));
    layout.SetValueRows({TBaseKind::bkHex, 16});
    const auto values = layout.ValuesOf(layout.RowAt(0, 1));
    QVERIFY(values.has_value());
    QCOMPARE(values->first, std::size_t{0});
    QCOMPARE(values->second, std::size_t{5});
    const std::vector<std::optional<unsigned char>> expected = {0x41, 0x7E,         0x00,
                                                                0xFF, std::nullopt, std::nullopt};
    for (std::size_t v = 0; v < expected.size(); ++v) {
        QCOMPARE(layout.ByteOf(v), expected[v]);
    }
}

QTEST_MAIN(TestValueRows)
#include "tst_valuerows.moc"
