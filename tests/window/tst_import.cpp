// The import from file: the File menu's three imports, files dropped on the views,
// and the reading library underneath.
#include "app/TApplication.h"
#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/ImportEngine.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <QUrl>
#include <optional>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quorvel;
using enum quorvel::TBaseKind;
using namespace quorvel::test;

namespace {

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Hex dump written out independently of the library: "%02X" pairs, single spaces.
std::string ExpectedDump(const QByteArray& bytes) {
    std::string out;
    char pair[4];
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[i]));
        if (i > 0) {
            out += ' ';
        }
        out += pair;
    }
    return out;
}

QString KindName(TBaseKind kind) {
    return kind == bkHex   ? QStringLiteral("Hex")
           : kind == bkDec ? QStringLiteral("Dec")
                           : QStringLiteral("Bin");
}

TByteEdit& Target(TMainForm& form, TBaseKind kind) {
    return kind == bkHex   ? test::View(form, "MemoHex")
           : kind == bkDec ? test::View(form, "MemoDec")
                           : test::View(form, "MemoBin");
}

// Which failures a test source injects, and what happened to it.
struct TFaults {
    int failRead = 0;       // the n-th read throws (1-based)
    bool noMemory = false;  // ... std::bad_alloc, as when the system has no memory left
    std::uint64_t size = 0; // the size the file reports, when not 0
    int readMs = 0;         // how long each read takes
    bool failClose = false;
    // Before the second read, a byte 0x01 is appended to the file, as another program
    // might do.
    bool growWithNonText = false;
    // Once the file is read, reads go on giving 4096 '1' bytes each without end.
    bool endless = false;
    bool failOpen = false;         // the opening fails (as for a file without permission)
    bool removeBeforeOpen = false; // the file vanishes between the dialog and the open
    // What happened.
    int closeCalls = 0;
    int opens = 0;
    int reads = 0;
};

// A real file whose operations fail where the test says.
class TFaultySource : public IByteSource {
public:
    TFaultySource(std::unique_ptr<IByteSource> inner, std::string path, TFaults& faults)
        : inner_(std::move(inner)), path_(std::move(path)), faults_(faults) {}

    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        ++faults_.reads;
        if (++reads_ == faults_.failRead) {
            if (faults_.noMemory) {
                throw std::bad_alloc();
            }
            throw std::runtime_error("injected read failure");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(faults_.readMs));
        if (faults_.growWithNonText && reads_ == 2) {
            QFile file(QFile::decodeName(QByteArray::fromStdString(path_)));
            if (!file.open(QIODevice::Append) || file.write("\x01", 1) != 1) {
                throw std::runtime_error("cannot append to the test file");
            }
        }
        const std::size_t n = inner_->Read(buffer, count);
        if (n == 0 && faults_.endless) {
            const std::size_t more = std::min<std::size_t>(count, 4096);
            std::fill_n(buffer, more, static_cast<unsigned char>('1'));
            return more;
        }
        return n;
    }
    void Close() override {
        ++faults_.closeCalls;
        inner_->Close();
        if (faults_.failClose) {
            throw std::runtime_error("injected close failure");
        }
    }
    std::uint64_t Size() override { return faults_.size != 0 ? faults_.size : inner_->Size(); }

private:
    std::unique_ptr<IByteSource> inner_;
    std::string path_;
    TFaults& faults_;
    int reads_ = 0;
};

void InstallFaults(TMainForm& form, TFaults& faults) {
    form.SetFileOpener([&faults](const std::string& path) -> std::unique_ptr<IByteSource> {
        ++faults.opens;
        if (faults.removeBeforeOpen) {
            std::remove(path.c_str());
        }
        if (faults.failOpen) {
            throw TOpenFailure("Permission denied: " + path);
        }
        return std::make_unique<TFaultySource>(OpenFileForReading(path), path, faults);
    });
}

