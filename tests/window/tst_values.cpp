// The Values panel (View, Values, F9) and the Checksums window (Edit, Checksums...),
// driven as a user would: the caret's and the selection's values against readings
// made another way (std::bit_cast with byte swaps, QByteArray::toHex, Python's
// int.from_bytes), copying a row, edits through a row with their undo and their
// refusals, and the checksums of a selection and of a whole view.
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <bit>
#include <cstdint>
#include <cstring>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};
const char* const kButtonNames[] = {"BtnConvFromHex", "BtnConvFromDec", "BtnConvFromBin"};

// The value a little- or big-endian T of `bytes` reads as, by the machine's own reading.
template <typename T> T Read(const QByteArray& bytes, bool big) {
    std::array<char, sizeof(T)> raw;
    std::memcpy(raw.data(), bytes.constData(), sizeof(T));
    if (big) {
        std::reverse(raw.begin(), raw.end());
    }
    return std::bit_cast<T>(raw);
}

// The number Python's int.from_bytes reads `bytes` as.
QString PythonNumber(const QByteArray& bytes, bool big, bool isSigned) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("print(int.from_bytes(bytes.fromhex('%1'), '%2', signed=%3))")
                      .arg(QString::fromLatin1(bytes.toHex()), big ? "big" : "little",
                           isSigned ? "True" : "False")});
    python.waitForFinished();
    return QString::fromLatin1(python.readAllStandardOutput()).trimmed();
}

} // namespace

class Tst_values : public TWindowTest {
    Q_OBJECT

private:
    QTableWidget* Table() const { return Child<QTableWidget>(*form_, "TblValues"); }

