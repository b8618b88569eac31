// File, Export to file: the bytes a view stands for and the views' texts, written into
// files and read back by the import; bad input, files that cannot be written, and
// exports that are cancelled leave the old file as it was.
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const char* const kViewNames[] = {"MemoHex", "MemoDec", "MemoBin"};

// The keys of the export items: Bytes, then the texts of Hex, Dec and Bin.
struct TExportKeys {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const TExportKeys kBytesKeys{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier};
const TExportKeys kTextKeys[] = {{Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier},
                                 {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
                                 {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier}};

QByteArray SomeBytes() {
    return AllValuesThenNoise(99, 5000);
}

// Sets or clears the immutable flag of `folder`.
bool SetImmutable(const QByteArray& folder, bool immutable) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Makes `folder` one that no file can be created in, for root too (which the
// permissions alone do not stop), or an ordinary one again: false where that cannot be
// done. An immutable folder takes no new mode, so the flag is cleared first.
bool MakeReadOnly(const QString& folder, bool readOnly) {
    const QByteArray path = QFile::encodeName(folder);
    const bool root = ::geteuid() == 0;
    if (root && !readOnly) {
        SetImmutable(path, false); // where flags are kept at all
    }
    if (::chmod(path.constData(), readOnly ? 0555 : 0755) != 0) {
        return false;
    }
    return !root || !readOnly || SetImmutable(path, true);
}

// Mounts a file system of 64 KiB on `folder`, seen by this thread alone (in a mount
// namespace of its own, gone with the process): false where that cannot be done.
bool MountSmallFileSystem(const QString& folder) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    return ::mount("quorvel-test", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") ==
           0;
}

} // namespace

class Tst_export : public TWindowTest {
    Q_OBJECT

private:
    static QByteArray ReadFile(const QString& path) { return ReadWholeFile(path); }

    // Imports the file at `path` into the view of `base`, with its conversion.
    void Import(int base, const QString& path) {
        (*dialogs_)->openDialogAnswers << path;
        const char* items[] = {"MenuFileImportHex", "MenuFileImportDec", "MenuFileImportBin"};
        Child<QAction>(*form_, items[base])->trigger();
    }

    // Focuses the view of `base` and presses the keys of an export, the save dialog
    // answering `path` (none: cancelled).
    void Export(int base, TExportKeys keys, const QString& path) {
        TByteEdit& view = View(*form_, kViewNames[base]);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        if (!path.isEmpty()) {
            (*dialogs_)->saveDialogAnswers << path;
        }
        QTest::keyClick(&view, keys.key, keys.modifiers);
    }

    // The files of the test's folder: a failed or cancelled export leaves none of its
    // own behind.
    QStringList Files() const {
        return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    // ---- Round trips --------------------------------------------------------------------

    // The bytes of a file imported as Hex come back from each view.
    void bytesRoundTrip_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("Hex") << 0;
        QTest::newRow("Dec") << 1;
        QTest::newRow("Bin") << 2;
    }

    void bytesRoundTrip() {
        QFETCH(int, from);
        Import(0, WriteFile(QStringLiteral("in.bin"), SomeBytes()));
        const QString out = dir_.filePath(QStringLiteral("out.bin"));
        Export(from, kBytesKeys, out);
        QCOMPARE(ReadFile(out), SomeBytes());
        QVERIFY((*dialogs_)->errors.empty());
        const char* names[] = {"Hex", "Dec", "Bin"};
        QCOMPARE(StatusText(*form_),
                 QStringLiteral("Finished exporting %1 bytes").arg(names[from]));
        QCOMPARE((*dialogs_)->lastDialogTitle,
                 QStringLiteral("Export %1 bytes to file").arg(names[from]));
    }

    // Each view's text, written out and imported again into the same view, is the same
    // text, and converts to the same texts.
    void textRoundTrip_data() {
        QTest::addColumn<int>("base");
        QTest::newRow("Hex") << 0;
        QTest::newRow("Dec") << 1;
        QTest::newRow("Bin") << 2;
    }

    void textRoundTrip() {
        QFETCH(int, base);
        Import(0, WriteFile(QStringLiteral("in.bin"), SomeBytes().left(700)));
        std::string texts[3];
        for (int b = 0; b < 3; ++b) {
            texts[b] = View(*form_, kViewNames[b]).Text();
        }
        const QString out = dir_.filePath(QStringLiteral("out.txt"));
        Export(base, kTextKeys[base], out);
        QCOMPARE(ReadFile(out), Q(texts[base]));
        QTest::mouseClick(Child<QPushButton>(*form_, "BtnClear"), Qt::LeftButton);
        Import(base, out);
        for (int b = 0; b < 3; ++b) {
            QCOMPARE(Q(View(*form_, kViewNames[b]).Text()), Q(texts[b]));
        }
    }

    // Typed text is exported by the rules of its conversion; a selection gives the
    // values it covers, a partly covered one whole.
    void typedTextAndSelections() {
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&hex, QStringLiteral("4d 5"));
        QTest::keyClick(&hex, Qt::Key_Return);
        QTest::keyClicks(&hex, QStringLiteral("A 00 f"));
        const QString out = dir_.filePath(QStringLiteral("out.bin"));
        Export(0, kBytesKeys, out);
        QCOMPARE(ReadFile(out), QByteArray("\x4D\x5A\x00", 3)); // the odd digit is dropped

        hex.SetSelection(1, 4); // the D of 4D to the 5 of 5A
        (*dialogs_)->saveDialogAnswers << out;
        QTest::keyClick(&hex, kBytesKeys.key, kBytesKeys.modifiers);
        QCOMPARE(ReadFile(out), QByteArray("\x4D\x5A"));
        // The dialog offers the file named last.
        QCOMPARE(QFileInfo((*dialogs_)->lastDialogSelection), QFileInfo(out));

        // The text export takes the whole text, whatever is selected.
        Export(0, kTextKeys[0], out);
        QCOMPARE(ReadFile(out), QByteArray("4d 5\r\nA 00 f"));
    }

    // ---- What stops an export -----------------------------------------------------------

    // Bad input stops the export as it stops the conversion: the message, the character
    // selected, and nothing written.
    void badInputWritesNothing() {
        const QString out = WriteFile(QStringLiteral("old.bin"), "old");
        TByteEdit& dec = View(*form_, "MemoDec");
        QTest::mouseClick(dec.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&dec, QStringLiteral("1 2 300 4"));
        Export(1, kBytesKeys, out);
        QCOMPARE((*dialogs_)->errors, std::vector<QString>{"A decimal value cannot exceed 255!"});
        QCOMPARE(std::pair(dec.SelStart(), dec.SelLength()),
                 std::pair(std::size_t{4}, std::size_t{3}));
        QVERIFY(dec.hasFocus());
        QCOMPARE(ReadFile(out), QByteArray("old"));
        QCOMPARE(Files(), QStringList{"old.bin"});
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while exporting Dec bytes"));
    }

    void failures_data() {
        QTest::addColumn<QString>("target"); // "ro", "dir", "full"
        QTest::addColumn<QString>("reason"); // how the message ends
        QTest::newRow("a read-only folder") << "ro" << QString();
        QTest::newRow("a folder") << "dir"
                                  << "Filename refers to a directory";
        QTest::newRow("no space left") << "full"
                                       << "No space left on device";
        // The room ends within a write, which then writes what fits.
        QTest::newRow("a full file system") << "tmpfs"
                                            << "No space left on device";
        QTest::newRow("the file size limit") << "limit"
                                             << "File too large";
    }

    // A file that cannot be written is named with the reason, and the old file stays.
    void failures() {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&hex, QStringLiteral("4D 5A"));
        QString path;
        if (target == "ro") {
            QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("ro")));
            path = WriteFile(QStringLiteral("ro/old.bin"), "old");
            if (!MakeReadOnly(dir_.filePath(QStringLiteral("ro")), true)) {
                QSKIP("A folder cannot be made read-only here");
            }
        } else if (target == "dir") {
            path = dir_.path();
        } else if (target == "full") {
            path = QStringLiteral("/dev/full");
        } else {
            // More bytes than the room left, as a run of values for one write.
            const auto block = TByteBlock::Adopt(std::string(200000, '\x5A'));
            hex.SetPieces(TPieceList(1, DumpPiece(block, TBaseKind::bkHex)));
            const QString folder = dir_.filePath(QStringLiteral("small"));
            QVERIFY(QDir().mkpath(folder));
            if (target == "tmpfs" && !MountSmallFileSystem(folder)) {
                QSKIP("A file system cannot be mounted here");
            }
            path = WriteFile(QStringLiteral("small/old.bin"), "old");
        }
        struct rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlim_t wasLimit = limit.rlim_cur;
        const auto wasSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (target == "limit") {
            limit.rlim_cur = 4096; // the old file is shorter
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const auto restore = qScopeGuard([&] {
            limit.rlim_cur = wasLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, wasSignal);
            if (target == "ro") {
                MakeReadOnly(dir_.filePath(QStringLiteral("ro")), false);
            } else if (target == "tmpfs") {
                ::umount2(QFile::encodeName(dir_.filePath(QStringLiteral("small"))).constData(),
                          MNT_DETACH);
            }
        });
        Export(0, kBytesKeys, path);
        QCOMPARE((*dialogs_)->errors.size(), 1U);
        const QString message = (*dialogs_)->errors.front();
        const QString start =
            QStringLiteral("Cannot write the specified file: \r - %1\r").arg(path);
        QVERIFY2(message.startsWith(start), qPrintable(message));
        QVERIFY2(message.size() > start.size(), qPrintable(message));
        if (!reason.isEmpty()) {
            QCOMPARE(message.mid(start.size()), reason);
        }
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while exporting Hex bytes"));
        if (target == "ro" || target == "tmpfs" || target == "limit") {
            QCOMPARE(ReadFile(path), QByteArray("old"));
            QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden),
                     QStringList{"old.bin"});
        } else if (target == "full") {
            // Written into, not replaced: the device is still the device.
            struct stat status {};
            QCOMPARE(::stat("/dev/full", &status), 0);
            QVERIFY(S_ISCHR(status.st_mode));
        }
    }

    void nothingToExport() {
        Export(0, kBytesKeys, dir_.filePath(QStringLiteral("out.bin")));
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::keyClicks(&hex, QStringLiteral("4D   5A"));
        hex.SetSelection(3, 4);
        QTest::keyClick(&hex, kBytesKeys.key, kBytesKeys.modifiers);
        QCOMPARE((*dialogs_)->errors, (std::vector<QString>{
                                          "Nothing to export...",
                                          "The selection holds no value to export...",
                                      }));
        QCOMPARE((*dialogs_)->saveDialogCalls, 0);
        QVERIFY(Files().isEmpty());
    }

    // Cancelling the dialog changes nothing; cancelling the writing (Escape) leaves the
    // old file as it was.
    void cancel() {
        const QString out = WriteFile(QStringLiteral("old.bin"), "old");
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&hex, QStringLiteral("4D"));
        Export(0, kBytesKeys, QString());
        QCOMPARE((*dialogs_)->saveDialogCalls, 1);
        QCOMPARE(StatusText(*form_), QStringLiteral("Ready for input"));

        // 512 MiB of values, from 16 MiB of memory: long enough to be cancelled.
        const auto block = TByteBlock::Adopt(std::string(16 << 20, '\x5A'));
        hex.SetPieces(TPieceList(32, DumpPiece(block, TBaseKind::bkHex)));
        QTimer::singleShot(0, form_.get(), [&] { QTest::keyClick(form_.get(), Qt::Key_Escape); });
        Export(0, kBytesKeys, out);
        QCOMPARE(StatusText(*form_), QStringLiteral("Export of Hex bytes cancelled"));
        QVERIFY((*dialogs_)->errors.empty());
        QCOMPARE(ReadFile(out), QByteArray("old"));
        QCOMPARE(Files(), QStringList{"old.bin"});
        QVERIFY(hex.isEnabled());
    }

    // ---- The real dialog ----------------------------------------------------------------

    // The real save dialog asks before it replaces a file: No keeps it open, Yes
    // replaces the file.
    void realDialogAsksBeforeReplacing() {
        const QString out = WriteFile(QStringLiteral("old.bin"), "old");
        TByteEdit& hex = View(*form_, "MemoHex");
        QTest::mouseClick(hex.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
        QTest::keyClicks(&hex, QStringLiteral("4E 45 57"));

        // The dialog is made by the first export that asks for it: a cancelled one.
        Export(0, kBytesKeys, QString());
        auto* dialog = Child<QFileDialog>(*form_, "SaveDialog");
        auto* model = dialog->findChild<QFileSystemModel*>();
        bool listed = false;
        connect(model, &QFileSystemModel::directoryLoaded, this, [&](const QString& path) {
            listed = listed || QFileInfo(path) == QFileInfo(dir_.path());
        });
        dialog->setDirectory(dir_.path());

        class TRealSaveDialog : public TRecordingDesktop {
        public:
            bool ExecuteSaveDialog(QFileDialog& real) override {
                return TRealDesktop().ExecuteSaveDialog(real);
            }
        };
        auto recording = SetDesktop(std::make_unique<TRealSaveDialog>());
        auto restore = qScopeGuard([&] { SetDesktop(std::move(recording)); });
        QStringList asked;
        const auto answer = [&](QMessageBox::StandardButton button) {
            WhenModalAppears(this, [&, button](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                asked << box->text();
                box->button(button)->click();
            });
        };
        WhenModalAppears(this, [&](QWidget* modal) {
            QCOMPARE(modal, dialog);
            QTRY_VERIFY_WITH_TIMEOUT(listed, 120000);
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            answer(QMessageBox::No);
            edit->setText(QStringLiteral("old.bin"));
            QTest::keyClick(edit, Qt::Key_Return);
            QTRY_COMPARE(asked.size(), 1);
            QVERIFY(dialog->isVisible());
            QCOMPARE(ReadFile(out), QByteArray("old"));
            answer(QMessageBox::Yes);
            edit->setText(QStringLiteral("old.bin"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::keyClick(&hex, kBytesKeys.key, kBytesKeys.modifiers);
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked.front().contains(QStringLiteral("old.bin")), qPrintable(asked.front()));
        QCOMPARE(ReadFile(out), QByteArray("NEW"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Export Hex bytes to file"));
    }
};

QTEST_MAIN(Tst_export)
#include "tst_export.moc"