// Opens File, "Import from file..." and the kind's item with the keyboard, as a user
// would: Alt+F, Right into the submenu, Down to the item, Enter.
void ChooseImport(TMainForm& form, TBaseKind kind) {
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    if (QApplication::activePopupWidget() == nullptr) {
        // After a menu command the menu bar does not always take Alt+F at once in the
        // offscreen platform; a click on "File" opens the same menu.
        QMenuBar* bar = form.menuBar();
        QTest::mouseClick(
            bar, Qt::LeftButton, {},
            bar->actionGeometry(test::Child<QMenu>(form, "MenuFile")->menuAction()).center());
    }
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY2(file == test::Child<QMenu>(form, "MenuFile"), "the File menu did not open");
    if (file->activeAction() == nullptr) {
        QTest::keyClick(file, Qt::Key_Down);
    }
    QCOMPARE(file->activeAction(), test::Child<QMenu>(form, "MenuFileImport")->menuAction());
    QTest::keyClick(file, Qt::Key_Right);
    auto* import = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY2(import == test::Child<QMenu>(form, "MenuFileImport"),
             "the import submenu did not open");
    for (int i = 0; i < static_cast<int>(kind); ++i) {
        QTest::keyClick(import, Qt::Key_Down);
    }
    QTest::keyClick(import, Qt::Key_Return);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

// A file of kReadersFrom bytes, read anywhere, that changes while its readers read it:
// a reader of a later part finds a non-text byte at the start of its part; the file
// then shrinks to a few bytes of text (before the first reader's first read), and once
// the first reader has met that end it grows again, to `regrown`, text past where the
// non-text byte stood.
class TShrinkAndRegrowSource : public IByteSource {
public:
    // `ordered` tells whether a later reader read before the first reader's first read,
    // as this needs.
    TShrinkAndRegrowSource(std::string regrown, bool& ordered)
        : ordered_(ordered), first_(std::this_thread::get_id()), regrown_(std::move(regrown)) {}

    std::size_t Read(unsigned char* /*buffer*/, std::size_t /*count*/) override {
        throw std::logic_error("read in order");
    }
    bool CanReadAt() const override { return true; }
    std::size_t ReadAt(unsigned char* buffer, std::size_t count, std::uint64_t offset) override {
        std::unique_lock lock(mutex_);
        const bool first = std::this_thread::get_id() == first_;
        if (phase_ == 0 && !first) {
            std::fill_n(buffer, count, static_cast<unsigned char>('1'));
            buffer[0] = 0x01;
            phase_ = 1;
            changed_.notify_all();
            return count;
        }
        if (first && !firstRead_) {
            firstRead_ = true;
            ordered_ =
                changed_.wait_for(lock, std::chrono::seconds(20), [&] { return phase_ > 0; });
        }
        const std::string_view now = phase_ == 1 ? std::string_view("10 10") : regrown_;
        const std::size_t n = offset < now.size() ? std::min(count, now.size() - offset) : 0;
        std::copy_n(now.data() + offset, n, buffer);
        if (phase_ == 1 && first && n < count) {
            phase_ = 2;
        }
        return n;
    }
    void Close() override {}
    std::uint64_t Size() override { return kReadersFrom; }

private:
    bool& ordered_;
    const std::thread::id first_;
    const std::string regrown_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int phase_ = 0;
    bool firstRead_ = false;
};

const std::string kKept = "kept";

// Drags `mime` onto `viewport` and drops it there (at its centre unless `at` is
// given), as the desktop's file manager does.
void Drop(QWidget* viewport, QMimeData& mime, std::optional<QPoint> where = std::nullopt) {
    const QPoint at = where.value_or(viewport->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class Tst_import : public TWindowTest {
    Q_OBJECT

private:
    // "message | status while the dialog was open", in the order the dialogs came.
    QStringList seen_;

    void FillViews() {
        for (TByteEdit* view : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                                &test::View(*form_, "MemoBin")}) {
            view->SetText(kKept);
        }
    }

    static QString Seen(std::string_view message, const QString& status) {
        return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())) +
               QStringLiteral(" | ") + status;
    }

    // Runs the import of `kind` through the real file dialog, opened in `folder`. Once
    // the dialog has listed the folder, `inDialog` runs in the dialog's modal loop; the
    // dialog is cancelled afterwards unless `inDialog` accepted it.
    void ImportWithRealDialog(TBaseKind kind, const QString& folder,
                              const std::function<void(QFileDialog&)>& inDialog) {
        class TRealFileDialog : public TRecordingDesktop {
        public:
            bool ExecuteOpenDialog(QFileDialog& dialog) override {
                return TRealDesktop().ExecuteOpenDialog(dialog);
            }
        };
        // The dialog is made by the first import that asks for it: a cancelled one here,
        // after which the dialog's first listing (of the working folder) may finish, as
        // it has long finished when a user types into it.
        if (form_->findChild<QFileDialog*>(QStringLiteral("OpenDialog")) == nullptr) {
            class TFirstListing : public TRecordingDesktop {
            public:
                // Shared with the connection, which outlives this seam.
                std::shared_ptr<bool> listed = std::make_shared<bool>(false);
                bool ExecuteOpenDialog(QFileDialog& dialog) override {
                    connect(dialog.findChild<QFileSystemModel*>(),
                            &QFileSystemModel::directoryLoaded, &dialog,
                            [listed = listed] { *listed = true; });
                    return false;
                }
            };
            auto first = std::make_unique<TFirstListing>();
            const std::shared_ptr<bool> listed = first->listed;
            auto recording = SetDesktop(std::move(first));
            ChooseImport(*form_, kind);
            QTRY_VERIFY_WITH_TIMEOUT(*listed, 120000);
            SetDesktop(std::move(recording));
        }
        auto recording = SetDesktop(std::make_unique<TRealFileDialog>());
        auto restore = qScopeGuard([&] { SetDesktop(std::move(recording)); });

        QFileDialog& dialog = *test::Child<QFileDialog>(*form_, "OpenDialog");
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        bool loaded = false;
        const QMetaObject::Connection watch =
            connect(model, &QFileSystemModel::directoryLoaded, this, [&](const QString& path) {
                loaded = loaded || QFileInfo(path) == QFileInfo(folder);
            });
        auto unwatch = qScopeGuard([&] { disconnect(watch); });
        dialog.setDirectory(folder);
        bool ran = false;
        WhenModalAppears(this, [&](QWidget* modal) {
            auto close = qScopeGuard([&] {
                if (dialog.isVisible()) {
                    dialog.reject();
                }
            });
            QCOMPARE(modal, &dialog);
            // Listing runs in the background, slowly in a sanitizer build on a busy machine.
            QTRY_VERIFY_WITH_TIMEOUT(loaded, 120000);
            QCOMPARE(QFileInfo(dialog.directory().path()), QFileInfo(folder));
            ran = true;
            inDialog(dialog);
        });
        ChooseImport(*form_, kind);
        QVERIFY(ran);
    }

    static QStringList Listed(const QFileDialog& dialog) {
        const auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
            out << list->model()->index(r, 0, list->rootIndex()).data().toString();
        }
        return out;
    }

    void VerifyViewsKept() {
        for (TByteEdit* view : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                                &test::View(*form_, "MemoBin")}) {
            QCOMPARE(view->Text(), kKept);
        }
    }

