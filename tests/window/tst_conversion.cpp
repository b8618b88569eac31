// The three conversions, driven through the real main window: text in the source
// view, the Convert button clicked or its accelerator pressed, the error dialog
// recorded by the test seam.
#include "app/TApplication.h"
#include "common/Failures.h"
#include "engine/BaseInfo.h"
#include "tests/support/FailingAllocations.h"
#include "tests/support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <new>
#include <optional>
#include <stdexcept>

using namespace quorvel;
using namespace quorvel::test;

namespace {

const QByteArray kKeep = "keep";
const QByteArray kNothing = "Nothing to convert...";
const QByteArray kBadHex = "Invalid character in the Hex string.\rOnly the characters '0'..'9', "
                           "'A', 'B', 'C', 'D', 'E', 'F', space and enter are accepted.";
const QByteArray kBadDec = "Invalid character in the decimal string.\rOnly the characters "
                           "'0'..'9', space and enter are accepted.";
const QByteArray kBadBin = "Invalid character in the binary string.\rOnly the characters '0', "
                           "'1', space and enter are accepted.";
const QByteArray kAbove255 = "A decimal value cannot exceed 255!";

struct Direction {
    TByteEdit* source;
    TByteEdit* first;
    TByteEdit* second;
    QPushButton* button;
    Qt::Key accelerator;
    QString firstStatus;
    QString closingStatus;
};

QString Name(TBaseKind kind) {
    return QString::fromLatin1(BaseInfo(kind).name);
}

// The controls of a base, by the names the window gives them.
TByteEdit& ViewOf(TMainForm& form, TBaseKind kind) {
    const QByteArray name = "Memo" + QByteArray::fromStdString(std::string(BaseInfo(kind).name));
    return test::View(form, name.constData());
}

Direction DirectionOf(TMainForm& form, const QString& kindName) {
    const TBaseKind kind = kindName == "hex"   ? TBaseKind::bkHex
                           : kindName == "dec" ? TBaseKind::bkDec
                                               : TBaseKind::bkBin;
    const TBaseInfo& base = BaseInfo(kind);
    const QByteArray button = "BtnConvFrom" + QByteArray::fromStdString(std::string(base.name));
    // The accelerator is the first letter of the base's name: Alt+H, Alt+D, Alt+B.
    const auto accelerator = static_cast<Qt::Key>(Qt::Key_A + (base.name[0] - 'A'));
    return {&ViewOf(form, kind),
            &ViewOf(form, base.firstTarget),
            &ViewOf(form, base.secondTarget),
            test::Child<QPushButton>(form, button.constData()),
            accelerator,
            QStringLiteral("Converting from %1 to %2 and %3...")
                .arg(Name(kind), Name(base.firstTarget), Name(base.secondTarget)),
            QStringLiteral("Finished conversion from %1 to %2 and %3")
                .arg(Name(kind), Name(base.firstTarget), Name(base.secondTarget))};
}

// A user's way of running a conversion: a click on the button, or its accelerator,
// which presses the button visibly and clicks it a moment later.
void Trigger(TMainForm& form, const Direction& d, bool accelerator) {
    if (accelerator) {
        QSignalSpy clicked(d.button, &QAbstractButton::clicked);
        QTest::keyClick(&form, d.accelerator, Qt::AltModifier);
        QVERIFY(clicked.wait(2000));
    } else {
        QTest::mouseClick(d.button, Qt::LeftButton);
    }
}

// An object whose event handling fails, to reach the application's own dispatch.
class TFailingReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("receiver failed");
        }
        return QObject::event(event);
    }
};

// A desktop whose error dialog itself fails, as any unforeseen failure inside a worker.
class TThrowingDesktop : public TRecordingDesktop {
public:
    void ShowError(QWidget* parent, const QString& message) override {
        TRecordingDesktop::ShowError(parent, message);
        throw std::runtime_error("The error dialog could not be shown.");
    }
};

} // namespace

