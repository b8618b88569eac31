// The dumps of other tools in the window: File, Import from file, Dump... and Edit,
// Paste dump..., each through the Read a dump window, driven as a user would. The
// dumps are made by the tools themselves (xxd, hexdump, base64) or by the writers of
// quorvel_formats, from the same bytes the views must end up holding.
#include "engine/BaseKind.h"
#include "formats/Formats.h"
#include "main/BaseTexts.h"
#include "main/CaretStatus.h"
#include "tests/support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Bytes of every kind: text, controls, high bytes.
QByteArray SampleBytes() {
    QByteArray bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += static_cast<char>((i * 97 + 13) & 0xFF);
    }
    return bytes;
}

// What a standard tool writes of `input`.
QByteArray Tool(const QString& program, const QStringList& args, const QByteArray& input) {
    QProcess process;
    process.start(program, args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput();
}

// What a writer of the formats library writes of `bytes`.
QByteArray Written(const char* format, const QByteArray& bytes) {
    const auto writer = formats::FindFormat(format)->writer();
    std::string text;
    writer->Feed(reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()), text);
    writer->Finish(text);
    return QByteArray::fromStdString(text);
}

// `bytes` as the values of a view of `kind`, single spaces between them.
QString Values(TBaseKind kind, const QByteArray& bytes) {
    QStringList values;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        values << (kind == TBaseKind::bkHex   ? QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'))
                   : kind == TBaseKind::bkDec ? QStringLiteral("%1").arg(b, 3, 10, QLatin1Char('0'))
                                              : QStringLiteral("%1").arg(b, 8, 2, QLatin1Char('0')))
                      .toUpper();
    }
    return values.join(QLatin1Char(' '));
}

// What the Read a dump window showed, and what was done in it.
struct TSeen {
    bool shown = false;
    QString format; // the format chosen when it had read the text
    QString asked;  // what the window said before a format was chosen in it
    QString found;
    QString bytes;
    QString ends;
    QString error;
    bool okEnabled = false;
    QString told; // what screen readers were told last
};

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};

} // namespace

class Tst_dump : public TWindowTest {
    Q_OBJECT

private:
    // Handles the next Read a dump window: waits for its reading, records what it shows,
    // chooses `choose` (by typing its name into the format box) unless empty, then
    // presses OK when `ok` and OK is enabled, Cancel otherwise.
    void Answer(TSeen& seen, const QString& choose, bool ok) {
        WhenModalAppears(this, [&seen, choose, ok](QWidget* modal) {
            seen.shown = true;
            QVERIFY(modal->objectName() == QStringLiteral("DumpForm"));
            auto* combo = modal->findChild<QComboBox*>(QStringLiteral("CmbFormat"));
            auto* button = modal->findChild<QPushButton*>(QStringLiteral("BtnOk"));
            const auto read = [&] {
                return modal->findChild<QLabel*>(QStringLiteral("LblBytes"))->text() +
                       modal->findChild<QLabel*>(QStringLiteral("LblError"))->text();
            };
            QTRY_VERIFY(combo->currentIndex() < 0 || !read().isEmpty());
            if (!choose.isEmpty()) {
                seen.asked = modal->findChild<QLabel*>(QStringLiteral("LblFound"))->text();
                QCOMPARE(combo->currentIndex(), -1);
                QVERIFY(!button->isEnabled());
                QTest::keyClicks(combo, choose);
                QCOMPARE(combo->currentText(), choose);
                QTRY_VERIFY(!read().isEmpty());
            }
            seen.format = combo->currentText();
            seen.found = modal->findChild<QLabel*>(QStringLiteral("LblFound"))->text();
            seen.bytes = modal->findChild<QLabel*>(QStringLiteral("LblBytes"))->text();
            seen.ends = modal->findChild<QLabel*>(QStringLiteral("LblFirstLast"))->text();
            seen.error = modal->findChild<QLabel*>(QStringLiteral("LblError"))->text();
            seen.okEnabled = button->isEnabled();
            seen.told = QAccessible::queryAccessibleInterface(
                            modal->findChild<QWidget*>(QStringLiteral("DumpNotice")))
                            ->text(QAccessible::Name);
            if (ok && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
                                  Qt::LeftButton);
            }
        });
    }

    // File, Import from file, Dump..., by the keys.
    void ChooseImportDump() {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(file, Child<QMenu>(*form_, "MenuFile"));
        if (file->activeAction() == nullptr) {
            QTest::keyClick(file, Qt::Key_Down);
        }
        QTest::keyClick(file, Qt::Key_Right);
        auto* import = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(import, Child<QMenu>(*form_, "MenuFileImport"));
        QTest::keyClick(import, Qt::Key_D);
    }

