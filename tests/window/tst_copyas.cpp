// Edit, Copy as and File, Export to file, Dump...: the bytes of the focused view, or of
// its selection, in the shapes other tools read, read back by those tools; bad input
// and the clipboard's bound stop them as they stop the other copies and exports.
#include "tests/support/TestSupport.h"
#include "tests/support/ToolPrograms.h"

#include "formats/Dump.h"
#include "main/DumpShapes.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};
const char* const kBaseNames[] = {"Hex", "Dec", "Bin"};

QByteArray SomeBytes() {
    return AllValuesThenNoise(7, 1500);
}

// A shape, the key of its Copy as item (none: no item), its save dialog filter, and the
// standard tool that reads its text back into the bytes.
struct TShapeCase {
    const char* name;
    Qt::Key key;
    const char* filter;
    const char* reverse;
};

const TShapeCase kCases[] = {
    {"xxd", Qt::Key_X, "xxd dump (*.txt *.xxd)", "xxd -r"},
    // No tool reads hexdump -C back: the text is the one that hexdump -C writes.
    {"hexdump -C", Qt::Key_H, "hexdump -C dump (*.txt *.hexdump)", nullptr},
    {"C array", Qt::Key_C, "C array (*.c *.h)", kCArrayProgram},
    {"C string", Qt::Key_E, "Escaped string, C (*.c *.h *.txt)", kCStringProgram},
    {"Python bytes", Qt::Key_P, "Escaped bytes, Python (*.py *.txt)",
     "python3 -c 'import sys; sys.stdout.buffer.write(eval(sys.stdin.read()))'"},
    {"base64", Qt::Key_B, "Base64 (*.b64 *.txt)", "base64 -d"},
    {"Intel HEX", Qt::Key_I, "Intel HEX (*.hex *.ihex)", "srec_cat - -intel -o - -binary"},
    {"S-records", Qt::Key_S, "S-records (*.srec *.s19 *.mot)", "srec_cat - -motorola -o - -binary"},
    {"xxd -p", Qt::Key_unknown, "xxd -p plain hex (*.txt *.hex)", "xxd -r -p"},
    {"xxd -b", Qt::Key_unknown, "xxd -b bits dump (*.txt)", nullptr},
    {"od", Qt::Key_unknown, "od -An -tx1 dump (*.txt *.od)", nullptr},
};

// The tools that write the same text as the shapes that no tool reads back.
const char* SameTool(const QString& name) {
    return name == "hexdump -C" ? "hexdump -C" : name == "xxd -b" ? "xxd -b" : "od -An -tx1 -v";
}

// Runs `command` in the shell in a folder of its own, `input` on its standard input;
// its standard output, or "(failed)".
QByteArray RunTool(const char* command, const QByteArray& input) {
    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(command)});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return "(failed)";
    }
    return process.readAllStandardOutput();
}

// The bytes that `text` of a shape stands for, as the standard tools read it.
QByteArray ReadBack(const TShapeCase& c, const QByteArray& text, const QByteArray& bytes) {
    if (c.reverse != nullptr) {
        return RunTool(c.reverse, text);
    }
    // The tool writes the same text of the bytes.
    return RunTool(SameTool(QString::fromLatin1(c.name)), bytes) == text ? bytes : "(another text)";
}

// The popup menu open now, once it is.
QMenu* OpenPopup() {
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000)) {
        return nullptr;
    }
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Chooses an item with the keyboard, as a user would: Alt and the menu's letter, then
// the letters of the submenu and of the item.
void Choose(TMainForm& form, Qt::Key menu, Qt::Key submenu, Qt::Key item) {
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, menu, Qt::AltModifier);
    if (QApplication::activePopupWidget() == nullptr) {
        // After a menu command the menu bar does not always take Alt and a letter at once
        // in the offscreen platform; a click on the menu's title opens the same menu.
        QMenuBar* bar = form.menuBar();
        const char* name = menu == Qt::Key_F ? "MenuFile" : "MenuEdit";
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(Child<QMenu>(form, name)->menuAction()).center());
    }
    QMenu* open = OpenPopup();
    QVERIFY2(open != nullptr, "the menu did not open");
    QTest::keyClick(open, submenu);
    QTRY_VERIFY(QApplication::activePopupWidget() != open);
    open = OpenPopup();
    QVERIFY2(open != nullptr, "the submenu did not open");
    QTest::keyClick(open, item);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

} // namespace

class Tst_copyas : public TWindowTest {
    Q_OBJECT

private:
    static QByteArray Clipboard() { return QGuiApplication::clipboard()->text().toLatin1(); }

    static QByteArray ReadFile(const QString& path) { return ReadWholeFile(path); }