class TstConversion : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void conversion_data();
    void conversion();
    void statusTextsFrameEveryConversion_data();
    void statusTextsFrameEveryConversion();
    void busyCursorWhileTheViewsAreWritten();
    void eventsAreProcessedBeforeTheWalk();
    void sourceEmptiedByPendingEventsGivesNoMessage();
    void selectionAfterLineBreaksAndWideCharacters_data();
    void selectionAfterLineBreaksAndWideCharacters();
    void realErrorDialogShowsTheMessage();
    void failureInACommandGoesToTheReport();
    void failureOutsideOurHandlersGoesToTheReport();
    void failuresAreDescribed_data();
    void failuresAreDescribed();
    void outOfMemoryEndsTheStatus();
    void outOfMemoryInAViewIsShown();

private:
    TRecordingDesktop* recorded_ = nullptr;
};

void TstConversion::init() {
    TWindowTest::init();
    recorded_ = &**dialogs_;
}

void TstConversion::conversion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("source"); // "\n" is a line break (CR LF)
    QTest::addColumn<QByteArray>("first");  // "keep": the view keeps its former text
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("message"); // empty: no dialog
    QTest::addColumn<int>("selStart");       // -1: selection not touched
    QTest::addColumn<int>("selLength");

    // A few rows per command prove the wiring: view to views, dialog, selection,
    // status. The engine's own tests hold every rule of the conversions.

    // From hexadecimal.
    QTest::newRow("hex empty") << "hex" << QByteArray() << kKeep << kKeep << kNothing << -1 << 0;
    QTest::newRow("hex FF 0a") << "hex" << QByteArray("FF 0a") << QByteArray("255 010")
                               << QByteArray("11111111 00001010") << QByteArray() << -1 << 0;
    QTest::newRow("hex line break") << "hex" << QByteArray("01\n02") << QByteArray("001\n002")
                                    << QByteArray("00000001\n00000010") << QByteArray() << -1 << 0;
    QTest::newRow("hex bad G") << "hex" << QByteArray("12 G4") << QByteArray("018 ")
                               << QByteArray("00010010 ") << kBadHex << 3 << 1;
    QTest::newRow("hex 0x prefix")
        << "hex" << QByteArray("0x1F") << QByteArray() << QByteArray() << kBadHex << 1 << 1;

    // From decimal.
    QTest::newRow("dec empty") << "dec" << QByteArray() << kKeep << kKeep << kNothing << -1 << 0;
    QTest::newRow("dec 255 1") << "dec" << QByteArray("255 1") << QByteArray("FF 01")
                               << QByteArray("11111111 00000001") << QByteArray() << -1 << 0;
    QTest::newRow("dec line break") << "dec" << QByteArray("1\n2") << QByteArray("01\n02")
                                    << QByteArray("00000001\n00000010") << QByteArray() << -1 << 0;
    QTest::newRow("dec second group above 255")
        << "dec" << QByteArray("12 256") << QByteArray("0C ") << QByteArray("00001100 ")
        << kAbove255 << 3 << 3;
    QTest::newRow("dec 12x") << "dec" << QByteArray("12x") << QByteArray() << QByteArray()
                             << kBadDec << 2 << 1;

    // From binary.
    QTest::newRow("bin empty") << "bin" << QByteArray() << kKeep << kKeep << kNothing << -1 << 0;
    QTest::newRow("bin nine ones") << "bin" << QByteArray("111111111") << QByteArray("FF01")
                                   << QByteArray("255001") << QByteArray() << -1 << 0;
    QTest::newRow("bin line break") << "bin" << QByteArray("1\n10") << QByteArray("01\n02")
                                    << QByteArray("001\n002") << QByteArray() << -1 << 0;
    QTest::newRow("bin 12") << "bin" << QByteArray("12") << QByteArray() << QByteArray() << kBadBin
                            << 1 << 1;
}