    // Types `text` into the view of `base` ("\n" is Enter) and converts it.
    void Type(int base, const QByteArray& text) {
        TByteEdit& view = View(*form_, kViewNames[base]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        for (const char c : text) {
            if (c == '\n') {
                QTest::keyClick(&view, Qt::Key_Return);
            } else {
                QTest::keyClicks(&view, QString(QLatin1Char(c)));
            }
        }
        QTest::mouseClick(Child<QPushButton>(*form_, kButtonNames[base]), Qt::LeftButton);
    }
    // Puts the caret of the view of `base` `steps` characters from the start, and
    // selects `select` more, as the keys do.
    void Caret(int base, int steps, int select = 0) {
        TByteEdit& view = View(*form_, kViewNames[base]);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(&view, Qt::Key_Right);
        }
        for (int i = 0; i < select; ++i) {
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        }
        QCoreApplication::processEvents(); // the panel follows once the events are done
    }
    int Row(const QString& name) const {
        for (int row = 0; row < Table()->rowCount(); ++row) {
            if (Table()->item(row, 0)->text() == name) {
                return row;
            }
        }
        qFatal("No row %s", qPrintable(name));
    }
    QString Value(const QString& name) const { return Table()->item(Row(name), 1)->text(); }
    // Types `typed` into the row `name`, as a user does: a click on its value, the
    // keys, Enter.
    void Enter(const QString& name, const QString& typed) {
        QTableWidgetItem* item = Table()->item(Row(name), 1);
        Table()->scrollToItem(item);
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                          Table()->visualItemRect(item).center());
        // The first key opens the row's editor, which takes the others.
        for (const QChar c : typed) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(QApplication::focusWidget(), QString(c));
            } else {
                // A character of no key of its own, as an input method gives it.
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
            }
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        TWindowTest::init();
        QTest::keyClick(form_.get(), Qt::Key_F9);
        QVERIFY(Child<QDockWidget>(*form_, "DockValues")->isVisible());
    }

    // F9 and View, Values show and hide the panel below the views; its item is checked
    // while it shows.
    void f9ShowsAndHidesThePanel() {
        auto* dock = Child<QDockWidget>(*form_, "DockValues");
        auto* item = Child<QAction>(*form_, "MenuViewValues");
        QVERIFY(item->isChecked());
        QCOMPARE(form_->dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        QVERIFY(dock->geometry().top() >= Child<QWidget>(*form_, "PnlMain")->geometry().bottom());
        QTest::keyClick(form_.get(), Qt::Key_F9);
        QVERIFY(!dock->isVisible());
        QVERIFY(!item->isChecked());
        // The panel's room comes from a window grown for it, not from the views, and
        // goes back with it.
        QWidget* panel = Child<QWidget>(*form_, "PnlMain");
        QCoreApplication::processEvents();
        const QSize window = form_->size();
        const int views = panel->height();
        item->trigger();
        QVERIFY(dock->isVisible());
        QTRY_VERIFY(form_->height() > window.height());
        const int screenRoom = form_->screen()->availableGeometry().height() - window.height();
        if (screenRoom >= dock->sizeHint().height() + 40) {
            QCOMPARE(panel->height(), views);
        }
        item->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(form_->size(), window);
        QCOMPARE(panel->height(), views);
        item->trigger();
        QVERIFY(dock->isVisible());
    }

    // Every integer row, at every caret position and in every view, against the
    // machine's reading of the same bytes; rows that need more bytes than remain are
    // blank.
    void caretRowsInEveryView() {
        const QByteArray bytes = QByteArray::fromHex("F58D9264252182AA7F80");
        Type(0, bytes.toHex(' '));
        for (const int base : {0, 1, 2}) {
            const int width = base == 0 ? 3 : base == 1 ? 4 : 9; // a value and its space
            for (int at = 0; at < bytes.size(); ++at) {
                Caret(base, width * at + 1);
                const QByteArray from = bytes.mid(at);
                const auto expect = [&](const QString& name, auto value, std::size_t size) {
                    const QString shown = Value(name);
                    if (static_cast<std::size_t>(from.size()) < size) {
                        QVERIFY2(shown.isEmpty(), qPrintable(name + ": " + shown));
                    } else {
                        QCOMPARE(shown, QString::number(value));
                    }
                };
                for (const bool big : {false, true}) {
                    const QString order = big ? "big-endian" : "little-endian";
                    const auto pad = [&](std::size_t) {
                        return from.leftJustified(8, QLatin1Char(0).toLatin1());
                    };
                    expect("16-bit unsigned, " + order + ", decimal",
                           Read<std::uint16_t>(pad(2), big), 2);
                    expect("16-bit signed, " + order + ", decimal", Read<std::int16_t>(pad(2), big),
                           2);
                    expect("32-bit unsigned, " + order + ", decimal",
                           Read<std::uint32_t>(pad(4), big), 4);
                    expect("32-bit signed, " + order + ", decimal", Read<std::int32_t>(pad(4), big),
                           4);
                    expect("64-bit unsigned, " + order + ", decimal",
                           Read<std::uint64_t>(pad(8), big), 8);
                    expect("64-bit signed, " + order + ", decimal", Read<std::int64_t>(pad(8), big),
                           8);
                    if (from.size() >= 4) {
                        QCOMPARE(Value("32-bit unsigned, " + order + ", hex"),
                                 QString::number(Read<std::uint32_t>(pad(4), big), 16)
                                     .toUpper()
                                     .rightJustified(8, '0'));
                    }
                }
                QCOMPARE(Value("8-bit signed, decimal"),
                         QString::number(static_cast<std::int8_t>(from[0])));
                QCOMPARE(
                    Value("Bits, most significant first"),
                    QString::number(static_cast<unsigned char>(from[0]), 2).rightJustified(8, '0'));
            }
        }
    }

    // The selection as one number, against Python's int.from_bytes and toHex.
    void selectionAsOneNumber() {
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            bytes += static_cast<char>((i * 73 + 200) & 0xFF);
        }
        Type(0, bytes.toHex(' '));
        for (const int count : {1, 9, 40}) {
            Caret(0, 0, 3 * count - 1);
            const QByteArray selected = bytes.left(count);
            QCOMPARE(Value("Selection"),
                     count == 1 ? QString("1 byte") : QString("%1 bytes").arg(count));
            for (const bool big : {true, false}) {
                const QString order = big ? "big-endian" : "little-endian";
                for (const bool isSigned : {false, true}) {
                    const QString sign = isSigned ? "signed" : "unsigned";
                    QCOMPARE(Value("Selection " + sign + ", " + order + ", decimal"),
                             PythonNumber(selected, big, isSigned));
                }
                QByteArray ordered = selected;
                if (!big) {
                    std::reverse(ordered.begin(), ordered.end());
                }
                QString hex = QString::fromLatin1(ordered.toHex()).toUpper();
                hex.remove(QRegularExpression("^0+(?=.)"));
                QCOMPARE(Value("Selection unsigned, " + order + ", hex"), hex);
            }
        }
        // A caret alone is no selection.
        Caret(0, 1);
        QCOMPARE(Value("Selection"), QString());
        QCOMPARE(Value("Selection unsigned, big-endian, decimal"), QString());
    }

    // Ctrl+C and the context menu copy a row's value; screen readers get each cell's
    // row name with its value.
    void copyARowAndReadIt() {
        Type(0, "FF 01");
        Caret(0, 1);
        QTableWidgetItem* item = Table()->item(Row("16-bit unsigned, little-endian, decimal"), 1);
        QCOMPARE(item->text(), QStringLiteral("511"));
        Table()->scrollToItem(item);
        QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {},
                          Table()->visualItemRect(item).center());
        QTest::keyClick(Table(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("511"));
        Child<QAction>(*form_, "ActValuesCopyRow")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("16-bit unsigned, little-endian, decimal: 511"));

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Table());
        QVERIFY(table->tableInterface() != nullptr);
        QAccessibleInterface* cell = table->tableInterface()->cellAt(item->row(), 1);
        QCOMPARE(cell->text(QAccessible::Name),
                 QStringLiteral("16-bit unsigned, little-endian, decimal: 511"));
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Values"));
    }

    // A value typed into a row writes its bytes over those it stands for, in the view's
    // base, as one edit that Undo takes back.
    void editThroughARowWithUndo() {
        Type(0, "00 00\n00 00 11");
        for (const int base : {0, 1}) {
            TByteEdit& view = View(*form_, kViewNames[base]);
            const std::string before = view.Text();
            Caret(base, 1);
            Enter("32-bit unsigned, big-endian, hex", "1234abcd");
            QVERIFY((*dialogs_)->errors.empty());
            QCOMPARE(QByteArray::fromStdString(view.Text()),
                     base == 0 ? QByteArray("12 34\r\nAB CD 11")
                               : QByteArray("018 052\r\n171 205 017"));
            QCOMPARE(StatusText(*form_), QStringLiteral("Wrote 4 bytes from the Values panel"));
            QCOMPARE(Value("32-bit unsigned, big-endian, hex"), QStringLiteral("1234ABCD"));
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(view.Text(), before);
        }
        // A selection's number, in its own width.
        Caret(0, 0, 5);
        Enter("Selection signed, little-endian, decimal", "-2");
        QCOMPARE(QByteArray::fromStdString(View(*form_, "MemoHex").Text()),
                 QByteArray("FE FF\r\n00 00 11"));
    }

    // A text that is no value of its row, or out of its range, is refused with the
    // reason, and nothing is written.
    void refusedValuesWriteNothing() {
        Type(0, "7F 00 00 00");
        Caret(0, 1);
        TByteEdit& view = View(*form_, "MemoHex");
        const std::string before = view.Text();
        struct TCase {
            QString row;
            QString typed;
            QString reason; // in the message
        };
        const TCase cases[] = {
            {"8-bit unsigned, decimal", "256", "8-bit unsigned, decimal holds 0 to 255"},
            {"8-bit signed, decimal", "-129", "8-bit signed, decimal holds -128 to 127"},
            {"16-bit unsigned, big-endian, hex", "1FFFF", "big-endian, hex holds 0 to FFFF"},
            {"8-bit unsigned, decimal", "12x", "is not a decimal number"},
            {"32-bit float, little-endian", "1e39", "beyond what a 32-bit float holds"},
            {"Latin-1 character", "\u20AC", "U+0000 to U+00FF"},
        };
        for (const TCase& c : cases) {
            (*dialogs_)->errors.clear();
            Enter(c.row, c.typed);
            QCOMPARE((*dialogs_)->errors.size(), std::size_t{1});
            QVERIFY2((*dialogs_)->errors[0].contains(c.reason), qPrintable((*dialogs_)->errors[0]));
            QVERIFY((*dialogs_)->errors[0].contains("Nothing was written"));
            QCOMPARE(view.Text(), before);
            QVERIFY(!view.CanUndo() || view.Text() == before);
        }
        QCOMPARE(Value("8-bit unsigned, decimal"), QStringLiteral("127"));
        // A character of more bytes than remain from the caret.
        Caret(0, 3 * 2 + 1);
        (*dialogs_)->errors.clear();
        Enter("UTF-8 character", "\u20AC");
        QCOMPARE((*dialogs_)->errors.size(), std::size_t{1});
        QVERIFY2((*dialogs_)->errors[0].contains("needs 3 bytes from the caret on, and 2 bytes "
                                                 "are there"),
                 qPrintable((*dialogs_)->errors[0]));
        QCOMPARE(view.Text(), before);
    }

    // Edit, Checksums...: the selection's, then the whole view's, against the
    // catalogue's check values and Qt's own digests of the same bytes; Copy all.
    void checksumsOfSelectionAndWholeView() {
        Type(0, QByteArray("123456789").toHex(' '));
        Caret(0, 0, 3 * 4 - 1); // "1234"
        struct TSeen {
            QString selection;
            QString whole;
            QString sha256;
            QString crc32;
            QString copied;
        } seen;
        WhenModalAppears(this, [&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("ChecksumsForm"));
            auto* table = modal->findChild<QTableWidget*>(QStringLiteral("TblChecksums"));
            const auto value = [table](const QString& name) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    if (table->item(row, 0)->text() == name) {
                        return table->item(row, 1)->text();
                    }
                }
                return QString("(none)");
            };
            QTRY_VERIFY(!value("SHA-256").isEmpty());
            QVERIFY(modal->findChild<QRadioButton*>(QStringLiteral("RbSelection"))->isChecked());
            seen.selection = modal->findChild<QLabel*>(QStringLiteral("LblResult"))->text();
            seen.sha256 = value("SHA-256");
            QTest::mouseClick(modal->findChild<QRadioButton*>(QStringLiteral("RbWhole")),
                              Qt::LeftButton);
            QTRY_VERIFY(modal->findChild<QLabel*>(QStringLiteral("LblResult"))
                            ->text()
                            .contains("whole view"));
            seen.whole = modal->findChild<QLabel*>(QStringLiteral("LblResult"))->text();
            seen.crc32 = value("CRC-32/ISO-HDLC");
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnCopy")),
                              Qt::LeftButton);
            seen.copied = QGuiApplication::clipboard()->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnClose")),
                              Qt::LeftButton);
        });
        Child<QAction>(*form_, "MenuEditChecksums")->trigger();
        QVERIFY(!seen.copied.isEmpty());
        QCOMPARE(seen.selection, QStringLiteral("Checksums of the selection: 4 bytes"));
        QCOMPARE(seen.sha256,
                 QString::fromLatin1(
                     QCryptographicHash::hash("1234", QCryptographicHash::Sha256).toHex()));
        QCOMPARE(seen.whole, QStringLiteral("Checksums of the whole view: 9 bytes"));
        QCOMPARE(seen.crc32, QStringLiteral("CBF43926"));
        const QStringList lines = seen.copied.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 12);
        QVERIFY(lines.contains("CRC-32/ISO-HDLC: CBF43926"));
        QVERIFY(lines.contains("CRC-16/XMODEM: 31C3"));
        QVERIFY(lines.contains(
            "SHA-1: " +
            QString::fromLatin1(
                QCryptographicHash::hash("123456789", QCryptographicHash::Sha1).toHex())));
    }

    // A view whose text is not all bytes has no checksums: the window says where the
    // bytes end, and shows no values.
    void checksumsOfTextThatIsNotAllBytes() {
        TByteEdit& view = View(*form_, "MemoHex");
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&view, QStringLiteral("31 32 G"));
        QString result;
        QString value;
        WhenModalAppears(this, [&](QWidget* modal) {
            auto* label = modal->findChild<QLabel*>(QStringLiteral("LblResult"));
            QTRY_VERIFY(!label->text().isEmpty());
            result = label->text();
            value =
                modal->findChild<QTableWidget*>(QStringLiteral("TblChecksums"))->item(0, 1)->text();
            QVERIFY(!modal->findChild<QPushButton*>(QStringLiteral("BtnCopy"))->isEnabled());
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        Child<QAction>(*form_, "MenuEditChecksums")->trigger();
        QCOMPARE(result, QStringLiteral("The text holds a value that is not a byte after 2 bytes: "
                                        "convert it first, or select the bytes before it."));
        QCOMPARE(value, QString());
    }
};

QTEST_MAIN(Tst_values)
#include "tst_values.moc"
