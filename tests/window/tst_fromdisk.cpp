// Files shown from disk: a file larger than the desktop's bound is imported without
// being read whole, and each view and command over it gives what the same file read
// whole gives; a file that changes or is deleted while shown is told of; a sparse file
// of 100 GiB shows at once.
#include "engine/FileBytes.h"
#include "main/CaretStatus.h"
#include "main/StatusNotice.h"
#include "main/ViewText.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// Keeps the name of each notice screen readers are told of: a notice is told by being
// shown.
struct TToldNotices : QObject {
    explicit TToldNotices(QStringList& told) : told_(&told) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            *told_ << static_cast<QWidget*>(watched)->accessibleName();
        }
        return false;
    }
    QStringList* told_;
};

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};

TByteEdit& ViewIn(const TMainForm& form, TBaseKind kind) {
    return View(form, kViewNames[static_cast<int>(kind)]);
}

std::array<std::string, 3> Texts(const TMainForm& form) {
    return {ViewIn(form, TBaseKind::bkHex).Text(), ViewIn(form, TBaseKind::bkDec).Text(),
            ViewIn(form, TBaseKind::bkBin).Text()};
}

QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString Sha256(const std::string& text) {
    return Sha256(QByteArray::fromStdString(text));
}

// The caret field once it has caught up with the caret.
QString CaretField(const TMainForm& form) {
    QCoreApplication::processEvents();
    return Child<QLabel>(form, "StatusCaret")->text();
}

// The bytes this process has read from files so far (reads and preads).
std::uint64_t BytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:")) {
            return line.mid(6).trimmed().toULongLong();
        }
    }
    return 0;
}

const QString kFromDisk =
    QStringLiteral("Showing the Hex file from disk: it is larger than memory");
const QString kChanged =
    QStringLiteral("The Hex file changed on disk: import it again to see its new bytes");
const QString kDeleted =
    QStringLiteral("The Hex file was deleted on disk: it stays readable while it is shown");

} // namespace

class Tst_fromdisk : public TWindowTest {
    Q_OBJECT

private:
    int saved_ = 0;   // files the exports have named
    QString pattern_; // what Find looks for, in Hex

    // Imports the file at `path` into `form`'s view of `kind` as a user does, from disk
    // when `fromDisk`.
    void Import(TMainForm& form, TBaseKind kind, const QString& path, bool fromDisk) {
        (*dialogs_)->fromDiskAbove = fromDisk ? 1 : UINT64_MAX;
        (*dialogs_)->openDialogAnswers << path;
        const char* items[] = {"MenuFileImportHex", "MenuFileImportDec", "MenuFileImportBin"};
        Child<QAction>(form, items[static_cast<int>(kind)])->trigger();
        (*dialogs_)->fromDiskAbove = UINT64_MAX;
    }

    // A second window with the file read whole, the reference of the one from disk.
    std::unique_ptr<TMainForm> ReadWhole(TBaseKind kind, const QString& path) {
        auto form = ShowMainForm();
        Import(*form, kind, path, false);
        return form;
    }