void TstConversion::conversion() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, message);
    QFETCH(int, selStart);
    QFETCH(int, selLength);

    const Direction d = DirectionOf(*form_, kind);
    d.first->SetText("keep");
    d.second->SetText("keep");
    d.source->SetText(Crlf(source.toStdString()));
    // Every other row uses the accelerator instead of the button.
    const bool accelerator = (qHash(QByteArray(QTest::currentDataTag())) % 2) == 0;
    Trigger(*form_, d, accelerator);

    QCOMPARE(Q(d.first->Text()), QByteArray::fromStdString(Crlf(first.toStdString())));
    QCOMPARE(Q(d.second->Text()), QByteArray::fromStdString(Crlf(second.toStdString())));
    if (message.isEmpty()) {
        QCOMPARE(recorded_->errors.size(), std::size_t{0});
    } else {
        QCOMPARE(recorded_->errors.size(), std::size_t{1});
        QCOMPARE(recorded_->errors.front(), QString::fromLatin1(message));
    }
    if (selStart >= 0) {
        QCOMPARE(QApplication::focusWidget(), d.source);
        QCOMPARE(d.source->SelStart(), static_cast<std::size_t>(selStart));
        QCOMPARE(d.source->SelLength(), static_cast<std::size_t>(selLength));
        QCOMPARE(ShownSelection(d.source).toLatin1(), source.mid(selStart, selLength));
    }
    QCOMPARE(StatusText(*form_), d.closingStatus);
}

// While the results are written the pointer is busy; the error dialog and the window
// afterwards have the ordinary pointer.
void TstConversion::busyCursorWhileTheViewsAreWritten() {
    const Direction d = DirectionOf(*form_, QStringLiteral("hex"));
    d.source->SetText("12 G4");
    std::optional<Qt::CursorShape> whileWritten;
    connect(d.first, &TByteEdit::TextWritten, this, [&] {
        if (!d.first->IsEmpty()) {
            const QCursor* cursor = QApplication::overrideCursor();
            whileWritten = cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
        }
    });
    bool overriddenDuringDialog = true;
    recorded_->onError = [&](const QString&) {
        overriddenDuringDialog = QApplication::overrideCursor() != nullptr;
    };
    Trigger(*form_, d, false);
    QCOMPARE(whileWritten, std::optional<Qt::CursorShape>(Qt::BusyCursor));
    QVERIFY(!overriddenDuringDialog);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TstConversion::statusTextsFrameEveryConversion_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("source");
    QTest::newRow("hex empty") << "hex" << QByteArray();
    QTest::newRow("hex bad") << "hex" << QByteArray("1G");
    QTest::newRow("dec above 255") << "dec" << QByteArray("300");
    QTest::newRow("bin bad") << "bin" << QByteArray("102");
}

// The first status text stands while the dialog is open; the closing one follows in
// every case.
void TstConversion::statusTextsFrameEveryConversion() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, source);
    QCOMPARE(StatusText(*form_), QStringLiteral("Ready for input"));
    const Direction d = DirectionOf(*form_, kind);
    d.source->SetText(source.toStdString());
    QString statusDuringDialog;
    recorded_->onError = [&](const QString&) { statusDuringDialog = StatusText(*form_); };
    Trigger(*form_, d, false);
    QCOMPARE(statusDuringDialog, d.firstStatus);
    QCOMPARE(StatusText(*form_), d.closingStatus);
}

