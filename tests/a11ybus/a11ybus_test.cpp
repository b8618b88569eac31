// Quorvel on a real accessibility bus, heard by a client that talks AT-SPI over D-Bus as
// a screen reader does. Run inside a private session bus (dbus-run-session) on an X
// display, it starts the accessibility bus and the program, then checks that
//  - each new status text reaches the client as the showing of the status bar's
//    notification, named by the text, which never takes the focus;
//  - menu items give their shortcuts as Orca reads them, and the focused view gives
//    the caret field's text as its description, which Orca's Where Am I reads;
//  - large requests leave the program on the bus: with many megabytes of text in a
//    view, GetText(0, -1) and GetTextAtOffset give bounded replies, and a simple call
//    after each still answers;
//  - while a conversion of that text runs, the source is neither editable nor enabled
//    and refuses DeleteText, and the conversion converts the text as it was;
//  - Exit, pressed through AT-SPI, ends the program normally.
// Exit status: 0 passed, 1 failed, 77 skipped (no accessibility bus could be started).
//
// Usage: a11ybus_test QUORVEL AT_SPI_BUS_LAUNCHER [TEXT_MIB]
// TEXT_MIB is the text put into the Hex view, 48 MiB by default: the hex dump that the
// import makes of a file of 16 MiB.
#include "AtSpi.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <utility>

using namespace quorvel::atspi;

namespace {

// What one reply of a view's text carries at most, in characters.
constexpr int kMaxReplyText = 1 << 20;
// AtspiTextBoundaryType.
constexpr unsigned kSentenceStart = 3;
// How long anything may take, however loaded the machine.
constexpr int kWaitMs = 30000;

struct TSkip {
    QString why;
};

void Say(const QString& line) {
    std::printf("a11ybus: %s\n", qPrintable(line));
    std::fflush(stdout);
}

void Check(bool ok, const QString& what) {
    if (!ok) {
        throw TBusFailure(what);
    }
}

// Lets events in until `done` holds; false when `timeoutMs` ran out first.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Hex dump text of random bytes, "4D 5A 00 FF", `chars` characters long.
QString HexDump(int chars) {
    static const char digits[] = "0123456789ABCDEF";
    std::mt19937 random(20240611);
    QString text(chars, QLatin1Char(' '));
    for (int i = 0; i + 1 < chars; i += 3) {
        const auto byte = static_cast<unsigned>(random() & 0xFFU);
        text[i] = QLatin1Char(digits[byte >> 4]);
        text[i + 1] = QLatin1Char(digits[byte & 0xFU]);
    }
    return text;
}

class TBusTest {
public:
    TBusTest(QString program, QString launcher, int textMiB)
        : program_(std::move(program)), launcher_(std::move(launcher)), textMiB_(textMiB) {}
    ~TBusTest() { Stop(); }

    void Run() {
        StartBus();
        StartProgram();
        StatusTextIsHeard();
        ShortcutsAndCaretAreTold();
        LargeRequestsKeepTheProgramOnTheBus();
        NoEditWhileAConversionRuns();
        ExitThroughTheBus();
    }

