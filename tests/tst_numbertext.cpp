// The number text helpers and the three conversions of the library, without a window.
#include "Conversion.h"
#include "NumberText.h"
#include "TestSupport.h"

#include <QTest>

using namespace quorvel;
using quorvel::test::Q;

// Qt Test runs each slot that has a _data partner once per row of the table its partner fills; the
// other slots run once. The single helpers are checked first, since everyByteRoundTrips() builds
// its input for the conversions with them.
class TstNumberText : public QObject {
    Q_OBJECT
private slots:
    void intToBin_data();
    void intToBin();
    void binToInt_data();
    void binToInt();
    void padWithZeros_data();
    void padWithZeros();
    void intToHexAndStr();
    void strToInt_data();
    void strToInt();
    void upperCase();
    void everyByteRoundTrips();
    void largeInputIsConvertedWhole();
};

// topBit is the index of the highest bit written, so the text has topBit + 1 digits, highest bit
// first: 5 gives eight digits with 7 and "0101" with 3.
void TstNumberText::intToBin_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("topBit");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("5") << 5 << 7 << QByteArray("00000101");
    QTest::newRow("171") << 171 << 7 << QByteArray("10101011");
    QTest::newRow("255") << 255 << 7 << QByteArray("11111111");
    QTest::newRow("0") << 0 << 7 << QByteArray("00000000");
    QTest::newRow("1") << 1 << 7 << QByteArray("00000001");
    QTest::newRow("128") << 128 << 7 << QByteArray("10000000");
    QTest::newRow("10") << 10 << 7 << QByteArray("00001010");
    QTest::newRow("top bit 3") << 5 << 3 << QByteArray("0101");
    // 261 is 256 + 5; bit 8 lies above topBit and is dropped, which leaves the digits of 5.
    QTest::newRow("bit 8 not written") << 261 << 7 << QByteArray("00000101");
    QTest::newRow("top bit -1") << 5 << -1 << QByteArray("");
    // -1 has all 32 bits set, so this row covers the sign bit as well.
    QTest::newRow("top bit 31") << -1 << 31 << QByteArray(32, '1');
}

void TstNumberText::intToBin() {
    QFETCH(int, value);
    QFETCH(int, topBit);
    QFETCH(QByteArray, expected);
    QCOMPARE(Q(IntToBin(value, topBit)), expected);
}

void TstNumberText::binToInt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qlonglong>("expected");
    QTest::newRow("101") << QByteArray("101") << 5LL;
    QTest::newRow("00000101") << QByteArray("00000101") << 5LL;
    QTest::newRow("11111111") << QByteArray("11111111") << 255LL;
    QTest::newRow("10000000") << QByteArray("10000000") << 128LL;
    QTest::newRow("0") << QByteArray("0") << 0LL;
    QTest::newRow("1") << QByteArray("1") << 1LL;
    QTest::newRow("empty") << QByteArray("") << 0LL;
    // The x keeps its place with the value 0, giving 4 + 0 + 1 = 5; skipping it would give 3.
    QTest::newRow("x counts as zero") << QByteArray("1x1") << 5LL;
    // 2^32 - 1 does not fit an int, so the result has to be 64 bits wide.
    QTest::newRow("32 digits") << QByteArray(32, '1') << 4294967295LL;
    // 63 ones are 2^63 - 1, the largest signed 64-bit value; one more digit would overflow it.
    QTest::newRow("only 63 digits read") << QByteArray(70, '1') << 9223372036854775807LL;
}

void TstNumberText::binToInt() {
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, expected);
    QCOMPARE(BinToInt(text.toStdString()), expected);
}

// The width is a minimum: zeros go in front until it is reached, and a longer text is left as it
// is.
void TstNumberText::padWithZeros_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("5") << QByteArray("5") << 3 << QByteArray("005");
    QTest::newRow("10") << QByteArray("10") << 3 << QByteArray("010");
    QTest::newRow("255") << QByteArray("255") << 3 << QByteArray("255");
    QTest::newRow("empty") << QByteArray("") << 3 << QByteArray("000");
    QTest::newRow("never cut") << QByteArray("1234") << 3 << QByteArray("1234");
    QTest::newRow("width 0") << QByteArray("7") << 0 << QByteArray("7");
    // A negative width must mean no padding; turned into an unsigned size, -2 would become a huge
    // count.
    QTest::newRow("negative width") << QByteArray("7") << -2 << QByteArray("7");
}

void TstNumberText::padWithZeros() {
    QFETCH(QByteArray, text);
    QFETCH(int, width);
    QFETCH(QByteArray, expected);
    QCOMPARE(Q(PadWithZeros(text.toStdString(), width)), expected);
}