// Pending events run after the first status text and again after the targets were
// cleared; what the source holds then is what gets converted.
void TstConversion::eventsAreProcessedBeforeTheWalk() {
    test::View(*form_, "MemoHex").SetText("01");
    test::View(*form_, "MemoDec").SetText("old");
    test::View(*form_, "MemoBin").SetText("old");
    QStringList seen;
    QMetaObject::invokeMethod(
        form_.get(),
        [&] {
            seen << StatusText(*form_) + " | " +
                        QString::fromStdString(test::View(*form_, "MemoDec").Text());
            // Queued now, this runs at the next processing point: after the clearing.
            QMetaObject::invokeMethod(
                form_.get(),
                [&] {
                    seen << QString::fromStdString(test::View(*form_, "MemoDec").Text() + "|" +
                                                   test::View(*form_, "MemoBin").Text());
                    test::View(*form_, "MemoHex").SetText("FF");
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    form_->ConvertFromHex();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], QStringLiteral("Converting from Hex to Dec and Bin... | old"));
    QCOMPARE(seen[1], QStringLiteral("|"));
    QCOMPARE(Q(test::View(*form_, "MemoDec").Text()), QByteArray("255"));
    QCOMPARE(Q(test::View(*form_, "MemoBin").Text()), QByteArray("11111111"));
}

void TstConversion::sourceEmptiedByPendingEventsGivesNoMessage() {
    test::View(*form_, "MemoBin").SetText("101");
    test::View(*form_, "MemoHex").SetText("old");
    // The first processing point comes before the worker's emptiness check, the
    // second after the targets were cleared: empty the source at the second.
    QMetaObject::invokeMethod(
        form_.get(),
        [&] {
            QMetaObject::invokeMethod(
                form_.get(), [&] { test::View(*form_, "MemoBin").Clear(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTest::mouseClick(test::Child<QPushButton>(*form_, "BtnConvFromBin"), Qt::LeftButton);
    QVERIFY(recorded_->errors.empty());
    QCOMPARE(Q(test::View(*form_, "MemoHex").Text()), QByteArray());
    QCOMPARE(Q(test::View(*form_, "MemoDec").Text()), QByteArray());
}

void TstConversion::selectionAfterLineBreaksAndWideCharacters_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("typed"); // as the user typed or pasted it ("\n": Enter)
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("selStart");
    QTest::newRow("hex, third line") << "hex" << QStringLiteral("00\n11\n2Z") << "Z" << 9;
    QTest::newRow("hex, emoji") << "hex" << QStringLiteral("00 \U0001F600 11")
                                << QStringLiteral("\U0001F600") << 3;
    QTest::newRow("hex, after emoji line")
        << "hex" << QStringLiteral("\n\n0 1\n\n  ZZ") << "Z" << 13;
    QTest::newRow("dec, no-break space")
        << "dec" << QStringLiteral("1\n2\u00A03") << QStringLiteral("\u00A0") << 4;
    QTest::newRow("dec, line separator")
        << "dec" << QStringLiteral("12\u202834") << QStringLiteral("\u2028") << 2;
    QTest::newRow("bin, euro sign on line 2")
        << "bin" << QStringLiteral("1010\n\u20AC1") << QStringLiteral("\u20AC") << 6;
}

// Whatever the user typed, the character reported is the one the widget selects.
void TstConversion::selectionAfterLineBreaksAndWideCharacters() {
    QFETCH(QString, kind);
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    QFETCH(int, selStart);
    const Direction d = DirectionOf(*form_, kind);
    d.source->setFocus();
    // Typed through the keyboard where the characters allow it, pasted otherwise.
    if (typed.toLatin1() == typed.toUtf8() && !typed.contains(QChar(0x2028))) {
        for (const QChar c : typed) {
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(d.source, Qt::Key_Return);
            } else {
                QTest::keyClicks(d.source, QString(c));
            }
        }
    } else {
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(d.source, Qt::Key_V, Qt::ControlModifier);
    }
    Trigger(*form_, d, true);
    QCOMPARE(recorded_->errors.size(), std::size_t{1});
    QCOMPARE(ShownSelection(d.source), selected);
    QCOMPARE(d.source->SelStart(), static_cast<std::size_t>(selStart));
    QCOMPARE(d.source->SelLength(), std::size_t{1});
}

// The real message box: titled "Error", of the error kind, one OK button, the message
// on two lines.
void TstConversion::realErrorDialogShowsTheMessage() {
    SetDesktop(nullptr); // the real dialogs for this test; cleanup restores the recording
    test::View(*form_, "MemoDec").SetText("1x");
    QString title;
    QString text;
    int buttons = 0;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModalAppears(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTest::mouseClick(test::Child<QPushButton>(*form_, "BtnConvFromDec"), Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QCOMPARE(text, QStringLiteral("Invalid character in the decimal string.\nOnly the characters "
                                  "'0'..'9', space and enter are accepted."));
    QCOMPARE(StatusText(*form_), QStringLiteral("Finished conversion from Dec to Hex and Bin"));
    QCOMPARE(test::View(*form_, "MemoDec").SelStart(), std::size_t{1});
}

// A failure inside a command ends it there: no closing status text, the report shows
// the description, and the window goes on working.
void TstConversion::failureInACommandGoesToTheReport() {
    auto throwing = std::make_unique<TThrowingDesktop>();
    TThrowingDesktop* dialogs = throwing.get();
    auto recording = SetDesktop(std::move(throwing));
    QTest::mouseClick(test::Child<QPushButton>(*form_, "BtnConvFromHex"), Qt::LeftButton);
    QCOMPARE(dialogs->failures,
             QStringList{QStringLiteral("The error dialog could not be shown.")});
    QCOMPARE(StatusText(*form_), QStringLiteral("Converting from Hex to Dec and Bin..."));
    SetDesktop(std::move(recording));

    test::View(*form_, "MemoHex").SetText("0A");
    QTest::mouseClick(test::Child<QPushButton>(*form_, "BtnConvFromHex"), Qt::LeftButton);
    QCOMPARE(Q(test::View(*form_, "MemoDec").Text()), QByteArray("010"));
    QCOMPARE(StatusText(*form_), QStringLiteral("Finished conversion from Hex to Dec and Bin"));
}

// The application's dispatch catches what any receiver throws and shows it titled
// with the application's title.
void TstConversion::failureOutsideOurHandlersGoesToTheReport() {
    SetDesktop(nullptr);
    TFailingReceiver receiver;
    QString title;
    QString text;
    WhenModalAppears(this, [&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        title = box->windowTitle();
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(text, QStringLiteral("receiver failed"));
    QVERIFY2(title.startsWith(QStringLiteral("Quorvel")), qPrintable(title));
}

void TstConversion::failuresAreDescribed_data() {
    QTest::addColumn<int>("thrown");
    QTest::addColumn<QStringList>("reported");
    const QString unknown = QStringLiteral("An unknown failure occurred.");
    QTest::newRow("a standard exception") << 0 << QStringList{"its own text"};
    QTest::newRow("memory that ran out")
        << 1 << QStringList{"Not enough memory to complete the operation."};
    QTest::newRow("a standard exception without a text") << 2 << QStringList{unknown};
    QTest::newRow("no standard exception") << 3 << QStringList{unknown};
    QTest::newRow("a command abandoned as its window closed") << 4 << QStringList{};
}

// What a command throws reaches the report with its description, and as it was thrown.
void TstConversion::failuresAreDescribed() {
    QFETCH(int, thrown);
    QFETCH(QStringList, reported);
    RunGuarded(form_.get(), [thrown] {
        switch (thrown) {
        case 0:
            throw std::runtime_error("its own text");
        case 1:
            throw std::bad_alloc();
        case 2:
            throw std::runtime_error("");
        case 3:
            throw thrown;
        default:
            throw TCommandAbandoned();
        }
    });
    QCOMPARE(recorded_->failures, reported);
    QCOMPARE(recorded_->failed.size(), static_cast<std::size_t>(reported.size()));
    if (thrown == 3) {
        QVERIFY_THROWS_EXCEPTION(int, std::rethrow_exception(recorded_->failed.front()));
    }
}

// A conversion that runs out of memory says so, and its status does not go on saying
// that it runs.
void TstConversion::outOfMemoryEndsTheStatus() {
    const Direction d = DirectionOf(*form_, QStringLiteral("hex"));
    const QStringList noMemory{QStringLiteral("Not enough memory to complete the operation.")};
    // The allocations from the button's release on, as its click reaches the command,
    // are made to fail in turn, one at a time, up to the first that the command meets:
    // the conversion finishes (the failure fell beside it), or says why it did not, with
    // the source kept. (Qt's own state is not made to survive failures in its event
    // handling, so the turns start after the button's repaint and stop there.)
    auto* status = test::Child<QLabel>(*form_, "StatusPanel");
    bool failedOnce = false;
    for (long failing = 0;; ++failing) {
        d.source->SetText("01 02");
        d.first->SetText("");
        d.second->SetText("");
        status->clear();
        recorded_->failures.clear();
        recorded_->failed.clear();
        bool failed = false;
        bool escaped = false;
        {
            auto failure = test::TFailingAllocation::None();
            const QMetaObject::Connection arm =
                connect(d.button, &QAbstractButton::released, this,
                        [&failure, failing] { failure.FailNumbered(failing); });
            try {
                Trigger(*form_, d, false);
            } catch (const std::bad_alloc&) {
                escaped = true; // in Qt's own handling of the click
            }
            disconnect(arm);
            failed = failure.Failed();
        }
        const QByteArray where = QByteArray("allocation ") + QByteArray::number(failing);
        QVERIFY2(d.source->Text() == "01 02", where.constData());
        QVERIFY2(recorded_->failures.isEmpty() || recorded_->failures == noMemory,
                 where.constData());
        if (d.first->Text() != "001 002" || status->text() != d.closingStatus) {
            QVERIFY2(failed, where.constData());
            if (status->text().isEmpty()) {
                QVERIFY2(d.first->IsEmpty() && d.second->IsEmpty(), where.constData());
            } else {
                failedOnce = true;
                QVERIFY2(!escaped && recorded_->failures == noMemory, where.constData());
                QCOMPARE(status->text(),
                         QStringLiteral("Conversion from Hex to Dec and Bin did not finish"));
            }
            // Usable: the same conversion goes through now.
            Trigger(*form_, d, false);
            QCOMPARE(d.first->Text(), std::string("001 002"));
            QCOMPARE(StatusText(*form_), d.closingStatus);
        }
        if (failedOnce || !failed) {
            break;
        }
    }
    QVERIFY(failedOnce);
}

// A key whose edit runs out of memory inside the view: the message is shown, the view
// keeps its text and goes on working.
void TstConversion::outOfMemoryInAViewIsShown() {
    const Direction d = DirectionOf(*form_, QStringLiteral("hex"));
    const QStringList noMemory{QStringLiteral("Not enough memory to complete the operation.")};
    // Every allocation of the key is made to fail in turn, one at a time.
    bool shownOnce = false;
    for (long failing = 0;; ++failing) {
        d.source->SetText("01 02");
        d.source->SetFocus();
        d.source->SetSelStart(5);
        recorded_->failures.clear();
        recorded_->failed.clear();
        bool failed = false;
        bool escaped = false;
        {
            const auto failure = test::TFailingAllocation::Numbered(failing);
            try {
                QTest::keyClick(d.source, Qt::Key_Return);
            } catch (const std::bad_alloc&) {
                escaped = true; // in Qt's own handling of the key, before the view's
            }
            failed = failure.Failed();
        }
        const QByteArray where = QByteArray("allocation ") + QByteArray::number(failing);
        QVERIFY2(recorded_->failures.isEmpty() || recorded_->failures == noMemory,
                 where.constData());
        if (d.source->Text() != "01 02\r\n") {
            QVERIFY2(failed && d.source->Text() == "01 02", where.constData());
            if (!escaped) {
                shownOnce = true;
                QVERIFY2(recorded_->failures == noMemory, where.constData());
            }
            QTest::keyClick(d.source, Qt::Key_Return);
            QCOMPARE(d.source->Text(), std::string("01 02\r\n"));
        }
        if (!failed) {
            break; // the key made fewer allocations
        }
    }
    QVERIFY(shownOnce);
}

int main(int argc, char** argv) {
    quorvel::TApplication app(argc, argv);
    TstConversion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_conversion.moc"