    void Stop() {
        for (QProcess* process : {&app_, &launcherProcess_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
        }
    }

private:
    void StartBus() {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            throw TSkip{QStringLiteral("no session bus (run under dbus-run-session)")};
        }
        const QString busName = QStringLiteral("org.a11y.Bus");
        launcherProcess_.setProcessChannelMode(QProcess::ForwardedChannels);
        launcherProcess_.start(launcher_, {QStringLiteral("--launch-immediately")});
        if (!launcherProcess_.waitForStarted(kWaitMs)) {
            throw TSkip{launcher_ + QStringLiteral(" does not start: ") +
                        launcherProcess_.errorString()};
        }
        if (!WaitFor([&] {
                return session.interface()->isServiceRegistered(busName).value() ||
                       launcherProcess_.state() == QProcess::NotRunning;
            }) ||
            launcherProcess_.state() == QProcess::NotRunning) {
            throw TSkip{QStringLiteral("the accessibility bus launcher did not come up")};
        }
        const QDBusMessage reply =
            session.call(QDBusMessage::createMethodCall(busName, QStringLiteral("/org/a11y/bus"),
                                                        busName, QStringLiteral("GetAddress")),
                         QDBus::Block, kWaitMs);
        const QString address =
            reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
        if (address.isEmpty()) {
            throw TSkip{QStringLiteral("no address of the accessibility bus: ") +
                        reply.errorMessage()};
        }
        client_ = std::make_unique<TClient>(address);
        if (!client_->IsConnected()) {
            throw TSkip{QStringLiteral("cannot connect to the accessibility bus at ") + address};
        }
        try {
            client_->Applications(); // starts the registry
        } catch (const TBusFailure& failure) {
            throw TSkip{QStringLiteral("the AT-SPI registry does not answer: ") +
                        QString::fromStdString(failure.what())};
        }
        Say(QStringLiteral("accessibility bus at ") + address);

        // As a screen reader does, before any application appears.
        client_->handler = [this](const TEvent& event) { OnEvent(event); };
        client_->Listen(QStringLiteral("object:state-changed:showing"),
                        QStringLiteral("StateChanged"));
        client_->Listen(QStringLiteral("object:state-changed:focused"),
                        QStringLiteral("StateChanged"));
        client_->Listen(QStringLiteral("object:text-changed"), QStringLiteral("TextChanged"));
    }

    void StartProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        app_.setProcessEnvironment(env);
        app_.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        app_.start(program_, {});
        Check(app_.waitForStarted(kWaitMs), program_ + QStringLiteral(" does not start"));

        // Registered once the registry lists it and its window is in its tree.
        Check(WaitFor([&] {
                  Check(app_.state() == QProcess::Running,
                        QStringLiteral("the program ended at start-up"));
                  for (const TRef& application : client_->Applications()) {
                      if (client_->Name(application) == QStringLiteral("Quorvel")) {
                          root_ = application;
                          notice_ = client_->Find(root_, QStringLiteral("notification"),
                                                  QStringLiteral("Ready for input"));
                          return !notice_.path.path().isEmpty();
                      }
                  }
                  return false;
              }),
              QStringLiteral("the program did not show its window on the bus"));
        hex_ = Require(QStringLiteral("text"), QStringLiteral("Hex"));
        dec_ = Require(QStringLiteral("text"), QStringLiteral("Dec"));
        Say(QStringLiteral("program on the bus as %1 after %2 ms")
                .arg(root_.service)
                .arg(clock.elapsed()));
    }

    TRef Require(const QString& role, const QString& name) {
        const TRef found = client_->Find(root_, role, name);
        Check(!found.path.path().isEmpty(), QStringLiteral("no %1 named \"%2\"").arg(role, name));
        return found;
    }

    void OnEvent(const TEvent& event) {
        if (event.member == QStringLiteral("StateChanged") &&
            event.detail == QStringLiteral("showing") && event.detail1 == 1 &&
            event.source == notice_) {
            // What a reader speaks: the notification's name when it is shown.
            shown_ << client_->Name(notice_);
        } else if (event.member == QStringLiteral("StateChanged") &&
                   event.detail == QStringLiteral("focused") && event.detail1 == 1) {
            ++focusEvents_;
            noticeFocused_ += event.source == notice_ ? 1 : 0;
        } else if (event.member == QStringLiteral("TextChanged")) {
            ++textEvents_;
            maxEventText_ = std::max(maxEventText_, event.data.toString().size());
            maxEventLength_ = std::max(maxEventLength_, event.detail2);
        }
    }