    static void Activate(TMainForm& form) {
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // Clicks at the start of the Hex view and presses `keys`.
    static void Keys(TMainForm& form, const std::function<void(TByteEdit&)>& keys) {
        Activate(form);
        TByteEdit& hex = ViewIn(form, TBaseKind::bkHex);
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(&hex, Qt::Key_Home, Qt::ControlModifier);
        keys(hex);
    }

    // Opens the modal window that `open` opens and has `answer` answer it.
    void Modal(TMainForm& form, const std::function<void()>& open,
               const std::function<void(QWidget*)>& answer) {
        bool ran = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            ran = true;
            answer(modal);
        });
        open();
        QVERIFY(ran);
        Activate(form);
    }

    QString Errors() const {
        QStringList all;
        for (const QString& e : (*dialogs_)->errors) {
            all << e;
        }
        return all.join(QStringLiteral(" | "));
    }

    // The commands of the window as a user runs them over the Hex view; each gives what
    // it shows.
    using TCommand = std::function<QString(Tst_fromdisk&, TMainForm&)>;

    static QString GoTo(Tst_fromdisk& t, TMainForm& form) {
        Keys(form, [](TByteEdit&) {});
        t.Modal(
            form,
            [&] {
                QTest::keyClick(&ViewIn(form, TBaseKind::bkHex), Qt::Key_G, Qt::ControlModifier);
            },
            [](QWidget* modal) {
                auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditOffset"));
                edit->clear();
                QTest::keyClicks(edit, QStringLiteral("300001"));
                QTest::keyClick(edit, Qt::Key_Return);
            });
        return StatusText(form) + " / " + CaretField(form);
    }

    static QString FindNext(Tst_fromdisk& t, TMainForm& form) {
        Keys(form, [](TByteEdit&) {});
        t.Modal(
            form,
            [&] {
                QTest::keyClick(&ViewIn(form, TBaseKind::bkHex), Qt::Key_F, Qt::ControlModifier);
            },
            [&t](QWidget* modal) {
                auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("EditPattern"));
                edit->selectAll();
                QTest::keyClicks(edit, t.pattern_);
                QTest::mouseClick(modal->findChild<QRadioButton*>(QStringLiteral("RadHex")),
                                  Qt::LeftButton);
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnFindNext")),
                                  Qt::LeftButton);
            });
        const TByteEdit& hex = ViewIn(form, TBaseKind::bkHex);
        return StatusText(form) +
               QStringLiteral(" / %1+%2").arg(hex.SelStart()).arg(hex.SelLength());
    }

    static QString ExportBytes(Tst_fromdisk& t, TMainForm& form) {
        const QString path = t.dir_.filePath(QStringLiteral("out%1.bin").arg(++t.saved_));
        (*t.dialogs_)->saveDialogAnswers << path;
        Keys(form, [](TByteEdit& hex) {
            QTest::keyClick(&hex, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
        });
        return StatusText(form) + " / " + Sha256(ReadWholeFile(path));
    }

    static QString CopyAsXxd(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [](TByteEdit& hex) {
            QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier);
            for (int i = 0; i < 40; ++i) {
                QTest::keyClick(&hex, Qt::Key_Left, Qt::ShiftModifier);
            }
        });
        Child<QAction>(form, "MenuEditCopyAsXxd")->trigger();
        return StatusText(form) + " / " + QGuiApplication::clipboard()->text();
    }

    // The Checksums window, closed once it shows its result: looked for from the event
    // loop, which the window's long reading runs too, so that the look never waits
    // inside the reading.
    static QString Checksums(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [](TByteEdit&) {});
        QString seen = QStringLiteral("(no result)");
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* result =
                modal == nullptr ? nullptr : modal->findChild<QLabel*>(QStringLiteral("LblResult"));
            if (result == nullptr || result->text().isEmpty()) {
                return;
            }
            look.stop();
            auto* table = modal->findChild<QTableWidget*>(QStringLiteral("TblChecksums"));
            seen = result->text() + " / " + table->item(0, 1)->text() + " / " +
                   table->item(table->rowCount() - 1, 1)->text();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
        look.start();
        Child<QAction>(form, "MenuEditChecksums")->trigger();
        Activate(form);
        return seen;
    }

    static QString ConvertFromDec(Tst_fromdisk& /*t*/, TMainForm& form) {
        Activate(form);
        QTest::mouseClick(Child<QPushButton>(form, "BtnConvFromDec"), Qt::LeftButton);
        const auto texts = Texts(form);
        return StatusText(form) + " / " + Sha256(texts[0]) + " " + Sha256(texts[2]);
    }

    static QString CtrlEndAndValues(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [](TByteEdit& hex) {
            QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&hex, Qt::Key_Left);
            QTest::keyClick(&hex, Qt::Key_Left);
        });
        const TByteEdit& hex = ViewIn(form, TBaseKind::bkHex);
        return CaretField(form) + QStringLiteral(" / %1").arg(hex.SelStart());
    }

    static QString ValuesPanel(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [&form](TByteEdit& hex) {
            QTest::keyClick(&form, Qt::Key_F9);
            QTest::keyClick(&hex, Qt::Key_PageDown);
            QTest::keyClick(&hex, Qt::Key_Right);
        });
        QCoreApplication::processEvents();
        auto* table = Child<QTableWidget>(form, "TblValues");
        QStringList values;
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column) {
                if (const QTableWidgetItem* item = table->item(row, column)) {
                    values << item->text();
                }
            }
        }
        return CaretField(form) + " / " + values.join(' ');
    }

    static QString Link(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [](TByteEdit& hex) {
            QTest::keyClick(&hex, Qt::Key_PageDown);
            for (int i = 0; i < 8; ++i) {
                QTest::keyClick(&hex, Qt::Key_Right, Qt::ShiftModifier);
            }
        });
        QCoreApplication::processEvents();
        QStringList ranges;
        for (const TBaseKind kind : {TBaseKind::bkDec, TBaseKind::bkBin}) {
            for (const auto& [start, length] : ViewIn(form, kind).ExtraHighlights()) {
                ranges << QStringLiteral("%1+%2").arg(start).arg(length);
            }
        }
        return ranges.join(' ');
    }

    static QString TypeAndUndo(Tst_fromdisk& /*t*/, TMainForm& form) {
        Keys(form, [](TByteEdit& hex) {
            QTest::keyClick(&hex, Qt::Key_PageDown);
            QTest::keyClicks(&hex, QStringLiteral("AB "));
        });
        TByteEdit& hex = ViewIn(form, TBaseKind::bkHex);
        const QString typed = Sha256(hex.Text()) + " " + CaretField(form);
        QTest::keyClick(&hex, Qt::Key_Z, Qt::ControlModifier);
        return typed + " / " + Sha256(hex.Text());
    }