// Hex digits come out in upper case: 171 is 10 * 16 + 11, hence "AB". IntToStr adds no leading
// zeros, so fixed-width decimals need PadWithZeros as well.
void TstNumberText::intToHexAndStr() {
    QCOMPARE(Q(IntToHex(10, 2)), QByteArray("0A"));
    QCOMPARE(Q(IntToHex(255, 2)), QByteArray("FF"));
    QCOMPARE(Q(IntToHex(0, 2)), QByteArray("00"));
    QCOMPARE(Q(IntToHex(171, 2)), QByteArray("AB"));
    QCOMPARE(Q(IntToHex(175, 2)), QByteArray("AF"));
    QCOMPARE(Q(IntToStr(0)), QByteArray("0"));
    QCOMPARE(Q(IntToStr(7)), QByteArray("7"));
    QCOMPARE(Q(IntToStr(255)), QByteArray("255"));
}

// A leading $ marks hexadecimal, anything else is read as decimal. Text that is not a number as a
// whole, the empty one included, gives -1, whereas BinToInt gives 0 for empty text.
void TstNumberText::strToInt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("$0A") << QByteArray("$0A") << 10;
    QTest::newRow("$FF") << QByteArray("$FF") << 255;
    QTest::newRow("$00") << QByteArray("$00") << 0;
    QTest::newRow("007") << QByteArray("007") << 7;
    // Values above 255 are returned as they are, so a caller that wants a byte has to check the
    // range itself.
    QTest::newRow("256") << QByteArray("256") << 256;
    QTest::newRow("not a number") << QByteArray("1x") << -1;
    QTest::newRow("empty") << QByteArray("") << -1;
}

void TstNumberText::strToInt() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(StrToInt(text.toStdString()), expected);
}

void TstNumberText::upperCase() {
    QCOMPARE(Q(UpperCase("0a fF")), QByteArray("0A FF"));
    // Only the ASCII letters change; the byte E4 must stay one byte with the same value, or
    // positions in the text would shift.
    const std::string withUmlaut = "a\xE4z";
    const std::string upper = UpperCase(withUmlaut);
    QCOMPARE(upper.size(), withUmlaut.size());
    QCOMPARE(Q(upper), QByteArray("A\xE4Z"));
}

// Every byte value written in each base converts back to the same texts.
void TstNumberText::everyByteRoundTrips() {
    std::string hex;
    std::string dec;
    std::string bin;
    // For 10 this appends "0A ", "010 " and "00001010 ". The space after the last value is part of
    // the comparison too, so the conversions must write it.
    for (int v = 0; v < 256; ++v) {
        hex += IntToHex(v, 2) + ' ';
        dec += PadWithZeros(IntToStr(v), 3) + ' ';
        bin += IntToBin(v, 7) + ' ';
    }
    // `first` and `second` follow the order in the function's name: here decimal, then binary.
    const ConversionResult fromHex = HexToDecAndBin(hex);
    QCOMPARE(Q(fromHex.first), Q(dec));
    QCOMPARE(Q(fromHex.second), Q(bin));
    const ConversionResult fromDec = DecToHexAndBin(dec);
    QCOMPARE(Q(fromDec.first), Q(hex));
    QCOMPARE(Q(fromDec.second), Q(bin));
    const ConversionResult fromBin = BinToHexAndDec(bin);
    QCOMPARE(Q(fromBin.first), Q(hex));
    QCOMPARE(Q(fromBin.second), Q(dec));
    // Equal texts do not show how a conversion ended, so the stop reason is checked separately.
    QVERIFY(fromHex.stop == ConversionStop::Completed);
    QVERIFY(fromDec.stop == ConversionStop::Completed);
    QVERIFY(fromBin.stop == ConversionStop::Completed);
}

// A big source with line breaks converts whole, with the error found at its far end.
void TstNumberText::largeInputIsConvertedWhole() {
    std::string hex;
    for (int line = 0; line < 20000; ++line) {
        hex += "00 7F 80 FF\r\n";
    }
    // G is no hex digit; it follows 20000 lines of 13 characters, so the error is expected at
    // offset 260000, counted from 0.
    hex += "G";
    const ConversionResult r = HexToDecAndBin(hex);
    QVERIFY(r.stop == ConversionStop::InvalidChar);
    QCOMPARE(r.errorStart, hex.size() - 1);
    // What was converted before the error is kept. A line gives four 3-digit numbers, three spaces
    // and a two-character line break, 17 in all; with 8-digit groups it is 32 + 3 + 2 = 37.
    QCOMPARE(r.first.size(), std::size_t{20000} * 17);
    QCOMPARE(r.second.size(), std::size_t{20000} * 37);
}

// These functions need no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(TstNumberText)
#include "tst_numbertext.moc"