    void StatusTextIsHeard() {
        const TRef statusBar = client_->Parent(notice_);
        Check(client_->RoleName(statusBar) == QStringLiteral("status bar"),
              QStringLiteral("the notification is not in the status bar"));
        Check(!client_->Find(statusBar, QStringLiteral("label"), QStringLiteral("Ready for input"))
                   .path.path()
                   .isEmpty(),
              QStringLiteral("the status panel does not read as its text"));
        Check(client_->HasState(notice_, kShowing) && !client_->HasState(notice_, kFocusable),
              QStringLiteral("the notification is not showing, or takes the focus"));
        // Nothing to convert in the Dec view: the error dialog holds the command between
        // its two texts, so that each is read while it stands, with the focus in the
        // dialog.
        const QString decTexts[] = {QStringLiteral("Converting from Dec to Hex and Bin..."),
                                    QStringLiteral("Finished conversion from Dec to Hex and Bin")};
        shown_.clear();
        client_->DoAction(
            Require(QStringLiteral("push button"), QStringLiteral("Convert from Dec")),
            QStringLiteral("Press"));
        TRef ok;
        Check(WaitFor([&] {
                  ok = client_->Find(root_, QStringLiteral("push button"), QStringLiteral("OK"));
                  return !shown_.isEmpty() && !ok.path.path().isEmpty();
              }),
              QStringLiteral("no showing of the notification, or no error dialog"));
        Check(shown_ == QStringList{decTexts[0]},
              QStringLiteral("heard while the dialog is open: ") + shown_.join(" | "));
        Check(client_->HasState(ok, kFocused), QStringLiteral("the dialog lost the focus"));
        client_->DoAction(ok, QStringLiteral("Press"));
        Check(WaitFor([&] { return shown_.size() == 2; }),
              QStringLiteral("no showing after the dialog"));
        Check(shown_ == QStringList{decTexts[0], decTexts[1]},
              QStringLiteral("heard: ") + shown_.join(" | "));
        Say(QStringLiteral("heard around the error dialog: ") + shown_.join(QStringLiteral(" | ")));

        // A conversion that runs through: both showings arrive; a name read after the
        // command has ended is the closing text already.
        const QString finished = QStringLiteral("Finished conversion from Hex to Dec and Bin");
        shown_.clear();
        client_->InsertText(hex_, 0, QStringLiteral("4D 5A"));
        client_->DoAction(
            Require(QStringLiteral("push button"), QStringLiteral("Convert from Hex")),
            QStringLiteral("Press"));
        Check(WaitFor([&] { return shown_.size() == 2; }),
              QStringLiteral("expected two showings of the notification; heard: ") +
                  shown_.join(QStringLiteral(" | ")));
        Say(QStringLiteral("heard for Convert from Hex: ") + shown_.join(QStringLiteral(" | ")));
        Check(shown_.last() == finished, QStringLiteral("the last text heard is not the last set"));
        Check(client_->GetText(dec_, 0, -1) == QStringLiteral("077 090"),
              QStringLiteral("the conversion did not run"));
        Check(
            client_->Name(notice_) == finished &&
                !client_->Find(statusBar, QStringLiteral("label"), finished).path.path().isEmpty(),
            QStringLiteral("the notification or the panel lost the status text"));
        Check(!client_->HasState(notice_, kFocused) && noticeFocused_ == 0,
              QStringLiteral("the notification took the focus"));
        Say(QStringLiteral("focus told %1 times, never to the notification").arg(focusEvents_));
    }

    // Orca speaks a menu item's shortcut from the third field of its first key binding,
    // "mnemonic;path;accelerator" in GTK's key names, and reads a text's description
    // when asked where the caret is.
    void ShortcutsAndCaretAreTold() {
        const std::pair<QString, QString> items[] = {
            {QStringLiteral("Go to offset..."), QStringLiteral("g;<Alt>e:g;<Control>g")},
            {QStringLiteral("Find next"), QStringLiteral("n;<Alt>e:n;F3")},
            {QStringLiteral("Find previous"), QStringLiteral("p;<Alt>e:p;<Shift>F3")},
            {QStringLiteral("Bytes..."), QStringLiteral("b;<Alt>f:e:b;<Shift><Control>e")},
            {QStringLiteral("Exit"), QStringLiteral("x;<Alt>f:x;")},
            {QStringLiteral("Edit"), QStringLiteral("<Alt>e;<Alt>e;")},
        };
        QStringList told;
        for (const auto& [name, binding] : items) {
            const QString got = client_->KeyBinding(Require(QStringLiteral("menu item"), name), 0);
            Check(got == binding, QStringLiteral("the key binding of %1 is \"%2\", not \"%3\"")
                                      .arg(name, got, binding));
            told << name + QStringLiteral(": ") + got;
        }
        Say(QStringLiteral("key bindings of menu items: ") + told.join(QStringLiteral(", ")));

        const TRef statusBar = client_->Parent(notice_);
        const QString where = client_->Description(hex_);
        Check(where.startsWith(QStringLiteral("Offset")) &&
                  !client_->Find(statusBar, QStringLiteral("label"), where).path.path().isEmpty(),
              QStringLiteral("the Hex view's description is not the caret field: ") + where);
        Say(QStringLiteral("the Hex view's description: ") + where);
    }

