// The About window: the program's name and version, the terms of use, an invitation
// to send comments and the contact address as a mail link. It fades in from fully
// transparent when shown and is run modally from the main window's "About" item.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace quorvel {

// Where comments go: shown in the About window and used in its mail link.
inline constexpr char kContactEmailAddress[] = "feedback@quorvel.org";

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // The window is a child of `owner` (the main window): it is centred over it when
    // shown and destroyed with it.
    explicit TAboutForm(QWidget* owner = nullptr);
    ~TAboutForm() override;

    // Controls, in the order the form creates them.
    QFrame* PnlMain = nullptr;
    QFrame* PanelAboutInfo = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* LblEmail = nullptr;
    QPushButton* BtnClose = nullptr;
    QTimer* TimerFade = nullptr;

    // Event handlers.
    void LblEmailClick(QObject* sender);
    void BtnCloseClick(QObject* sender);
    void TimerFadeTimer(QObject* sender);

    // Shows the window modally and returns when it is closed.
    int ShowModal();

    // The window's opacity, from 0 (transparent) to 255 (opaque).
    int AlphaBlendValue() const { return alphaBlendValue_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetAlphaBlendValue(int value);

    int alphaBlendValue_ = 0;
};

} // namespace quorvel