    // Imports `bytes` into the Hex view, whose conversion fills the others.
    void Import(const QByteArray& bytes) {
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("in.bin"), bytes);
        Child<QAction>(*form_, "MenuFileImportHex")->trigger();
    }

    TByteEdit& Focus(int base) {
        TByteEdit& view = View(*form_, kViewNames[base]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        return view;
    }

    void CopyAs(Qt::Key key) { Choose(*form_, Qt::Key_E, Qt::Key_A, key); }

    // File, Export to file, Dump..., the save dialog answering `path` in `filter`.
    void ExportDump(const QString& filter, const QString& path) {
        (*dialogs_)->saveDialogFilters << filter;
        (*dialogs_)->saveDialogAnswers << path;
        Choose(*form_, Qt::Key_F, Qt::Key_E, Qt::Key_U);
    }

private slots:
    void init() {
        TWindowTest::init();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void shapes_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
            QTest::newRow(kCases[i].name) << i;
        }
    }

    // The bytes of the whole view, copied and exported in each shape, read back by the
    // tools; the views take turns.
    void shapes() {
        QFETCH(int, index);
        const TShapeCase& c = kCases[index];
        const int base = index % 3;
        Import(SomeBytes());
        Focus(base);
        const QString name = QStringLiteral("%1 bytes as %2").arg(kBaseNames[base], c.name);
        if (c.key != Qt::Key_unknown) {
            CopyAs(c.key);
            QCOMPARE(ReadBack(c, Clipboard(), SomeBytes()), SomeBytes());
            QCOMPARE(StatusText(*form_), QStringLiteral("Copied %1").arg(name));
        }
        const QString out = dir_.filePath(QStringLiteral("out.txt"));
        ExportDump(QString::fromLatin1(c.filter), out);
        QCOMPARE(ReadBack(c, ReadFile(out), SomeBytes()), SomeBytes());
        QVERIFY((*dialogs_)->errors.empty());
        QCOMPARE(StatusText(*form_), QStringLiteral("Finished exporting %1").arg(name));
        QCOMPARE((*dialogs_)->lastDialogTitle,
                 QStringLiteral("Export %1 bytes as a dump to file").arg(kBaseNames[base]));
        QStringList filters;
        for (const TShapeCase& each : kCases) {
            filters << QString::fromLatin1(each.filter);
        }
        QCOMPARE((*dialogs_)->lastDialogFilters, filters);
    }

    // Typed text is read by the rules of its conversion; a selection gives the values it
    // covers, a partly covered one whole; the next dump offers the filter chosen last.
    void selection() {
        TByteEdit& hex = Focus(0);
        QTest::keyClicks(&hex, QStringLiteral("4d 5"));
        QTest::keyClick(&hex, Qt::Key_Return);
        QTest::keyClicks(&hex, QStringLiteral("A 00 f"));
        const TShapeCase& xxd = kCases[0];
        CopyAs(xxd.key);
        QCOMPARE(RunTool(xxd.reverse, Clipboard()), QByteArray("\x4D\x5A\x00", 3));
        hex.SetSelection(1, 4); // the D of 4D to the 5 of 5A
        CopyAs(Qt::Key_B);
        QCOMPARE(Clipboard(), QByteArray("TVo=\n"));
        const QString out = dir_.filePath(QStringLiteral("out.b64"));
        ExportDump(QStringLiteral("Base64 (*.b64 *.txt)"), out);
        QCOMPARE(ReadFile(out), QByteArray("TVo=\n"));
        (*dialogs_)->saveDialogAnswers << out;
        Choose(*form_, Qt::Key_F, Qt::Key_E, Qt::Key_U);
        QCOMPARE(ReadFile(out), QByteArray("TVo=\n"));
    }

    // Bad input stops a copy and a dump as it stops the conversion: the message, the
    // characters selected, and neither the clipboard nor the old file changed.
    void badInput() {
        TByteEdit& dec = Focus(1);
        QTest::keyClicks(&dec, QStringLiteral("1 2 300 4"));
        CopyAs(Qt::Key_X);
        const QString old = WriteFile(QStringLiteral("old.txt"), "old");
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                dec.SetSelStart(0);
                ExportDump(QStringLiteral("Intel HEX (*.hex *.ihex)"), old);
            }
            QCOMPARE((*dialogs_)->errors,
                     std::vector<QString>(static_cast<std::size_t>(pass) + 1,
                                          QStringLiteral("A decimal value cannot exceed 255!")));
            QCOMPARE(std::pair(dec.SelStart(), dec.SelLength()),
                     std::pair(std::size_t{4}, std::size_t{3}));
            QVERIFY(dec.hasFocus());
            QCOMPARE(Clipboard(), QByteArray("before"));
            QCOMPARE(ReadFile(old), QByteArray("old"));
            QCOMPARE(StatusText(*form_), pass == 0
                                             ? QStringLiteral("Error while copying Dec bytes")
                                             : QStringLiteral("Error while exporting Dec bytes"));
        }
    }

    // An empty view, and a selection of no value, have nothing to copy.
    void nothingToCopy() {
        Focus(2);
        CopyAs(Qt::Key_S);
        TByteEdit& hex = Focus(0);
        QTest::keyClicks(&hex, QStringLiteral("4d  5a"));
        hex.SetSelection(2, 4);
        CopyAs(Qt::Key_S);
        QCOMPARE((*dialogs_)->errors,
                 (std::vector<QString>{QStringLiteral("Nothing to copy..."),
                                       QStringLiteral("The selection holds no value to copy...")}));
        QCOMPARE(Clipboard(), QByteArray("before"));
    }

    // Bytes whose text would be past the clipboard's bound are not made into it: the
    // message points to the export.
    void pastTheClipboardBound() {
        const std::size_t count = TByteEdit::kMaxClipboardText / 4 + 1;
        View(*form_, "MemoHex")
            .SetPieces(TPieceList(
                1, DumpPiece(TByteBlock::Adopt(std::string(count, '\x5A')), TBaseKind::bkHex)));
        Focus(0);
        CopyAs(Qt::Key_X);
        QCOMPARE((*dialogs_)->errors,
                 std::vector<QString>{
                     QStringLiteral("The bytes are too large for the clipboard as xxd: more "
                                    "than %1 characters.\rSelect fewer, or write them to a file "
                                    "with File, Export to file, Dump...")
                         .arg(QLocale::system().toString(
                             static_cast<qulonglong>(TByteEdit::kMaxClipboardText)))});
        QCOMPARE(Clipboard(), QByteArray("before"));
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while copying Hex bytes"));
    }

    // A text that grows past the bound as it is made stops there, with the same message.
    void growsPastTheClipboardBound() {
        // 68 MiB of zeros, each "\000" in a C string: 272 MiB of text.
        const auto block = TByteBlock::Adopt(std::string(4 << 20, '\0'));
        View(*form_, "MemoHex").SetPieces(TPieceList(17, DumpPiece(block, TBaseKind::bkHex)));
        Focus(0);
        CopyAs(Qt::Key_E);
        QCOMPARE((*dialogs_)->errors.size(), 1U);
        QVERIFY((*dialogs_)->errors.front().startsWith(
            QStringLiteral("The bytes are too large for the clipboard as C string: more than ")));
        QCOMPARE(Clipboard(), QByteArray("before"));
    }

    // Escape cancels a long copy and a long dump: the clipboard and the old file stay.
    void cancel() {
        const QString old = WriteFile(QStringLiteral("old.txt"), "old");
        // 512 MiB of values, from 16 MiB of memory: long enough to be cancelled.
        const auto block = TByteBlock::Adopt(std::string(16 << 20, '\x5A'));
        View(*form_, "MemoHex").SetPieces(TPieceList(32, DumpPiece(block, TBaseKind::bkHex)));
        Focus(0);
        for (int pass = 0; pass < 2; ++pass) {
            // Escape once the task runs, which disables the window's controls.
            QTimer press;
            connect(&press, &QTimer::timeout, this, [&] {
                if (!form_->centralWidget()->isEnabled()) {
                    press.stop();
                    QTest::keyClick(form_.get(), Qt::Key_Escape);
                }
            });
            press.start(5);
            if (pass == 0) {
                CopyAs(Qt::Key_H); // equal lines: a short text, long in the making
            } else {
                ExportDump(QStringLiteral("hexdump -C dump (*.txt *.hexdump)"), old);
            }
            QCOMPARE(StatusText(*form_),
                     pass == 0 ? QStringLiteral("Copy of Hex bytes as hexdump -C cancelled")
                               : QStringLiteral("Export of Hex bytes as hexdump -C cancelled"));
        }
        QVERIFY((*dialogs_)->errors.empty());
        QCOMPARE(Clipboard(), QByteArray("before"));
        QCOMPARE(ReadFile(old), QByteArray("old"));
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
        QVERIFY(View(*form_, "MemoHex").isEnabled());
    }

    // The least length that the bound is checked against is never more than the text
    // that each shape writes, for bytes that make it short or long.
    void leastLengths() {
        QByteArray all;
        for (int v = 0; v < 256; ++v) {
            all += static_cast<char>(v);
        }
        for (const TDumpShape& shape : DumpShapes()) {
            for (const QByteArray& bytes :
                 {QByteArray(1, 'a'), QByteArray(3, 'a'), QByteArray(1000, 'a'),
                  QByteArray(1000, '\0'), all.repeated(4), SomeBytes()}) {
                std::string text;
                const auto writer = shape.writer();
                writer->Feed(reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<std::size_t>(bytes.size()), text);
                writer->Finish(text);
                const auto count = static_cast<std::uint64_t>(bytes.size());
                QVERIFY2(LeastDumpLength(shape, count, 1 << 20) <= text.size(), shape.name);
            }
        }
    }
};

QTEST_MAIN(Tst_copyas)
#include "tst_copyas.moc"