    // A simple call that must still be answered: the program is still on the bus.
    void StillAnswers(const QString& after) {
        QElapsedTimer clock;
        clock.start();
        Check(client_->Name(hex_) == QStringLiteral("Hex"),
              QStringLiteral("no answer after ") + after);
        Say(QStringLiteral("  still answers after %1 (%2 ms)").arg(after).arg(clock.elapsed()));
    }

    void LargeRequestsKeepTheProgramOnTheBus() {
        client_->DeleteText(hex_, 0, client_->CharacterCount(hex_));
        const int total = textMiB_ * (1 << 20);
        const QString text = HexDump(total);
        QElapsedTimer clock;
        clock.start();
        textEvents_ = 0;
        for (int at = 0; at < total; at += kMaxReplyText) {
            client_->InsertText(hex_, at, text.mid(at, kMaxReplyText));
        }
        Check(client_->CharacterCount(hex_) == total,
              QStringLiteral("the view holds %1 characters, not %2")
                  .arg(client_->CharacterCount(hex_))
                  .arg(total));
        WaitFor([&] { return textEvents_ >= textMiB_; }, 5000);
        Say(QStringLiteral("inserted %1 MiB of text in %2 ms, in pieces of 1 MiB; %3 text "
                           "events, the longest carrying %4 characters and telling a length "
                           "of %5")
                .arg(textMiB_)
                .arg(clock.elapsed())
                .arg(textEvents_)
                .arg(maxEventText_)
                .arg(maxEventLength_));

        for (int round = 1; round <= 2; ++round) {
            clock.restart();
            const QString all = client_->GetText(hex_, 0, -1);
            Say(QStringLiteral("GetText(0, -1): %1 characters in %2 ms")
                    .arg(all.size())
                    .arg(clock.elapsed()));
            StillAnswers(QStringLiteral("GetText(0, -1)"));
            Check(all.size() <= kMaxReplyText && !all.isEmpty() && text.startsWith(all),
                  QStringLiteral("GetText(0, -1) gave more than a bounded reply, or wrong text"));
            if (round == 2) {
                break;
            }
            int start = -1;
            int end = -1;
            clock.restart();
            const QString sentence =
                client_->GetTextAtOffset(hex_, 0, kSentenceStart, &start, &end);
            Say(QStringLiteral("GetTextAtOffset(0, SENTENCE_START): [%1, %2), %3 characters "
                               "in %4 ms")
                    .arg(start)
                    .arg(end)
                    .arg(sentence.size())
                    .arg(clock.elapsed()));
            StillAnswers(QStringLiteral("GetTextAtOffset"));
            Check(start == 0 && end == sentence.size() && sentence.size() <= kMaxReplyText &&
                      text.startsWith(sentence),
                  QStringLiteral("GetTextAtOffset gave an unbounded or wrong reply"));
        }
        Check(client_->Applications().contains(root_) && app_.state() == QProcess::Running,
              QStringLiteral("the program left the bus"));
    }