private slots:
    // The desktop's bound is the engine's.
    void boundOfTheRealDesktop() {
        QCOMPARE(TRealDesktop().FromDiskAbove(), FromDiskBound(SystemMemory()));
        QVERIFY(TRealDesktop().FromDiskAbove() >= std::uint64_t{4} << 30);
    }

    // A binary file from disk in Hex: the status says so, and the three views hold what
    // they hold for the file read whole, the other two views from the same file.
    void binaryFile_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("two bytes") << 2;
        QTest::newRow("across the cache's blocks") << int(TFileBytes::kBlockSize) * 3 + 7;
    }

    void binaryFile() {
        QFETCH(int, size);
        const QString path = WriteFile(QStringLiteral("in.bin"), AllValuesThenNoise(5, size));
        const auto whole = ReadWhole(TBaseKind::bkHex, path);
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(StatusText(*form_), kFromDisk);
        QCOMPARE(Child<TStatusNotice>(*form_, "StatusNotice")->accessibleName(), kFromDisk);
        QVERIFY((*dialogs_)->errors.empty());
        QCOMPARE(Texts(*form_), Texts(*whole));
        for (const char* name : kViewNames) {
            QCOMPARE(FilesOf(TextOf(View(*form_, name))).size(), std::size_t{1});
        }
        QCOMPARE(FilesOf(TextOf(ViewIn(*whole, TBaseKind::bkHex))).size(), std::size_t{0});
    }

    // A number-text file from disk is its stored text in any view, converted as when read
    // whole; one with a non-text byte past the first look is a dump in Hex, refused in Dec.
    void textFile_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QByteArray lines;
        for (int i = 0; lines.size() < (3 << 20); ++i) {
            lines += QByteArray::number(i % 256).rightJustified(3, '0') + (i % 7 ? " " : "\r\n");
        }
        QByteArray late = lines;
        late[late.size() - 2] = 'x';
        QTest::newRow("hex") << 0 << QByteArray("4d 5A\n00 ff\r\n") << QString();
        QTest::newRow("dec, many lines") << 1 << lines << QString();
        QTest::newRow("bin") << 2 << QByteArray("01001101 1\r0") << QString();
        QTest::newRow("binary at once, bin")
            << 2
            << QByteArray("\x7F"
                          "ELF",
                          4)
            << QStringLiteral("The given file is not ASCII but binary.\rTry to open it as "
                              "hexadecimal.");
        QTest::newRow("a late non-text byte, hex") << 0 << late << QString();
        QTest::newRow("a late non-text byte, dec")
            << 1 << late
            << QStringLiteral("The given file is not ASCII but binary.\rTry to open it as "
                              "hexadecimal.");
    }

    void textFile() {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const auto base = static_cast<TBaseKind>(kind);
        const QString path = WriteFile(QStringLiteral("in.txt"), bytes);
        const auto whole = ReadWhole(base, path);
        (*dialogs_)->errors.clear();
        Import(*form_, base, path, true);
        if (!error.isEmpty()) {
            QCOMPARE(Errors(), error);
            QCOMPARE(StatusText(*form_), StatusText(*whole));
            QVERIFY(ViewIn(*form_, base).IsEmpty());
            return;
        }
        QCOMPARE(Texts(*form_), Texts(*whole));
        const char* names[] = {"Hex", "Dec", "Bin"};
        QCOMPARE(StatusText(*form_),
                 QStringLiteral("Showing the %1 file from disk: it is larger than memory")
                     .arg(names[kind]));
        QCOMPARE(FilesOf(TextOf(ViewIn(*form_, base))).size(), std::size_t{1});
    }

    // Each command over a binary file shown from disk gives what it gives over the same
    // file read whole.
    void commands_data() {
        QTest::addColumn<TCommand>("command");
        QTest::newRow("Go to") << TCommand(&GoTo);
        QTest::newRow("Find next") << TCommand(&FindNext);
        QTest::newRow("Export bytes") << TCommand(&ExportBytes);
        QTest::newRow("Copy as xxd") << TCommand(&CopyAsXxd);
        QTest::newRow("Checksums") << TCommand(&Checksums);
        QTest::newRow("Convert from Dec") << TCommand(&ConvertFromDec);
        QTest::newRow("Ctrl+End and the caret field") << TCommand(&CtrlEndAndValues);
        QTest::newRow("typing and undo") << TCommand(&TypeAndUndo);
        QTest::newRow("the Values panel") << TCommand(&ValuesPanel);
        QTest::newRow("the link") << TCommand(&Link);
    }

    void commands() {
        QFETCH(TCommand, command);
        const QByteArray bytes = AllValuesThenNoise(11, int(TFileBytes::kBlockSize) * 2 + 99);
        pattern_ = QString::fromLatin1(bytes.mid(300000, 4).toHex(' '));
        const QString path = WriteFile(QStringLiteral("in.bin"), bytes);
        const auto whole = ReadWhole(TBaseKind::bkHex, path);
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(StatusText(*form_), kFromDisk);
        const QString expected = command(*this, *whole);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(command(*this, *form_), expected);
        QCOMPARE(Errors(), QString());
    }

    // Another program changes the file while it is shown: the window says so at once, to
    // screen readers too; what was typed stays; bytes that can no longer be read show as
    // '?', and Export and Find say that the file changed instead of succeeding. A deleted
    // file stays readable.
    void changesOnDisk_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("notice");
        QTest::newRow("rewritten") << "rewrite" << kChanged;
        QTest::newRow("rewritten, its time set back") << "rewrite in time" << kChanged;
        QTest::newRow("truncated") << "truncate" << kChanged;
        QTest::newRow("replaced by a rename") << "replace" << kChanged;
        QTest::newRow("deleted") << "delete" << kDeleted;
        QTest::newRow("deleted, then written") << "delete and write" << kChanged;
    }

    void changesOnDisk() {
        QFETCH(QString, change);
        QFETCH(QString, notice);
        const QByteArray bytes = AllValuesThenNoise(3, 1 << 20);
        const QString path = WriteFile(QStringLiteral("shown.bin"), bytes);
        const std::string dump =
            ReadWhole(TBaseKind::bkHex, path)->findChild<TByteEdit*>("MemoHex")->Text();
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(StatusText(*form_), kFromDisk);
        Keys(*form_, [](TByteEdit& hex) { QTest::keyClicks(&hex, QStringLiteral("AB ")); });

        QByteArray other = bytes;
        std::reverse(other.begin(), other.end());
        const QByteArray name = QFile::encodeName(path);
        struct stat opened {};
        QCOMPARE(::stat(name.constData(), &opened), 0);
        if (change.startsWith("rewrite")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write(other) == other.size());
            file.close();
            if (change == "rewrite in time") {
                // As a write within the same tick of the file system's clock leaves it.
                const timespec times[2] = {opened.st_atim, opened.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
            }
        } else if (change == "truncate") {
            QCOMPARE(::truncate(name.constData(), bytes.size() / 2), 0);
        } else if (change == "replace") {
            const QString next = WriteFile(QStringLiteral("next.bin"), other);
            QCOMPARE(
                ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()),
                0);
        } else if (change == "delete") {
            QVERIFY(QFile::remove(path));
        } else {
            // By a program that has it open.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && QFile::remove(path));
            QTRY_COMPARE(StatusText(*form_), kDeleted);
            QVERIFY(file.write(other) == other.size());
        }
        QTRY_COMPARE(StatusText(*form_), notice);
        QCOMPARE(Child<TStatusNotice>(*form_, "StatusNotice")->accessibleName(), notice);
        // Read whole in the status bar of a window of its first size, beside the caret field.
        const auto* panel = Child<QLabel>(*form_, "StatusPanel");
        QCoreApplication::processEvents();
        QVERIFY(panel->fontMetrics().horizontalAdvance(notice) <= panel->contentsRect().width());
        QVERIFY(panel->geometry().right() <
                Child<QLabel>(*form_, "StatusCaret")->geometry().left());

        const std::string hex = ViewIn(*form_, TBaseKind::bkHex).Text();
        QVERIFY(hex.starts_with("AB 00 01 02"));
        const bool changed = notice == kChanged;
        if (changed) {
            QVERIFY(hex.find("??") != std::string::npos);
            QVERIFY(ViewIn(*form_, TBaseKind::bkBin).Text().find("????????") != std::string::npos);
        } else {
            QCOMPARE(Q(hex), Q("AB " + dump));
        }
        (*dialogs_)->errors.clear();
        const QString exported = ExportBytes(*this, *form_);
        if (!changed) {
            QCOMPARE(Errors(), QString());
            QCOMPARE(exported, QStringLiteral("Finished exporting Hex bytes / ") +
                                   Sha256(QByteArray("\xAB") + bytes));
            return;
        }
        QCOMPARE(Errors(), kChanged);
        QCOMPARE(StatusText(*form_), kChanged);
        // Every long command over the text ends so, instead of its success.
        pattern_ = QStringLiteral("01 02 03");
        for (const TCommand& command : {TCommand(&FindNext), TCommand(&CopyAsXxd),
                                        TCommand(&Checksums), TCommand(&ConvertFromDec)}) {
            (*dialogs_)->errors.clear();
            const QString shown = command(*this, *form_);
            QCOMPARE(Errors(), kChanged);
            QVERIFY2(shown.startsWith(kChanged) || shown.startsWith("Conversion from Dec"),
                     qPrintable(shown));
        }
        QVERIFY(ViewIn(*form_, TBaseKind::bkHex).Text().starts_with("AB 00 01 02"));
    }

    // A changed or deleted file: the caret field carries a mark of it, in the room it has and
    // to screen readers, through the next command (whose status text replaces the notice),
    // until the view no longer reads from the file.
    void markInTheCaretField_data() {
        QTest::addColumn<bool>("truncate");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("importAgain"); // else Clear all
        const QString changed = QStringLiteral(" · changed on disk");
        QTest::newRow("truncated") << true << kChanged << changed << false;
        QTest::newRow("truncated, imported again") << true << kChanged << changed << true;
        QTest::newRow("deleted") << false << kDeleted << QStringLiteral(" · deleted on disk")
                                 << false;
    }

    void markInTheCaretField() {
        QFETCH(bool, truncate);
        QFETCH(QString, notice);
        QFETCH(QString, mark);
        QFETCH(bool, importAgain);
        const QByteArray bytes = AllValuesThenNoise(3, 1 << 20);
        const QString path = WriteFile(QStringLiteral("shown.bin"), bytes);
        const auto whole = ReadWhole(TBaseKind::bkHex, path);
        const QString wentTo = GoTo(*this, *whole);
        const QString wholeField = Child<QLabel>(*whole, "StatusCaret")->accessibleName();
        Import(*form_, TBaseKind::bkHex, path, true);
        const auto* field = Child<QLabel>(*form_, "StatusCaret");
        QCOMPARE(GoTo(*this, *form_), wentTo);
        QVERIFY(!field->accessibleName().contains(QStringLiteral("on disk")));

        if (truncate) {
            QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        } else {
            QVERIFY(QFile::remove(path));
        }
        QTRY_COMPARE(StatusText(*form_), notice);
        QCoreApplication::processEvents();
        QVERIFY2(field->accessibleName().endsWith(mark), qPrintable(field->accessibleName()));
        // What fits of it beside the notice still ends with the mark.
        const QString shown = field->text();
        QVERIFY(field->fontMetrics().horizontalAdvance(shown) <= field->contentsRect().width());
        QVERIFY2(shown.endsWith(QStringLiteral("on disk")), qPrintable(shown));

        // Go to writes its own status text; the field keeps the mark.
        const QString after = GoTo(*this, *form_);
        QCOMPARE(StatusText(*form_), wentTo.section(QStringLiteral(" / "), 0, 0));
        QVERIFY2(after.endsWith(mark) && after.contains(QStringLiteral("Offset 300,001")),
                 qPrintable(after));
        QVERIFY(field->accessibleName().endsWith(mark));
        if (!truncate) {
            QCOMPARE(field->accessibleName(), wholeField + mark);
        }

        // The Bin view reads from the file through the conversion.
        TByteEdit& bin = ViewIn(*form_, TBaseKind::bkBin);
        QTest::mouseClick(bin.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(bin.hasFocus());
        QCoreApplication::processEvents();
        QVERIFY2(field->accessibleName().endsWith(mark), qPrintable(field->accessibleName()));

        if (importAgain) {
            Import(*form_, TBaseKind::bkHex, path, true);
            QCOMPARE(StatusText(*form_), kFromDisk);
            Keys(*form_, [](TByteEdit&) {});
        } else {
            QTest::mouseClick(Child<QPushButton>(*form_, "BtnClear"), Qt::LeftButton);
            QVERIFY(ViewIn(*form_, TBaseKind::bkHex).IsEmpty());
        }
        QCoreApplication::processEvents();
        QVERIFY2(!field->accessibleName().contains(QStringLiteral("on disk")),
                 qPrintable(field->accessibleName()));
        QVERIFY(!CaretField(*form_).contains(QStringLiteral("on disk")));
    }

    // A file deleted while a long command reads it: the notice comes after the command's
    // closing text, which does not hide it, whether the command is cancelled or ends.
    void deletedWhileAFindRuns_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("closing");
        QTest::newRow("cancelled") << true << QStringLiteral("Find cancelled");
        QTest::newRow("to its end") << false << QStringLiteral("Found at offset 4,294,967,296");
    }

    void deletedWhileAFindRuns() {
        QFETCH(bool, cancel);
        QFETCH(QString, closing);
        const QString path = dir_.filePath(QStringLiteral("sparse.img"));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // The bytes looked for at the start and after 4 GiB of holes.
        const bool sparse =
            ::pwrite(fd, "\x01\x02\x03", 3, 0) == 3 &&
            ::pwrite(fd, "\x01\x02\x03", 3, static_cast<off_t>(std::uint64_t{4} << 30)) == 3 &&
            ::ftruncate(fd, static_cast<off_t>(std::uint64_t{100} << 30)) == 0;
        ::close(fd);
        if (!sparse) {
            QSKIP("this file system has no files of 100 GiB");
        }
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(StatusText(*form_), kFromDisk);
        pattern_ = QStringLiteral("01 02 03");
        QCOMPARE(FindNext(*this, *form_), QStringLiteral("Found at offset 0 / 0+8"));
        // Within the search the file is deleted; a search to cancel is cancelled once the
        // window has had the time to tell of it (a few rounds of events).
        bool deleted = false;
        int rounds = 0;
        std::function<void()> step = [&] {
            if (!deleted) {
                deleted = QFile::remove(path);
                QVERIFY(deleted);
                if (!cancel) {
                    return;
                }
            } else if (StatusText(*form_) == kDeleted || ++rounds == 3) {
                QTest::keyClick(&ViewIn(*form_, TBaseKind::bkHex), Qt::Key_Escape);
                return;
            }
            QTimer::singleShot(0, step);
        };
        // Find next again.
        QTimer::singleShot(0, step);
        QTest::keyClick(&ViewIn(*form_, TBaseKind::bkHex), Qt::Key_F3);
        QVERIFY(deleted);
        QCOMPARE(StatusText(*form_), closing);
        QCOMPARE(Errors(), QString());
        QTRY_COMPARE(StatusText(*form_), kDeleted);
        QCOMPARE(Child<TStatusNotice>(*form_, "StatusNotice")->accessibleName(), kDeleted);
    }

    // A change that a command's reading finds first is told once, to screen readers too,
    // with the command's message.
    void changeFoundByACommand() {
        QStringList told; // each text screen readers were told
        auto* notice = Child<TStatusNotice>(*form_, "StatusNotice");
        TToldNotices shows(told);
        const QByteArray bytes = AllValuesThenNoise(3, 1 << 20);
        const QString path = WriteFile(QStringLiteral("shown.bin"), bytes);
        Import(*form_, TBaseKind::bkHex, path, true);
        pattern_ = QString::fromLatin1(bytes.mid(7, 3).toHex(' '));
        QCOMPARE(FindNext(*this, *form_), QStringLiteral("Found at offset 7 / 21+8"));
        notice->installEventFilter(&shows);
        // No event is handled between the change and the search, which finds it.
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        QTest::keyClick(&ViewIn(*form_, TBaseKind::bkHex), Qt::Key_F3);
        QCOMPARE(Errors(), kChanged);
        QCOMPARE(StatusText(*form_), kChanged);
        QCoreApplication::processEvents();
        QCOMPARE(told, QStringList{kChanged});
        notice->removeEventFilter(&shows);
    }

    // A file deleted while its import converts it: the import's closing texts do not hide
    // the notice, which the status keeps once the import has ended.
    void deletedWhileImported() {
        const QString path = WriteFile(QStringLiteral("shown.bin"), AllValuesThenNoise(7, 4096));
        // The import handles events first before it opens the file, then again in its
        // conversion: the file goes at the second time.
        int handled = 0;
        std::function<void()> next = [&] {
            if (++handled == 1) {
                QTimer::singleShot(0, next);
            } else {
                QVERIFY(QFile::remove(path));
            }
        };
        QTimer::singleShot(0, next);
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(handled, 2);
        QCOMPARE(StatusText(*form_), kDeleted);
        QCOMPARE(Child<TStatusNotice>(*form_, "StatusNotice")->accessibleName(), kDeleted);
        QCoreApplication::processEvents();
        QCOMPARE(StatusText(*form_), kDeleted);
        QCOMPARE(Errors(), QString());
    }

    // Without inotify (here no descriptor is left for it) a file shown from disk is still
    // watched: the window goes on, and a change is told at the next paint of a view, even
    // one that shows only blocks read before the change.
    void withoutInotify() {
        const QString path = WriteFile(QStringLiteral("shown.bin"), AllValuesThenNoise(7, 1 << 20));
        // What the first import opens of the toolkit's own stays open.
        Import(*form_, TBaseKind::bkHex, path, true);
        QTest::mouseClick(Child<QPushButton>(*form_, "BtnClear"), Qt::LeftButton);
        QCoreApplication::processEvents();
        // One descriptor more, for the file: the import opens it, closes it and opens it
        // again to show it from disk.
        const int lowest = ::dup(0);
        QVERIFY(lowest >= 0);
        ::close(lowest);
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit one = old;
        one.rlim_cur = static_cast<rlim_t>(lowest) + 1;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &one), 0);
        Import(*form_, TBaseKind::bkHex, path, true);
        const int left = ::inotify_init1(IN_CLOEXEC);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &old), 0);
        QCOMPARE(left, -1);
        QCOMPARE(StatusText(*form_), kFromDisk);
        QCOMPARE(Errors(), QString());

        Keys(*form_, [](TByteEdit& hex) { QTest::keyClicks(&hex, QStringLiteral("AB ")); });
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        TByteEdit& hex = ViewIn(*form_, TBaseKind::bkHex);
        QTest::keyClicks(&hex, QStringLiteral("CD "));
        QTRY_COMPARE(StatusText(*form_), kChanged);
        QCOMPARE(Child<TStatusNotice>(*form_, "StatusNotice")->accessibleName(), kChanged);
        QVERIFY(hex.Text().starts_with("AB CD 00 01 02"));
    }

    // A text file shown from disk that shrinks: the text typed into it stays (the blocks
    // its conversion read are still in the cache), and its conversion and its export say
    // that it changed.
    void textFileChanged() {
        QByteArray lines;
        while (lines.size() < (1 << 20)) {
            lines += "010 200 255\n";
        }
        const QString path = WriteFile(QStringLiteral("shown.txt"), lines);
        Import(*form_, TBaseKind::bkDec, path, true);
        const QString fromDisk =
            QStringLiteral("Showing the Dec file from disk: it is larger than memory");
        QCOMPARE(StatusText(*form_), fromDisk);
        TByteEdit& dec = ViewIn(*form_, TBaseKind::bkDec);
        QTest::mouseClick(dec.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(&dec, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(&dec, QStringLiteral("7 "));
        QCOMPARE(::truncate(QFile::encodeName(path).constData(), 1000), 0);
        const QString changed =
            QStringLiteral("The Dec file changed on disk: import it again to see its new bytes");
        QTRY_COMPARE(StatusText(*form_), changed);
        QVERIFY(dec.Text().starts_with("7 010 200 255"));
        (*dialogs_)->errors.clear();
        const std::string hex = ViewIn(*form_, TBaseKind::bkHex).Text();
        QTest::mouseClick(Child<QPushButton>(*form_, "BtnConvFromDec"), Qt::LeftButton);
        QCOMPARE(Errors(), changed);
        QCOMPARE(Q(ViewIn(*form_, TBaseKind::bkHex).Text()), Q(hex));
        (*dialogs_)->errors.clear();
        (*dialogs_)->saveDialogAnswers << dir_.filePath(QStringLiteral("out.txt"));
        QTest::keyClick(&dec, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Errors(), changed);
    }

    // A file that no view shows any more is not watched: its change is not told, that of
    // the file shown now is, once.
    void onlyFilesShownAreTold() {
        QStringList told; // each notice screen readers were told
        auto* notice = Child<TStatusNotice>(*form_, "StatusNotice");
        TToldNotices shows(told);
        notice->installEventFilter(&shows);
        const QString first = WriteFile(QStringLiteral("first.bin"), AllValuesThenNoise(1, 1000));
        const QString second = WriteFile(QStringLiteral("second.txt"), "10 20 30\n");
        Import(*form_, TBaseKind::bkHex, first, true);
        Import(*form_, TBaseKind::bkDec, second, true);
        QCOMPARE(StatusText(*form_),
                 QStringLiteral("Showing the Dec file from disk: it is larger than memory"));
        told.clear();
        QCOMPARE(::truncate(QFile::encodeName(first).constData(), 10), 0);
        QCOMPARE(::truncate(QFile::encodeName(second).constData(), 3), 0);
        const QString changed =
            QStringLiteral("The Dec file changed on disk: import it again to see its new bytes");
        QTRY_COMPARE(StatusText(*form_), changed);
        QCOMPARE(told, QStringList{changed});
        notice->removeEventFilter(&shows);
    }

    // A sparse file of 100 GiB, nothing written to it, shows at once: its first values,
    // Ctrl+End to its last, and no more read of it than a few blocks.
    void sparseHundredGiB() {
        const std::uint64_t size = std::uint64_t{100} << 30;
        const QString path = dir_.filePath(QStringLiteral("sparse.img"));
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const bool sparse = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        ::close(fd);
        if (!sparse) {
            QSKIP("this file system has no files of 100 GiB");
        }
        const std::uint64_t before = BytesRead();
        Import(*form_, TBaseKind::bkHex, path, true);
        QCOMPARE(StatusText(*form_), kFromDisk);
        QCOMPARE(Errors(), QString());
        Keys(*form_, [](TByteEdit& hex) {
            for (int i = 0; i < 11; ++i) {
                QTest::keyClick(&hex, Qt::Key_Right, Qt::ShiftModifier);
            }
        });
        TByteEdit& hex = ViewIn(*form_, TBaseKind::bkHex);
        QCOMPARE(Q(hex.SelText()), Q("00 00 00 00"));
        QTest::keyClick(&hex, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(hex.SelStart(), static_cast<std::size_t>(3 * size - 1));
        QTest::keyClick(&hex, Qt::Key_Left);
        QTRY_VERIFY2(CaretField(*form_).contains(Grouped(static_cast<std::size_t>(size - 1))),
                     qPrintable(CaretField(*form_)));
        QTest::keyClick(&ViewIn(*form_, TBaseKind::bkBin), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(ViewIn(*form_, TBaseKind::bkBin).SelStart(),
                 static_cast<std::size_t>(9 * size - 1));
        QVERIFY(BytesRead() - before < (std::uint64_t{64} << 20));
        for (const auto& file : FilesOf(TextOf(hex))) {
            QVERIFY(file->MemoryBytes() <= TFileBytes::kCacheBlocks * TFileBytes::kBlockSize);
        }
    }
};

QTEST_MAIN(Tst_fromdisk)
#include "tst_fromdisk.moc"