private slots:
    void itemsAndWindowAreNamed() {
        auto* import = Child<QAction>(*form_, "MenuFileImportDump");
        QCOMPARE(import->text(), QStringLiteral("&Dump..."));
        QVERIFY(Child<QMenu>(*form_, "MenuFileImport")->actions().contains(import));
        auto* paste = Child<QAction>(*form_, "MenuEditPasteDump");
        QCOMPARE(paste->text(), QStringLiteral("Paste d&ump..."));
        QVERIFY(Child<QMenu>(*form_, "MenuEdit")->actions().contains(paste));
        const QKeySequence keys(Qt::CTRL | Qt::SHIFT | Qt::Key_V);
        QCOMPARE(paste->shortcut(), keys);
        // No other command of the window has these keys.
        for (const QAction* action : form_->findChildren<QAction*>()) {
            QVERIFY2(action == paste || !action->shortcuts().contains(keys),
                     qPrintable(action->objectName()));
        }

        // Every control of the Read a dump window has a name and one that screen
        // readers speak.
        QGuiApplication::clipboard()->setText(QStringLiteral("00000000: 4142 4344  ABCD\n"));
        bool checked = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("Read a dump"));
            for (const char* name : {"CmbFormat", "LblFormat", "LblFound", "LblBytes",
                                     "LblFirstLast", "BtnOk", "BtnCancel"}) {
                auto* widget = modal->findChild<QWidget*>(QLatin1String(name));
                QVERIFY2(widget != nullptr, name);
                QTRY_VERIFY2(!QAccessible::queryAccessibleInterface(widget)
                                  ->text(QAccessible::Name)
                                  .isEmpty(),
                             name);
            }
            checked = true;
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        QTest::keyClick(&View(*form_, "MemoHex"), Qt::Key_V,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(checked);
    }

    // Each format's dump of the same bytes, into the Hex view and converted; a dump that
    // does not fit its format changes nothing.
    void importDump_data() {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("choose"); // typed into the format box, or none
        QTest::addColumn<QString>("format"); // chosen when the text was read
        QTest::addColumn<QString>("found");  // what the window says it found, in part
        QTest::addColumn<QString>("error");  // the start of the located error, or none
        const QByteArray bytes = SampleBytes();
        QTest::newRow("xxd") << Tool("xxd", {}, bytes) << QString() << "xxd"
                             << "xxd dump: offsets, 16 values a line" << QString();
        QTest::newRow("hexdump -C") << Tool("hexdump", {"-C"}, bytes) << QString() << "hexdump"
                                    << "" << QString();
        QTest::newRow("xxd -i") << Tool("xxd", {"-i"}, bytes) << QString() << "c-array"
                                << "" << QString();
        QTest::newRow("base64") << Tool("base64", {}, bytes) << QString() << "base64"
                                << "" << QString();
        QByteArray ihex = Written("ihex", bytes);
        const qsizetype third = ihex.indexOf('\n', ihex.indexOf('\n') + 1) + 1;
        const qsizetype thirdEnd = ihex.indexOf('\n', third);
        ihex[thirdEnd - 1] = ihex[thirdEnd - 1] == '0' ? '1' : '0';
        QTest::newRow("ihex, a bad checksum") << ihex << QString() << "ihex"
                                              << "" << QStringLiteral("line 3, column ");
        QTest::newRow("two formats read it differently: od chosen")
            << QByteArray("  65  66\n") << QStringLiteral("od") << "od"
            << "Formats that read this text differently" << QString();
        QTest::newRow("two formats read it differently: xxd -p chosen")
            << QByteArray("  65  66\n") << QStringLiteral("xxd-plain") << "xxd-plain"
            << "Formats that read this text differently" << QString();
    }
    void importDump() {
        QFETCH(QByteArray, dump);
        QFETCH(QString, choose);
        QFETCH(QString, format);
        QFETCH(QString, found);
        QFETCH(QString, error);
        // The bytes the dump stands for, as its own tool reads it back where it can.
        QByteArray bytes = SampleBytes();
        if (format == "od") {
            bytes = QByteArray("\x41\x42");
        } else if (format == "xxd-plain") {
            bytes = QByteArray("\x65\x66");
        }
        if (QTest::currentDataTag() == QByteArray("base64")) {
            QCOMPARE(Tool("base64", {"-d"}, dump), bytes);
        }
        View(*form_, "MemoHex").SetText("01");
        View(*form_, "MemoDec").SetText("002");

        TSeen seen;
        Answer(seen, choose, true);
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("dump.txt"), dump);
        ChooseImportDump();
        QTRY_VERIFY(seen.shown);
        QCOMPARE((*dialogs_)->lastDialogTitle, QStringLiteral("Select Dump file to import"));
        QCOMPARE(seen.format, format);
        // Screen readers are told what the window found, and the error where there is one.
        QVERIFY2(seen.told.contains(seen.found) && seen.told.contains(seen.error) &&
                     seen.told.contains(seen.bytes),
                 qPrintable(seen.told));
        QVERIFY2((choose.isEmpty() ? seen.found : seen.asked).contains(found),
                 qPrintable(seen.found + seen.asked));
        if (!choose.isEmpty()) {
            QVERIFY2(seen.asked.contains("xxd-plain (") && seen.asked.contains("od ("),
                     qPrintable(seen.asked));
        }
        if (!error.isEmpty()) {
            QVERIFY2(seen.error.startsWith(error) && seen.error.contains("a checksum of"),
                     qPrintable(seen.error));
            QVERIFY(!seen.okEnabled);
            QVERIFY(seen.bytes.isEmpty());
            QCOMPARE(QString::fromStdString(View(*form_, "MemoHex").Text()), QStringLiteral("01"));
            QCOMPARE(QString::fromStdString(View(*form_, "MemoDec").Text()), QStringLiteral("002"));
            QCOMPARE(StatusText(*form_), QStringLiteral("Import of Dump file cancelled"));
            return;
        }
        QVERIFY(seen.okEnabled);
        QVERIFY(seen.error.isEmpty());
        QCOMPARE(seen.bytes, QStringLiteral("%1 bytes").arg(bytes.size()));
        QVERIFY2(seen.ends.contains(bytes.left(8).toHex(' ').toUpper()) &&
                     seen.ends.contains(bytes.right(8).toHex(' ').toUpper()),
                 qPrintable(seen.ends));
        QCOMPARE(QString::fromStdString(View(*form_, "MemoHex").Text()),
                 Values(TBaseKind::bkHex, bytes));
        QCOMPARE(QString::fromStdString(View(*form_, "MemoDec").Text()).simplified(),
                 Values(TBaseKind::bkDec, bytes));
        QCOMPARE(StatusText(*form_), FinishedStatus(TBaseKind::bkHex));
    }

    // A long reading is cancelled by Escape, as the import's is: OK stays disabled, the
    // window says so, and Cancel then leaves the views as they were.
    void longReadingCancelled() {
        View(*form_, "MemoHex").SetText("01");
        (*dialogs_)->openDialogAnswers
            << WriteFile(QStringLiteral("long.txt"), QByteArray("  65  66\n").repeated(8 << 20));
        QString error;
        bool okEnabled = true;
        WhenModalAppears(this, [&](QWidget* modal) {
            auto* combo = modal->findChild<QComboBox*>(QStringLiteral("CmbFormat"));
            QCOMPARE(combo->currentIndex(), -1); // two formats read it differently
            // Handled once the reading has begun: a key pressed while it runs.
            QCoreApplication::postEvent(
                modal, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QTest::keyClicks(combo, QStringLiteral("od"));
            error = modal->findChild<QLabel*>(QStringLiteral("LblError"))->text();
            okEnabled = modal->findChild<QPushButton*>(QStringLiteral("BtnOk"))->isEnabled();
            QVERIFY(modal->isVisible());
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
                              Qt::LeftButton);
        });
        ChooseImportDump();
        QTRY_VERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith(QStringLiteral("Reading cancelled")), qPrintable(error));
        QVERIFY(!okEnabled);
        QCOMPARE(QString::fromStdString(View(*form_, "MemoHex").Text()), QStringLiteral("01"));
        QCOMPARE(StatusText(*form_), QStringLiteral("Import of Dump file cancelled"));
    }

    // A file is read in blocks, from its start, each time a format reads it: what the
    // window shows is what OK takes, whatever happens to the file meanwhile, and a bad
    // line far into it is found where it is.
    void readFromFile_data() {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("choose"); // typed into the format box, or none
        QTest::addColumn<QString>("during"); // done to the file or the window while it reads
        QTest::addColumn<QString>("error");  // the start of what the window says is wrong
        QTest::addColumn<qint64>("count");   // the bytes read, or -1 for as many as it shows
        const qint64 lineCount = 8 << 20;
        const QByteArray lines = QByteArray("  65  66\n").repeated(lineCount);
        QTest::newRow("a line added while it reads")
            << lines << QStringLiteral("od") << QStringLiteral("append") << QString()
            << 2 * lineCount + 1;
        QTest::newRow("cut short while it reads")
            << lines << QStringLiteral("od") << QStringLiteral("cut") << QString() << qint64{-1};
        QTest::newRow("the window closed while it reads")
            << lines << QStringLiteral("od") << QStringLiteral("close")
            << QStringLiteral("Reading cancelled") << qint64{0};
        // xxd's lines of 16 bytes are 68 characters long: line 3000 is 200 KB in.
        QByteArray bytes(64 << 10, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 97 + i / 251 + 13) & 0xFF);
        }
        QByteArray dump = Tool("xxd", {}, bytes);
        QCOMPARE(dump.indexOf('\n'), 67);
        dump[2999 * 68 + 10] = 'g';
        QTest::newRow("a bad line past the first blocks")
            << dump << QString() << QString() << QStringLiteral("line 3000, column 11: ")
            << qint64{0};
    }
    void readFromFile() {
        QFETCH(QByteArray, dump);
        QFETCH(QString, choose);
        QFETCH(QString, during);
        QFETCH(QString, error);
        QFETCH(qint64, count);
        View(*form_, "MemoHex").SetText("01");
        const QString path = WriteFile(QStringLiteral("read.txt"), dump);
        (*dialogs_)->openDialogAnswers << path;
        TSeen seen;
        WhenModalAppears(this, [&](QWidget* modal) {
            seen.shown = true;
            auto* combo = modal->findChild<QComboBox*>(QStringLiteral("CmbFormat"));
            auto* bytes = modal->findChild<QLabel*>(QStringLiteral("LblBytes"));
            auto* wrong = modal->findChild<QLabel*>(QStringLiteral("LblError"));
            // Done at the first events the reading lets the window handle.
            QTimer::singleShot(0, modal, [&during, &path, modal] {
                QFile file(path);
                if (during == QStringLiteral("append")) {
                    QVERIFY(file.open(QIODevice::Append));
                    file.write("  67\n");
                } else if (during == QStringLiteral("cut")) {
                    QVERIFY(file.resize(0));
                } else if (during == QStringLiteral("close")) {
                    modal->close();
                }
            });
            if (!choose.isEmpty()) {
                QTest::keyClicks(combo, choose);
            }
            QTRY_VERIFY(!(bytes->text() + wrong->text()).isEmpty());
            seen.bytes = bytes->text();
            seen.ends = modal->findChild<QLabel*>(QStringLiteral("LblFirstLast"))->text();
            seen.error = wrong->text();
            auto* ok = modal->findChild<QPushButton*>(QStringLiteral("BtnOk"));
            seen.okEnabled = ok->isEnabled();
            if (!modal->isVisible()) {
                return;
            }
            QTest::mouseClick(
                ok->isEnabled() ? ok : modal->findChild<QPushButton*>(QStringLiteral("BtnCancel")),
                Qt::LeftButton);
        });
        ChooseImportDump();
        QTRY_VERIFY(seen.shown);
        QTRY_VERIFY(!(seen.bytes + seen.error).isEmpty());
        const TTextDocument& hex = View(*form_, "MemoHex").Document();
        if (!error.isEmpty() || !seen.error.isEmpty()) {
            QVERIFY2(seen.error.startsWith(error), qPrintable(seen.error));
            QVERIFY(!seen.okEnabled);
            QVERIFY(seen.bytes.isEmpty());
            QCOMPARE(QString::fromStdString(View(*form_, "MemoHex").Text()), QStringLiteral("01"));
            QCOMPARE(StatusText(*form_), QStringLiteral("Import of Dump file cancelled"));
            return;
        }
        QVERIFY(seen.okEnabled);
        QTRY_COMPARE(StatusText(*form_), FinishedStatus(TBaseKind::bkHex));
        // The Hex view holds the bytes the window counted: two characters and a space
        // each.
        const auto held = static_cast<qint64>((hex.Size() + 1) / 3);
        QCOMPARE(seen.bytes, ByteCount(static_cast<std::size_t>(held)));
        if (count >= 0) {
            QCOMPARE(held, count);
            QVERIFY2(seen.ends.endsWith(QStringLiteral("41 42 43")), qPrintable(seen.ends));
        } else {
            QVERIFY(held < 2 * (qint64{8} << 20));
        }
    }

    // The clipboard's dump into each view at its caret, as one edit; Cancel changes
    // nothing.
    void pasteDump_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("left");  // what stands before the values
        QTest::addColumn<QString>("right"); // and after them
        QTest::newRow("hex, after a value") << 0 << QByteArray("AA BB") << 2 << true << "AA "
                                            << " BB";
        QTest::newRow("dec, an empty view") << 1 << QByteArray() << 0 << true << ""
                                            << "";
        QTest::newRow("bin, before a value") << 2 << QByteArray("00000001") << 0 << true << ""
                                             << " 00000001";
        QTest::newRow("hex, cancelled") << 0 << QByteArray("AA BB") << 2 << false << ""
                                        << "";
    }
    void pasteDump() {
        QFETCH(int, base);
        QFETCH(QByteArray, before);
        QFETCH(int, caret);
        QFETCH(bool, ok);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const QByteArray bytes = SampleBytes();
        const auto kind = static_cast<TBaseKind>(base);
        TByteEdit& view = View(*form_, kViewNames[base]);
        view.SetText(before.toStdString());
        view.SetFocus();
        view.SetSelection(static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(Tool("xxd", {}, bytes)));

        TSeen seen;
        Answer(seen, QString(), ok);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.format, QStringLiteral("xxd"));
        if (!ok) {
            QCOMPARE(QByteArray::fromStdString(view.Text()), before);
            QVERIFY(!view.CanUndo());
            QCOMPARE(StatusText(*form_), QStringLiteral("Paste dump cancelled"));
            return;
        }
        QCOMPARE(QString::fromStdString(view.Text()), left + Values(kind, bytes) + right);
        QCOMPARE(StatusText(*form_), QStringLiteral("Pasted 40 bytes from the dump"));
        // One edit: one undo gives the text back.
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(view.Text()), before);
        QVERIFY(!view.CanUndo());
    }
};

QTEST_MAIN(Tst_dump)
#include "tst_dump.moc"
