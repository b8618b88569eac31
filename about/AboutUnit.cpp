#include "about/AboutUnit.h"

#include "common/ButtonKeys.h"
#include "common/Desktop.h"
#include "common/Failures.h"
#include "common/QuietCall.h"
#include "common/Version.h"
#include "common/WindowFont.h"
#include "resources/ProgramIcon.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace quorvel {

namespace {

constexpr int kClientWidth = 271;
constexpr int kClientHeight = 164;
constexpr int kLabelHeight = 13;
constexpr int kCommentsWidth = 235;
constexpr int kOpaque = 255;
constexpr int kFadeStep = 5;
constexpr int kFadeIntervalMs = 1;

QLabel* CreateLabel(QWidget* parent, const QString& name, const QString& caption, int left,
                    int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(left, top, label->sizeHint().width(), kLabelHeight);
    return label;
}

} // namespace

TAboutForm::TAboutForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(tr("About"));
    setWindowIcon(ProgramIcon());
    setFont(WindowFont());
    // Fixed client size; no position is set, so showing it centres it over its owner
    // on the owner's screen.
    setFixedSize(kClientWidth, kClientHeight);
    setSizeGripEnabled(false);
    // Created fully transparent; TimerFade brings it to opaque.
    setWindowOpacity(0.0);

    PnlMain = new QFrame(this);
    PnlMain->setObjectName(QStringLiteral("PnlMain"));
    PnlMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PnlMain->setLineWidth(1);
    PnlMain->setGeometry(0, 0, kClientWidth, kClientHeight);

    // A sunken box of one-pixel lines is drawn as a lowered outer and a raised inner bevel.
    PanelAboutInfo = new QFrame(PnlMain);
    PanelAboutInfo->setObjectName(QStringLiteral("PanelAboutInfo"));
    PanelAboutInfo->setFrameStyle(QFrame::Box | QFrame::Sunken);
    PanelAboutInfo->setLineWidth(1);
    PanelAboutInfo->setMidLineWidth(0);
    PanelAboutInfo->setGeometry(8, 8, 257, 113);

    ProductName = CreateLabel(PanelAboutInfo, QStringLiteral("ProductName"), tr("Quorvel"), 8, 8);
    Version = CreateLabel(PanelAboutInfo, QStringLiteral("Version"),
                          tr("Version %1").arg(QLatin1String(kVersion)), 8, 24);
    Copyright = CreateLabel(PanelAboutInfo, QStringLiteral("Copyright"),
                            tr("Free to use, as is, without any warranty."), 8, 64);
    Comments = CreateLabel(PanelAboutInfo, QStringLiteral("Comments"),
                           tr("Any comments and / or suggestions are welcome."), 8, 80);
    Comments->setWordWrap(true);
    // The design has room for one line of comments. Where the font stands in with wider
    // glyphs and the text wraps, the label grows to show every line, and it and the
    // notice above move up into the free space under the version, clear of the address.
    const int commentsHeight = std::max(kLabelHeight, Comments->heightForWidth(kCommentsWidth));
    const int lift = commentsHeight - kLabelHeight;
    Copyright->move(Copyright->x(), Copyright->y() - lift);
    Comments->setGeometry(Comments->x(), Comments->y() - lift, kCommentsWidth, commentsHeight);

    // The address spans the panel's inner width along its bottom edge.
    LblEmail = CreateLabel(PanelAboutInfo, QStringLiteral("LblEmail"),
                           QString::fromLatin1(kContactEmailAddress), 0, 0);
    const QRect inner = PanelAboutInfo->contentsRect();
    LblEmail->setGeometry(inner.left(), inner.bottom() + 1 - kLabelHeight, inner.width(),
                          kLabelHeight);
    LblEmail->setAlignment(Qt::AlignCenter);
    LblEmail->setCursor(Qt::PointingHandCursor);
    LblEmail->setAccessibleDescription(tr("Sends an e-mail to this address"));
    // Blue, unless the window is dark, where blue can hardly be read: there the
    // palette's colour for links.
    QPalette emailPalette = LblEmail->palette();
    const bool darkWindow = emailPalette.color(QPalette::Window).lightness() < 128;
    emailPalette.setColor(QPalette::WindowText,
                          darkWindow ? emailPalette.color(QPalette::Link) : QColor(0, 0, 255));
    LblEmail->setPalette(emailPalette);
    LblEmail->installEventFilter(this);

    // The only control that takes the focus, so Enter and Space click it. Neither
    // default nor auto-default: Escape and the close box close the window too.
    BtnClose = new QPushButton(tr("OK"), PnlMain);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAccessibleName(tr("OK"));
    BtnClose->setGeometry(100, 135, 81, 22);
    BtnClose->setAutoDefault(false);
    BtnClose->setDefault(false);
    ClickOnEnter(BtnClose);
    BtnClose->setFocus(Qt::OtherFocusReason);
    connect(BtnClose, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [&] { BtnCloseClick(BtnClose); }); });

    // Runs from creation: the fade starts with the first tick of the modal loop.
    TimerFade = new QTimer(this);
    TimerFade->setObjectName(QStringLiteral("TimerFade"));
    TimerFade->setInterval(kFadeIntervalMs);
    connect(TimerFade, &QTimer::timeout, this,
            [this] { RunGuarded(this, [&] { TimerFadeTimer(TimerFade); }); });
    TimerFade->start();
}

TAboutForm::~TAboutForm() = default;

int TAboutForm::ShowModal() {
    return exec();
}

void TAboutForm::SetAlphaBlendValue(int value) {
    alphaBlendValue_ = value;
    // Where the window system cannot make a window translucent, Qt says so on the
    // console at every step; the window then simply shows opaque.
    RunWithoutMessages({"This plugin does not support setting window opacity"},
                       [&] { setWindowOpacity(value / static_cast<double>(kOpaque)); });
    // A new opacity is sent to the window system with the next repaint; without one,
    // X11 would hold it back until the next input event and the fade would stall.
    update();
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    // A click is a left-button release over the label; the release goes to the label
    // that took the press.
    if (watched == LblEmail && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            LblEmail->rect().contains(mouse->position().toPoint())) {
            RunGuarded(this, [&] { LblEmailClick(LblEmail); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::LblEmailClick(QObject* /*sender*/) {
    // The desktop opens the mail program; a failure there is not reported, on the
    // console neither (the first message is the desktop's without a mail program,
    // the second that of a platform without a desktop).
    RunWithoutMessages({"Unable to detect a launcher for",
                        "This plugin does not support QPlatformServices::openUrl()"},
                       [] {
                           Desktop().OpenUrl(QUrl(QStringLiteral("mailto:") +
                                                  QString::fromLatin1(kContactEmailAddress)));
                       });
}

void TAboutForm::BtnCloseClick(QObject* /*sender*/) {
    // Ends the modal showing with the cancel result and hides the window.
    close();
}

// One step of the fade-in: 5 more on every tick up to opaque, where the timer stops.
void TAboutForm::TimerFadeTimer(QObject* /*sender*/) {
    int value = AlphaBlendValue() + kFadeStep;
    if (value > kOpaque) {
        value = kOpaque;
    }
    SetAlphaBlendValue(value);
    if (value >= kOpaque) {
        TimerFade->stop();
    }
}

} // namespace quorvel