private slots:
    void init() {
        TWindowTest::init();
        seen_.clear();
        (*dialogs_)->onError = [this](const QString& message) {
            seen_ << message + QStringLiteral(" | ") + StatusText(*form_);
        };
    }

    // ---- Imports through the File menu ----------------------------------------------

    void importFile_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("target");   // the target view afterwards
        QTest::addColumn<QByteArray>("first");    // the other views afterwards, in
        QTest::addColumn<QByteArray>("second");   // hex, dec, bin order
        QTest::addColumn<QStringList>("dialogs"); // "message | status at the time"
        QTest::addColumn<QString>("status");      // afterwards

        const QString hexDone = QStringLiteral("Finished conversion from Hex to Dec and Bin");
        const QString decDone = QStringLiteral("Finished conversion from Dec to Hex and Bin");
        const QString binDone = QStringLiteral("Finished conversion from Bin to Hex and Dec");
        const QByteArray kept = Bytes(kKept);
        auto seen = [](std::string_view message, const char* status) {
            return QStringList{Seen(message, QString::fromLatin1(status))};
        };
        const auto binaryRefused = [&](const char* kind) {
            return QStringList{Seen("The given file is not ASCII but binary.\rTry to open it as "
                                    "hexadecimal.",
                                    QStringLiteral("Importing %1 file...").arg(kind))};
        };

        QTest::newRow("binary as Hex: 4D 5A 00 FF")
            << int(bkHex) << Bytes(std::string_view("\x4D\x5A\x00\xFF", 4))
            << QByteArray("4D 5A 00 FF") << QByteArray("077 090 000 255")
            << QByteArray("01001101 01011010 00000000 11111111") << QStringList() << hexDone;
        QTest::newRow("lower-case hex text loaded as it stands")
            << int(bkHex) << QByteArray("0a fF\r\n1b") << QByteArray("0a fF\r\n1b")
            << QByteArray("010 255\r\n027") << QByteArray("00001010 11111111\r\n00011011")
            << QStringList() << hexDone;
        QTest::newRow("decimal text")
            << int(bkDec) << QByteArray("255 1\n7") << QByteArray("255 1\n7")
            << QByteArray("FF 01\n07") << QByteArray("11111111 00000001\n00000111") << QStringList()
            << decDone;
        QTest::newRow("binary text") << int(bkBin) << QByteArray("1 0\r\n11111111")
                                     << QByteArray("1 0\r\n11111111") << QByteArray("01 00\r\nFF")
                                     << QByteArray("001 000\r\n255") << QStringList() << binDone;
        QTest::newRow("decimal text with letters: the conversion reports them")
            << int(bkDec) << QByteArray("12 ab") << QByteArray("12 ab") << QByteArray("0C ")
            << QByteArray("00001100 ")
            << seen(kInvalidDecMessage, "Converting from Dec to Hex and Bin...") << decDone;
        QTest::newRow("digits 2 to 9 as Bin: the conversion reports them")
            << int(bkBin) << QByteArray("1 9") << QByteArray("1 9") << QByteArray("01 ")
            << QByteArray("001 ")
            << seen(kInvalidBinMessage, "Converting from Bin to Hex and Dec...") << binDone;
        QTest::newRow("empty file as Hex")
            << int(bkHex) << QByteArray() << QByteArray() << kept << kept
            << seen("Nothing to convert...", "Converting from Hex to Dec and Bin...") << hexDone;
        QTest::newRow("empty file as Bin")
            << int(bkBin) << QByteArray() << QByteArray() << kept << kept
            << seen("Nothing to convert...", "Converting from Bin to Hex and Dec...") << binDone;

        for (const auto& [name, byte] : {std::pair{"tab", '\t'},
                                         {"NUL", '\0'},
                                         {"comma", ','},
                                         {"x", 'x'},
                                         {"G", 'G'},
                                         {"byte 128", '\x80'},
                                         {"byte 255", '\xFF'}}) {
            QTest::addRow("a single %s as Dec is refused", name)
                << int(bkDec) << QByteArray(1, byte) << kept << kept << kept << binaryRefused("Dec")
                << QStringLiteral("Error while reading Dec file");
        }
        QTest::newRow("UTF-8 byte-order mark as Bin is refused")
            << int(bkBin)
            << QByteArray("\xEF\xBB\xBF"
                          "101")
            << kept << kept << kept << binaryRefused("Bin")
            << QStringLiteral("Error while reading Bin file");
        QTest::newRow("16-bit text as Dec is refused")
            << int(bkDec) << QByteArray("1\0 \0", 4) << kept << kept << kept << binaryRefused("Dec")
            << QStringLiteral("Error while reading Dec file");

        // Files of more than one block.
        const auto block = static_cast<qsizetype>(kImportBlockSize);
        const QByteArray ones(block + 1, '1');
        QTest::newRow("binary text one byte longer than a block")
            << int(bkBin) << ones << ones << QByteArray() << QByteArray() << QStringList()
            << binDone;
        QByteArray manyBlocks(2 * block + 5, '0');
        manyBlocks[manyBlocks.size() - 1] = '\t';
        QTest::newRow("non-text last byte of many blocks, as Dec")
            << int(bkDec) << manyBlocks << kept << kept << kept << binaryRefused("Dec")
            << QStringLiteral("Error while reading Dec file");
        QTest::newRow("non-text last byte of many blocks, as Hex")
            << int(bkHex) << manyBlocks << QByteArray::fromStdString(ExpectedDump(manyBlocks))
            << QByteArray() << QByteArray() << QStringList() << hexDone;
        QByteArray spanning(2 * block + 300, '\0');
        for (qsizetype i = 0; i < spanning.size(); ++i) {
            spanning[i] = static_cast<char>((i * 7 + 3) % 256);
        }
        QTest::newRow("binary file spanning three blocks, as Hex")
            << int(bkHex) << spanning << QByteArray::fromStdString(ExpectedDump(spanning))
            << QByteArray() << QByteArray() << QStringList() << hexDone;
    }

    void importFile() {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, status);
        const auto k = static_cast<TBaseKind>(kind);

        FillViews();
        const QString path = WriteFile(QStringLiteral("picked.dat"), bytes);
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, k);

        QCOMPARE((*dialogs_)->openDialogCalls, 1);
        QCOMPARE((*dialogs_)->lastDialogTitle,
                 QStringLiteral("Select %1 file to import").arg(KindName(k)));
        QCOMPARE(seen_, dialogs);
        QCOMPARE(StatusText(*form_), status);
        QCOMPARE(QByteArray::fromStdString(Target(*form_, k).Text()), target);
        // The other two views, hex before dec before bin; an empty expectation of a
        // long file is not checked here.
        std::vector<TByteEdit*> others;
        for (TByteEdit* view : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                                &test::View(*form_, "MemoBin")}) {
            if (view != &Target(*form_, k)) {
                others.push_back(view);
            }
        }
        if (bytes.size() < 1000 || !first.isEmpty()) {
            QCOMPARE(QByteArray::fromStdString(others[0]->Text()), first);
            QCOMPARE(QByteArray::fromStdString(others[1]->Text()), second);
        } else {
            QVERIFY(!others[0]->Text().empty());
            QVERIFY(!others[1]->Text().empty());
        }
    }

    void hexDumpJoinsBlocksWithOneSpace() {
        const auto block = static_cast<qsizetype>(kImportBlockSize);
        QByteArray bytes(block + 1, '\x01');
        bytes[block - 1] = '\xAB';
        bytes[block] = '\xCD';
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("join.bin"), bytes);
        ChooseImport(*form_, bkHex);
        const std::string text = test::View(*form_, "MemoHex").Text();
        QCOMPARE(text.size(), 3 * (kImportBlockSize + 1) - 1);
        QCOMPARE(text.substr(3 * (kImportBlockSize - 1) - 1), std::string(" AB CD"));
        QVERIFY(text.find("  ") == std::string::npos);
        QVERIFY(text.find('\r') == std::string::npos && text.find('\n') == std::string::npos);
    }

    void statusWhileImportingThenFinished() {
        // The status texts in their order: the import's own, then the conversion's.
        QStringList statuses;
        auto* panel = test::Child<QLabel>(*form_, "StatusPanel");
        QTimer poll;
        QString last;
        // QLabel has no change signal; its text is sampled whenever events are processed,
        // which the import and the conversion both do after setting their first text.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (panel->text() != last) {
                last = panel->text();
                statuses << last;
            }
        });
        poll.start(0);
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("s.txt"), "0A");
        ChooseImport(*form_, bkHex);
        poll.stop();
        statuses << panel->text();
        QVERIFY2(statuses.contains(QStringLiteral("Importing Hex file...")),
                 qPrintable(statuses.join(QLatin1Char(','))));
        const qsizetype importing = statuses.indexOf(QStringLiteral("Importing Hex file..."));
        const qsizetype converting =
            statuses.indexOf(QStringLiteral("Converting from Hex to Dec and Bin..."));
        QVERIFY(converting > importing);
        QCOMPARE(statuses.last(), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
    }

    void cancelChangesNothing() {
        FillViews();
        test::Child<QLabel>(*form_, "StatusPanel")->setText(QStringLiteral("before"));
        ChooseImport(*form_, bkDec); // no answer: the dialog is cancelled
        QCOMPARE((*dialogs_)->openDialogCalls, 1);
        QCOMPARE((*dialogs_)->lastDialogTitle, QStringLiteral("Select Dec file to import"));
        // The dialog shows "Any file (*.*)" and lists every file, names without a dot too.
        QCOMPARE((*dialogs_)->lastDialogFilters, QStringList{QStringLiteral("Any file (*.*) (*)")});
        QVERIFY(test::Child<QFileDialog>(*form_, "OpenDialog")
                    ->testOption(QFileDialog::HideNameFilterDetails));
        QCOMPARE(StatusText(*form_), QStringLiteral("before"));
        for (TByteEdit* view : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                                &test::View(*form_, "MemoBin")}) {
            QCOMPARE(view->Text(), kKept);
        }
        QVERIFY(seen_.isEmpty());
    }

    // The window starts without the import dialog, whose making costs the start-up a
    // fifth of its time; the first import makes it, and every later one uses it again.
    void dialogIsMadeOnFirstUse() {
        QVERIFY(form_->findChildren<QFileDialog*>().isEmpty());
        ChooseImport(*form_, bkHex);
        auto* dialog = test::Child<QFileDialog>(*form_, "OpenDialog");
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(dialog->testOption(QFileDialog::DontUseCustomDirectoryIcons));
        QVERIFY(dialog->filter().testFlag(QDir::System));
        ChooseImport(*form_, bkBin);
        QCOMPARE(form_->findChildren<QFileDialog*>(), QList<QFileDialog*>{dialog});
        QCOMPARE((*dialogs_)->openDialogCalls, 2);
    }

    void lastPickedFileIsOfferedAgain() {
        const QString first = WriteFile(QStringLiteral("first.txt"), "01");
        (*dialogs_)->openDialogAnswers << first;
        ChooseImport(*form_, bkBin);
        QCOMPARE(test::View(*form_, "MemoBin").Text(), std::string("01"));
        ChooseImport(*form_, bkHex); // cancelled
        QCOMPARE(QFileInfo((*dialogs_)->lastDialogSelection).canonicalFilePath(),
                 QFileInfo(first).canonicalFilePath());
        ChooseImport(*form_, bkDec); // a cancel does not change what is offered
        QCOMPARE(QFileInfo((*dialogs_)->lastDialogSelection).canonicalFilePath(),
                 QFileInfo(first).canonicalFilePath());
    }

    void readOnlyFileIsImported() {
        const QString path = WriteFile(QStringLiteral("ro.txt"), "11");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, bkDec);
        QCOMPARE(test::View(*form_, "MemoDec").Text(), std::string("11"));
        QCOMPARE(test::View(*form_, "MemoHex").Text(), std::string("0B"));
        QVERIFY(seen_.isEmpty());
    }

    // ---- Failures -------------------------------------------------------------------

    void openFailure_data() {
        QTest::addColumn<bool>("vanish");
        QTest::addColumn<QString>("name");
        QTest::newRow("no permission") << false << QStringLiteral("gone.txt");
        QTest::newRow("vanished after the dialog") << true << QStringLiteral("gone.txt");
        QTest::newRow("name beyond Latin-1")
            << true << QStringLiteral("donn\u00E9es \u041F\u0440\u0430\u0439\u0441.txt");
    }

    void openFailure() {
        // As root, a file without read permission can still be read: the opening is
        // made to fail through the opener, or by removing the file before it.
        QFETCH(bool, vanish);
        QFETCH(QString, name);
        TFaults faults;
        faults.failOpen = !vanish;
        faults.removeBeforeOpen = vanish;
        InstallFaults(*form_, faults);
        FillViews();
        const QString path = WriteFile(name, "01");
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, bkDec);
        QCOMPARE(seen_,
                 QStringList{Seen("Cannot access the specified file: \r - " + path.toStdString(),
                                  QStringLiteral("Importing Dec file..."))});
        // The dialog shows the name as the file manager does.
        QCOMPARE((*dialogs_)->errors.back(),
                 QStringLiteral("Cannot access the specified file: \r - ") + path);
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while opening Dec file"));
        QCOMPARE(test::View(*form_, "MemoDec").Text(), kKept);
        QCOMPARE(test::View(*form_, "MemoHex").Text(), kKept);
        QVERIFY((*dialogs_)->failures.isEmpty());
    }

    void directoryCannotBeOpened() {
        FillViews();
        form_->ImportDroppedFile(bkHex, QFile::encodeName(dir_.path()));
        QCOMPARE(seen_.size(), 1);
        QVERIFY(seen_.first().startsWith(QStringLiteral("Cannot access the specified file: ")));
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while opening Hex file"));
        QCOMPARE(test::View(*form_, "MemoHex").Text(), kKept);
    }

    void namedPipeCannotBeOpened() {
        // The dialog lists named pipes; one without a writer is refused, not waited on.
        FillViews();
        const QByteArray pipe = QFile::encodeName(dir_.filePath(QStringLiteral("refused")));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        auto remove = qScopeGuard([&] { ::unlink(pipe.constData()); });
        (*dialogs_)->openDialogAnswers << QFile::decodeName(pipe);
        ChooseImport(*form_, bkHex);
        QCOMPARE(seen_.size(), 1);
        QVERIFY(seen_.first().startsWith(QStringLiteral("Cannot access the specified file: ")));
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while opening Hex file"));
        QCOMPARE(test::View(*form_, "MemoHex").Text(), kKept);
    }

    void readFailureKeepsEarlierBlocks_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");
        const auto block = static_cast<qsizetype>(kImportBlockSize);
        QByteArray binary(2 * block + 10, '\0');
        for (qsizetype i = 0; i < binary.size(); ++i) {
            binary[i] = static_cast<char>(i % 251);
        }
        QTest::newRow("hex dump") << int(bkHex) << binary
                                  << QByteArray::fromStdString(ExpectedDump(binary.left(block)));
        const QByteArray text = QByteArray(2 * block + 10, '1');
        QTest::newRow("text as Bin") << int(bkBin) << text << text.left(block);
    }

    void readFailureKeepsEarlierBlocks() {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        const auto k = static_cast<TBaseKind>(kind);
        TFaults faults;
        faults.failRead = 2; // the second block
        InstallFaults(*form_, faults);
        FillViews();
        const QString path = WriteFile(QStringLiteral("broken.dat"), bytes);
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, k);

        const QString name = KindName(k);
        QCOMPARE(seen_, QStringList{Seen("Cannot read from the specified " + name.toStdString() +
                                             " file: \r - " + path.toStdString(),
                                         QStringLiteral("Importing %1 file...").arg(name))});
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while reading %1 file").arg(name));
        QCOMPARE(QByteArray::fromStdString(Target(*form_, k).Text()), expected);
        // No conversion ran: the other views keep their text.
        for (TByteEdit* view : {&test::View(*form_, "MemoHex"), &test::View(*form_, "MemoDec"),
                                &test::View(*form_, "MemoBin")}) {
            if (view != &Target(*form_, k)) {
                QCOMPARE(view->Text(), kKept);
            }
        }
        QCOMPARE(faults.closeCalls, 1);
        QVERIFY((*dialogs_)->failures.isEmpty());
    }

    void outOfMemory_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<quint64>("reported"); // the size the file tells (0: its own)
        QTest::addColumn<QString>("size");     // as the message gives it
        // Refused before a byte is read: the file is larger than the memory the system
        // can give.
        QTest::newRow("a file larger than memory")
            << QStringLiteral("size") << (quint64{1} << 40)
            << QStringLiteral("1.0 TiB (1,099,511,627,776 bytes)");
        QTest::newRow("a file of 3.5 PiB")
            << QStringLiteral("size") << (quint64{7} << 49)
            << QStringLiteral("3.5 PiB (3,940,649,673,949,184 bytes)");
        QTest::newRow("the read finds no memory")
            << QStringLiteral("read") << quint64{0} << QStringLiteral("5.0 KiB (5,120 bytes)");
        QTest::newRow("the view finds no memory for its index")
            << QStringLiteral("index") << quint64{0} << QStringLiteral("5.0 KiB (5,120 bytes)");
    }

    // An import that runs out of memory says so, naming the file and its size, and
    // leaves every view as it was.
    void outOfMemory() {
        QFETCH(QString, where);
        QFETCH(quint64, reported);
        QFETCH(QString, size);
        TFaults faults;
        faults.size = reported;
        if (where == QLatin1String("read")) {
            faults.failRead = 2;
            faults.noMemory = true;
        }
        InstallFaults(*form_, faults);
        FillViews();
        // 5,120 bytes in 1,707 lines: the list of the view's line breaks is the import's
        // first allocation of 10,000 bytes or more (its read takes 5,120).
        const QString path =
            WriteFile(QStringLiteral("fine.txt"), QByteArray("11\n").repeated(1706) + "11");
        (*dialogs_)->openDialogAnswers << path;
        if (where == QLatin1String("index")) {
            const auto failure = test::TFailingAllocation::OfAtLeast(10000);
            ChooseImport(*form_, bkHex);
            QVERIFY(failure.Failed());
        } else {
            ChooseImport(*form_, bkHex);
        }
        QCOMPARE(seen_, QStringList{QStringLiteral("There is not enough memory to import the "
                                                   "specified Hex file of %1: \r - %2 | "
                                                   "Importing Hex file...")
                                        .arg(size, path)});
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while reading Hex file"));
        VerifyViewsKept();
        if (where == QLatin1String("size")) {
            QCOMPARE(faults.reads, 0);
        }
        QCOMPARE(faults.closeCalls, 1);
    }

    void cancel_data() {
        QTest::addColumn<bool>("escape"); // or a click on Cancel
        QTest::addColumn<bool>("endless");
        QTest::newRow("Escape") << true << false;
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("Escape, a file without end") << true << true;
    }

    // A slow read shows its progress after half a second; Escape or Cancel ends it with
    // every view as it was and no conversion.
    void cancel() {
        QFETCH(bool, escape);
        QFETCH(bool, endless);
        TFaults faults;
        faults.readMs = 50;
        faults.endless = endless;
        InstallFaults(*form_, faults);
        FillViews();
        // 40 blocks of 50 ms each, or a file without end.
        const qsizetype bytes = endless ? 10 : 40 * static_cast<qsizetype>(kImportBlockSize);
        (*dialogs_)->openDialogAnswers
            << WriteFile(QStringLiteral("slow.bin"), QByteArray(bytes, '\x01'));
        bool seenRunning = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* bar = form_->findChild<QProgressBar*>(QStringLiteral("TaskProgressBar"));
            if (bar == nullptr || seenRunning) {
                return;
            }
            seenRunning = true;
            QVERIFY(bar->isVisible());
            QCOMPARE(StatusText(*form_), QStringLiteral("Importing Hex file..."));
            QVERIFY(!test::View(*form_, "MemoHex").isEnabled());
            QVERIFY(!form_->menuBar()->isEnabled());
            if (escape) {
                QTest::keyClick(form_.get(), Qt::Key_Escape);
            } else {
                QTest::mouseClick(test::Child<QPushButton>(*form_, "BtnCancelTask"),
                                  Qt::LeftButton);
            }
        });
        poll.start(10);
        ChooseImport(*form_, bkHex);
        poll.stop();
        QVERIFY(seenRunning);
        QCOMPARE(StatusText(*form_), QStringLiteral("Import of Hex file cancelled"));
        QVERIFY(seen_.isEmpty());
        VerifyViewsKept();
        QCOMPARE(faults.closeCalls, 1);
        QVERIFY(faults.reads < 40);
        QCOMPARE(form_->findChild<QProgressBar*>(QStringLiteral("TaskProgressBar")), nullptr);
        QVERIFY(test::View(*form_, "MemoHex").isEnabled());
        QVERIFY(form_->menuBar()->isEnabled());
    }

    // Every byte value, over more than one block: the Hex view holds one dump of the
    // bytes read, equal to the dump written out here, and later changes of the file do
    // not reach it.
    void binaryImportIsTheDumpOfEveryByte() {
        QByteArray bytes;
        while (bytes.size() <= static_cast<qsizetype>(kImportBlockSize)) {
            for (int v = 0; v < 256; ++v) {
                bytes += static_cast<char>(v);
            }
        }
        const QString path = WriteFile(QStringLiteral("all.bin"), bytes);
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, bkHex);
        QCOMPARE(StatusText(*form_), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
        const TByteEdit& hex = test::View(*form_, "MemoHex");
        const TPieceList& pieces = hex.Document().Store().Text().AllPieces();
        QCOMPARE(pieces.size(), std::size_t{1});
        QCOMPARE(pieces[0].kind, TPieceKind::Dump);
        QCOMPARE(pieces[0].base, bkHex);
        QCOMPARE(pieces[0].block->Size(), static_cast<std::size_t>(bytes.size()));
        const std::string expected = ExpectedDump(bytes);
        QCOMPARE(hex.Text(), expected);
        // Span by span, as the view paints and copies it.
        std::string spans;
        std::size_t count = 0;
        auto sink = [&](std::string_view span) {
            spans += span;
            ++count;
            return true;
        };
        hex.Document().Store().Text().ForEachSpan(0, expected.size(), sink);
        QCOMPARE(spans, expected);
        QVERIFY(count > 1);

        WriteFile(QStringLiteral("all.bin"), QByteArray(bytes.size(), '\0'));
        QCOMPARE(hex.Text(), expected);
    }

    // The first digit of a view of the import deleted, or a digit typed first, then that
    // view's Convert: every later hex pair is shifted, and a decimal or binary group
    // ends at the next space. The other views get the whole-text conversion of the
    // edited text, and still as dumps of bytes, but for the few characters of the edit.
    void editOfTheDumpsFirstDigitThenConvert_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("key");
        QTest::newRow("Hex, the first digit deleted") << static_cast<int>(bkHex) << +Qt::Key_Delete;
        QTest::newRow("Hex, a digit typed first") << static_cast<int>(bkHex) << +Qt::Key_1;
        QTest::newRow("Dec, the first digit deleted") << static_cast<int>(bkDec) << +Qt::Key_Delete;
        QTest::newRow("Dec, a digit typed first") << static_cast<int>(bkDec) << +Qt::Key_1;
        QTest::newRow("Bin, the first digit deleted") << static_cast<int>(bkBin) << +Qt::Key_Delete;
    }

    void editOfTheDumpsFirstDigitThenConvert() {
        QFETCH(int, base);
        QFETCH(int, key);
        const char* const views[] = {"MemoHex", "MemoDec", "MemoBin"};
        const char* const buttons[] = {"BtnConvFromHex", "BtnConvFromDec", "BtnConvFromBin"};
        QByteArray bytes;
        for (int i = 0; i < 4 * 256; ++i) {
            bytes += static_cast<char>(i * 167 % 256);
        }
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("edited.bin"), bytes);
        ChooseImport(*form_, bkHex);
        QCOMPARE(StatusText(*form_), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
        TByteEdit& source = test::View(*form_, views[base]);
        source.setFocus();
        QTest::keyClick(&source, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&source, static_cast<Qt::Key>(key));
        const std::string edited = source.Text();
        QCOMPARE(edited.size(), static_cast<std::size_t>(bytes.size()) *
                                        (DigitCount(static_cast<TBaseKind>(base)) + 1) -
                                    (key == Qt::Key_Delete ? 2 : 0));
        QTest::mouseClick(test::Child<QPushButton>(*form_, buttons[base]), Qt::LeftButton);
        const TConversionResult expected = base == static_cast<int>(bkHex) ? ConvertHexText(edited)
                                           : base == static_cast<int>(bkDec)
                                               ? ConvertDecText(edited)
                                               : ConvertBinText(edited);
        const TBaseInfo& info = BaseInfo(static_cast<TBaseKind>(base));
        for (const auto& [target, text] : {std::pair{info.firstTarget, &expected.first},
                                           std::pair{info.secondTarget, &expected.second}}) {
            const TByteEdit& view = test::View(*form_, views[static_cast<int>(target)]);
            QCOMPARE(Q(view.Text()), Q(*text));
            std::size_t made = 0;
            for (const TPiece& piece : view.Document().Store().Text().AllPieces()) {
                made += piece.kind == TPieceKind::Dump ? 0 : piece.length;
            }
            QVERIFY2(made <= 20, views[static_cast<int>(target)]);
        }
    }

    void closeFailureGoesToTheReport() {
        // A failing final close is not caught by the import: it goes to the report of
        // unhandled failures, with the file's text in the view and no conversion.
        TFaults faults;
        faults.failClose = true;
        InstallFaults(*form_, faults);
        FillViews();
        const QByteArray bytes(3 * 4096, '1');
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("u.txt"), bytes);
        ChooseImport(*form_, bkBin);

        QCOMPARE((*dialogs_)->failures.size(), 1);
        QVERIFY((*dialogs_)->failures.first().startsWith(QStringLiteral("injected")));
        QVERIFY(seen_.isEmpty());
        QCOMPARE(StatusText(*form_), QStringLiteral("Importing Bin file..."));
        QVERIFY(faults.closeCalls >= 1);
        QCOMPARE(test::View(*form_, "MemoBin").Text(), bytes.toStdString());
        QCOMPARE(test::View(*form_, "MemoHex").Text(), kKept);
        QCOMPARE(test::View(*form_, "MemoDec").Text(), kKept);
    }

    // A binary file for the decimal view is refused at the block that shows it, without
    // reading the rest.
    void binaryFileIsReadNoFurtherThanItsFirstBlock() {
        TFaults faults;
        InstallFaults(*form_, faults);
        FillViews();
        QByteArray bytes(4 * static_cast<qsizetype>(kImportBlockSize), '1');
        bytes[10] = '\0';
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("early.bin"), bytes);
        ChooseImport(*form_, bkDec);
        QCOMPARE(seen_, QStringList{Seen("The given file is not ASCII but binary.\rTry to open it "
                                         "as hexadecimal.",
                                         QStringLiteral("Importing Dec file..."))});
        QCOMPARE(StatusText(*form_), QStringLiteral("Error while reading Dec file"));
        QCOMPARE(faults.reads, 1);
        QCOMPARE(faults.closeCalls, 1);
        VerifyViewsKept();
    }

    // A large file is read in parts at once: a non-text byte in the last part
    // makes it binary all the same.
    void largeFileWithANonTextByteLate_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("Dec") << int(bkDec);
        QTest::newRow("Hex") << int(bkHex);
    }

    void largeFileWithANonTextByteLate() {
        QFETCH(int, kind);
        const auto k = static_cast<TBaseKind>(kind);
        FillViews();
        QByteArray bytes(static_cast<qsizetype>(kReadersFrom + 4 * kImportBlockSize), '1');
        bytes[bytes.size() - 100] = '\x01';
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("late.bin"), bytes);
        ChooseImport(*form_, k);
        if (k == bkHex) {
            QVERIFY(seen_.isEmpty());
            const TPieceList& pieces =
                test::View(*form_, "MemoHex").Document().Store().Text().AllPieces();
            QCOMPARE(pieces.size(), std::size_t{1});
            QCOMPARE(pieces[0].kind, TPieceKind::Dump);
            return;
        }
        QCOMPARE(seen_, QStringList{Seen("The given file is not ASCII but binary.\rTry to open it "
                                         "as hexadecimal.",
                                         QStringLiteral("Importing Dec file..."))});
        VerifyViewsKept();
    }

    // What a later reader saw past the end of a file that shrank counts no more when
    // the file grows again with text: the file is judged by the bytes kept.
    void fileThatShrankAndGrewAgainIsText_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("Dec") << int(bkDec);
        QTest::newRow("Hex") << int(bkHex);
    }

    void fileThatShrankAndGrewAgainIsText() {
        QFETCH(int, kind);
        const auto k = static_cast<TBaseKind>(kind);
        if (std::thread::hardware_concurrency() < 2) {
            QSKIP("A file is read by several threads only where there are several cores");
        }
        std::string regrown;
        while (regrown.size() < kReadersFrom / 2 + kImportBlockSize) {
            regrown += "10 ";
        }
        bool ordered = false;
        form_->SetFileOpener([&](const std::string&) -> std::unique_ptr<IByteSource> {
            return std::make_unique<TShrinkAndRegrowSource>(regrown, ordered);
        });
        FillViews();
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("changing.txt"), "10");
        ChooseImport(*form_, k);
        QVERIFY(ordered);
        QCOMPARE(seen_, QStringList());
        QCOMPARE(StatusText(*form_),
                 QStringLiteral("Finished conversion from %1 to ").arg(KindName(k)) +
                     (k == bkHex ? QStringLiteral("Dec and Bin") : QStringLiteral("Hex and Bin")));
        QVERIFY(Target(*form_, k).Text() == regrown);
    }

    void textTestAndLoadingSeeTheSameBytes() {
        // Text when the import starts; a non-text byte arrives while it reads. Whatever
        // the text test saw, the loading must have seen too.
        TFaults faults;
        faults.growWithNonText = true;
        InstallFaults(*form_, faults);
        FillViews();
        (*dialogs_)->openDialogAnswers << WriteFile(QStringLiteral("changing.txt"), "12 34");
        ChooseImport(*form_, bkDec);
        QCOMPARE(seen_, QStringList{Seen("The given file is not ASCII but binary.\rTry to open it "
                                         "as hexadecimal.",
                                         QStringLiteral("Importing Dec file..."))});
        QCOMPARE(test::View(*form_, "MemoDec").Text(), kKept);
    }

    void filesWhoseSizeReadsZero_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("start"); // the hex dump's start
        QTest::newRow("/proc/cpuinfo") << QStringLiteral("/proc/cpuinfo") << QByteArray();
        QTest::newRow("/proc/self/status")
            << QStringLiteral("/proc/self/status") << QByteArray("4E 61 6D 65 3A"); // "Name:"
    }

    void filesWhoseSizeReadsZero() {
        QFETCH(QString, path);
        QFETCH(QByteArray, start);
        QCOMPARE(QFileInfo(path).size(), 0);
        (*dialogs_)->openDialogAnswers << path;
        ChooseImport(*form_, bkHex);
        QVERIFY(seen_.isEmpty());
        QCOMPARE(StatusText(*form_), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
        const QByteArray dump = QByteArray::fromStdString(test::View(*form_, "MemoHex").Text());
        QVERIFY2(dump.size() > 100, dump.constData());
        QVERIFY2(dump.startsWith(start), dump.left(40).constData());
        QVERIFY(!test::View(*form_, "MemoBin").Text().empty());
    }

    // ---- The real file dialog -------------------------------------------------------

    void realFileDialogPicksAFileWithoutADot() {
        // A folder of its own, so that the list shows only this test's files.
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("real")));
        const QString path = WriteFile(QStringLiteral("real/NODOT"), "FF");
        WriteFile(QStringLiteral("real/other.bin"), "00");
        QString shownFilter;
        QStringList listed;
        QString title;
        ImportWithRealDialog(
            bkHex, dir_.filePath(QStringLiteral("real")), [&](QFileDialog& dialog) {
                title = dialog.windowTitle();
                if (auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                    shownFilter = combo->currentText();
                }
                QTRY_VERIFY(Listed(dialog).contains(QStringLiteral("NODOT")));
                listed = Listed(dialog);
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit->setText(QStringLiteral("NODOT"));
                QTest::keyClick(edit, Qt::Key_Return);
            });
        QCOMPARE(title, QStringLiteral("Select Hex file to import"));
        QCOMPARE(shownFilter, QStringLiteral("Any file (*.*)"));
        QVERIFY2(listed.contains(QStringLiteral("NODOT")), qPrintable(listed.join(u',')));
        QCOMPARE(test::View(*form_, "MemoHex").Text(), std::string("FF"));
        QCOMPARE(test::View(*form_, "MemoDec").Text(), std::string("255"));
        QCOMPARE(QFileInfo(test::Child<QFileDialog>(*form_, "OpenDialog")->selectedFiles().value(0))
                     .canonicalFilePath(),
                 QFileInfo(path).canonicalFilePath());
    }

    // Listing a folder reads no file: a read of a named pipe without a writer, or of a
    // file of /proc, may wait for good.
    void realFileDialogReadsNoFileContents() {
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("listed")));
        WriteFile(QStringLiteral("listed/plain.txt"), "01");
        const QByteArray pipe = QFile::encodeName(dir_.filePath(QStringLiteral("listed/pipe")));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Should anything wait on the pipe, its other end is opened after a while, so that
        // the test fails instead of hanging.
        std::atomic<bool> done{false};
        std::thread release([&] {
            for (int i = 0; i < 100 && !done; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            while (!done) {
                const int fd = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        auto join = qScopeGuard([&] {
            done = true;
            release.join();
        });
        QElapsedTimer clock;
        clock.start();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);

        ImportWithRealDialog(
            bkHex, dir_.filePath(QStringLiteral("listed")), [&](QFileDialog& dialog) {
                QTRY_VERIFY_WITH_TIMEOUT(Listed(dialog).contains(QStringLiteral("plain.txt")) &&
                                             Listed(dialog).contains(QStringLiteral("pipe")),
                                         5000);
                QVERIFY2(clock.elapsed() < 8000, "the listing waited on the pipe");
                // Typing a folder's name lists it for the completion.
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit->clear();
                QTest::keyClicks(edit, QStringLiteral("/proc/"));
                auto* model = dialog.findChild<QFileSystemModel*>();
                QTRY_VERIFY(model->rowCount(model->index(QStringLiteral("/proc"))) > 10);
                const int before = ticks;
                QTRY_VERIFY(ticks > before + 5);
            });
        QVERIFY2(clock.elapsed() < 8000, "the dialog waited on a read");
    }

    // A file name typed in full and accepted with Enter leaves no completion list behind.
    void realFileDialogLeavesNoCompletionList() {
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("typed")));
        const QString folder = dir_.filePath(QStringLiteral("typed"));
        WriteFile(QStringLiteral("typed/NODOT"), "0A");
        WriteFile(QStringLiteral("typed/NODE"), "0B");
        QWidget* popup = nullptr;
        bool popupShown = false;
        ImportWithRealDialog(bkHex, folder, [&](QFileDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            popup = edit->completer()->popup();
            edit->clear();
            // A name in the folder the dialog shows: a typed path would make the dialog go
            // to its folder, which leaves only the name in the field and may close the
            // list on the way, or not, as the listing's timing has it.
            QTest::keyClicks(edit, QStringLiteral("NOD"));
            QTRY_VERIFY(popup->isVisible());
            popupShown = true;
            // Keys go to the open completion list, which passes them on to the field.
            QWidget* keys = QApplication::activePopupWidget() != nullptr
                                ? QApplication::activePopupWidget()
                                : edit;
            QTest::keyClicks(keys, QStringLiteral("OT"));
            QTest::keyClick(keys, Qt::Key_Return);
        });
        QVERIFY(popupShown);
        QCOMPARE(test::View(*form_, "MemoHex").Text(), std::string("0A"));
        QVERIFY(!popup->isVisible());
    }

    // The program writes no settings, the file dialog's history and last folder included.
    void realFileDialogWritesNoSettings() {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("settings")));
        WriteFile(QStringLiteral("settings/picked"), "01");
        ImportWithRealDialog(
            bkBin, dir_.filePath(QStringLiteral("settings")), [&](QFileDialog& dialog) {
                auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit->setText(QStringLiteral("picked"));
                QTest::keyClick(edit, Qt::Key_Return);
            });
        QCOMPARE(test::View(*form_, "MemoBin").Text(), std::string("01"));
        form_->close();
        form_.reset(); // the window and its dialog are gone, as at the program's end
        QCOMPARE(QDir(config).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // ---- Files dropped on a view ----------------------------------------------------

    void dropFiles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArrayList>("files"); // contents of the dropped files, in order
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("status");
        QTest::newRow("binary on Hex")
            << int(bkHex) << QByteArrayList{QByteArray("\x01\xFE", 2)} << QByteArray("01 FE")
            << QStringList() << QStringLiteral("Finished conversion from Hex to Dec and Bin");
        QTest::newRow("text on Dec")
            << int(bkDec) << QByteArrayList{"1 2"} << QByteArray("1 2") << QStringList()
            << QStringLiteral("Finished conversion from Dec to Hex and Bin");
        QTest::newRow("binary on Bin is refused")
            << int(bkBin) << QByteArrayList{QByteArray("\x00", 1)} << QByteArray("kept")
            << QStringList{Seen("The given file is not ASCII but binary.\rTry to open it as "
                                "hexadecimal.",
                                QStringLiteral("Importing Bin file..."))}
            << QStringLiteral("Error while reading Bin file");
        QTest::newRow("several files: the first is imported")
            << int(bkBin) << QByteArrayList{"101", "\x00\x00", "11"} << QByteArray("101")
            << QStringList() << QStringLiteral("Finished conversion from Bin to Hex and Dec");
    }

    void dropFiles() {
        QFETCH(int, kind);
        QFETCH(QByteArrayList, files);
        QFETCH(QByteArray, target);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, status);
        const auto k = static_cast<TBaseKind>(kind);
        FillViews();
        QList<QUrl> urls;
        for (qsizetype i = 0; i < files.size(); ++i) {
            urls << QUrl::fromLocalFile(WriteFile(QStringLiteral("drop%1.dat").arg(i), files[i]));
        }
        QMimeData mime;
        mime.setUrls(urls);
        QWidget* viewport = Target(*form_, k).viewport();
        QVERIFY(viewport->acceptDrops());
        const QPoint at = viewport->rect().center();

        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());

        QTRY_COMPARE(StatusText(*form_), status);
        QCOMPARE(QByteArray::fromStdString(Target(*form_, k).Text()), target);
        QCOMPARE(seen_, dialogs);
        QCOMPARE((*dialogs_)->openDialogCalls, 0);
    }

    void droppedNameNotInUtf8_data() {
        QTest::addColumn<bool>("exists");
        QTest::newRow("readable file") << true;
        QTest::newRow("missing file") << false;
    }

    // A file name is bytes; one that is no UTF-8 still names the file it names.
    void droppedNameNotInUtf8() {
        QFETCH(bool, exists);
        FillViews();
        const QByteArray folder = QFile::encodeName(dir_.path());
        const QByteArray path = folder + "/bad\xFF\xFEname";
        if (exists) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "FF", 2), ssize_t{2});
            ::close(fd);
        }
        auto remove = qScopeGuard([&] { ::unlink(path.constData()); });
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"),
                     "file://" + folder.toPercentEncoding("/") + "/bad%FF%FEname\r\n");
        Drop(test::View(*form_, "MemoHex").viewport(), mime);

        if (exists) {
            QTRY_COMPARE(StatusText(*form_),
                         QStringLiteral("Finished conversion from Hex to Dec and Bin"));
            QCOMPARE(test::View(*form_, "MemoHex").Text(), std::string("FF"));
            QCOMPARE(test::View(*form_, "MemoDec").Text(), std::string("255"));
            QVERIFY(seen_.isEmpty());
        } else {
            // The message shows the name in UTF-8, each byte that is none as U+FFFD.
            QTRY_COMPARE(StatusText(*form_), QStringLiteral("Error while opening Hex file"));
            QCOMPARE((*dialogs_)->errors,
                     std::vector<QString>{QString::fromStdString(
                         "Cannot access the specified file: \r - " + folder.toStdString() +
                         "/bad\xEF\xBF\xBD\xEF\xBF\xBDname")});
            QCOMPARE(test::View(*form_, "MemoHex").Text(), kKept);
        }
    }

    void droppedTextIsInserted() {
        test::View(*form_, "MemoDec").SetText("12");
        QMimeData mime;
        mime.setText(QStringLiteral(" 34"));
        QWidget* viewport = test::View(*form_, "MemoDec").viewport();
        Drop(viewport, mime, viewport->rect().bottomRight() - QPoint(4, 4));
        QCoreApplication::processEvents();
        QCOMPARE(test::View(*form_, "MemoDec").Text(), std::string("12 34"));
        QCOMPARE(StatusText(*form_), QStringLiteral("Ready for input"));
    }
};

int main(int argc, char** argv) {
    // Whatever Qt would write to the user's settings goes to a folder of the test's own.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    TApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Tst_import test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_import.moc"