    // Converts the Hex view's text, then presses Convert from Bin and, once the Bin view
    // (nine characters a value, made as they are read: the slowest source to walk) has
    // gone disabled, asks it to delete all but its first 10 characters. The delete is
    // known to have come while the conversion ran when the view still reads as disabled
    // right after it (the program answers a client's calls in order). Tried a few
    // times: a conversion that ends before it handles events cannot be asked anything
    // while it runs.
    void NoEditWhileAConversionRuns() {
        const int hexLength = client_->CharacterCount(hex_);
        Convert(QStringLiteral("Hex"));
        const TRef bin = Require(QStringLiteral("text"), QStringLiteral("Bin"));
        const int total = client_->CharacterCount(bin);
        bool during = false;
        for (int round = 1; round <= 5 && !during; ++round) {
            bool disabled = false;
            Convert(QStringLiteral("Bin"), [&] {
                disabled = disabled || !client_->HasState(bin, kEnabled);
                if (disabled && !during) {
                    Check(!client_->HasState(bin, kEditable),
                          QStringLiteral("the Bin view reads as editable while it converts"));
                    client_->DeleteText(bin, 10, total);
                    during = !client_->HasState(bin, kEnabled);
                    return true;
                }
                return false;
            });
            Check(client_->CharacterCount(bin) == total,
                  QStringLiteral("the Bin view holds %1 characters after a delete during its "
                                 "conversion, not %2")
                      .arg(client_->CharacterCount(bin))
                      .arg(total));
            Check(client_->HasState(bin, kEditable) && client_->HasState(bin, kEnabled),
                  QStringLiteral("the Bin view is not editable again after the conversion"));
            Check(client_->CharacterCount(hex_) == hexLength,
                  QStringLiteral("Hex holds %1 characters, not the %2 of the whole source")
                      .arg(client_->CharacterCount(hex_))
                      .arg(hexLength));
        }
        Say(during ? QStringLiteral("DeleteText during a conversion changed nothing")
                   : QStringLiteral("the conversion never handled events while it ran: no "
                                    "delete could come during it"));
    }

    // Presses Convert from `base` and waits for its closing status; `meanwhile` is
    // called while it is awaited until it returns true.
    void Convert(const QString& base, const std::function<bool()>& meanwhile = {}) {
        const QString finished = QStringLiteral("Finished conversion from %1 to").arg(base);
        shown_.clear();
        client_->DoAction(
            Require(QStringLiteral("push button"), QStringLiteral("Convert from ") + base),
            QStringLiteral("Press"));
        bool done = !meanwhile;
        Check(WaitFor([&] {
                  done = done || meanwhile();
                  return std::any_of(shown_.begin(), shown_.end(),
                                     [&](const QString& t) { return t.startsWith(finished); });
              }),
              QStringLiteral("the conversion did not finish; heard: ") +
                  shown_.join(QStringLiteral(" | ")));
    }

    void ExitThroughTheBus() {
        client_->DoAction(Require(QStringLiteral("push button"), QStringLiteral("Exit")),
                          QStringLiteral("Press"));
        Check(app_.waitForFinished(kWaitMs), QStringLiteral("Exit did not end the program"));
        Check(app_.exitStatus() == QProcess::NormalExit && app_.exitCode() == 0,
              QStringLiteral("the program ended with status %1").arg(app_.exitCode()));
        Say(QStringLiteral("Exit pressed through the bus ended the program normally"));
    }

    QString program_;
    QString launcher_;
    int textMiB_;
    QProcess launcherProcess_;
    QProcess app_;
    std::unique_ptr<TClient> client_;
    TRef root_;
    TRef notice_;
    TRef hex_;
    TRef dec_;
    QStringList shown_;
    int focusEvents_ = 0;
    int noticeFocused_ = 0;
    int textEvents_ = 0;
    qsizetype maxEventText_ = 0; // characters in the data of a text event
    int maxEventLength_ = 0;     // the length that a text event tells
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: a11ybus_test QUORVEL AT_SPI_BUS_LAUNCHER [TEXT_MIB]\n");
        return 2;
    }
    const int textMiB = args.size() > 3 ? args.at(3).toInt() : 48;
    TBusTest test(args.at(1), args.at(2), std::max(textMiB, 2));
    try {
        test.Run();
    } catch (const TSkip& skip) {
        Say(QStringLiteral("SKIP: ") + skip.why);
        return 77;
    } catch (const std::exception& failure) {
        Say(QStringLiteral("FAIL: ") + QString::fromStdString(failure.what()));
        return 1;
    }
    Say(QStringLiteral("PASS"));
    return 0;
}
