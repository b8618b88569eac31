// The desktop services the program uses, behind one seam that tests replace once: the
// window system's modal dialogs, the report of unhandled failures, the URL opener, the
// X11 selection and drag and drop. Nothing else in the program reaches these services.
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <exception>
#include <memory>

class QDrag;
class QFileDialog;
class QUrl;
class QWidget;

namespace quorvel {

class TDesktop {
public:
    virtual ~TDesktop() = default;

    // The error dialog: a modal message box of the error kind titled "Error" with the
    // single button OK. A "\r" in `message` is a line break.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;

    // The report of a failure that no command caught: a message box of the error
    // kind titled with the application's title, showing the failure's description
    // (FailureDescription in common/Failures.h).
    virtual void ShowUnhandledFailure(QWidget* parent, std::exception_ptr failure) = 0;

    // Shows the file-open dialog modally; true when the user picked a file.
    virtual bool ExecuteOpenDialog(QFileDialog& dialog) = 0;

    // Shows the file-save dialog modally (which asks before a file is overwritten);
    // true when the user named a file.
    virtual bool ExecuteSaveDialog(QFileDialog& dialog) = 0;

    // Hands a URL (a mailto: link) to the desktop; failures are not reported.
    virtual void OpenUrl(const QUrl& url) = 0;

    // Whether the desktop has an X11 selection, the text that a middle click pastes.
    virtual bool HasX11Selection() = 0;

    // Offers `text` as the X11 selection.
    virtual void OfferX11Selection(const QString& text) = 0;

    // Runs `drag` until it is dropped or given up, as QDrag::exec does: `actions` are
    // those it offers, `defaultAction` the one a plain drop takes. Gives the action of
    // the drop, Qt::IgnoreAction when nothing took it.
    virtual Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                                       Qt::DropAction defaultAction) = 0;

    // The size in bytes above which the import shows a file from disk instead of reading
    // it whole: half of the memory the system has, at least 4 GiB (the engine's
    // FromDiskBound(SystemMemory()), which this folder cannot reach; a window test holds
    // the two equal). The real one for every desktop that does not choose another.
    virtual std::uint64_t FromDiskAbove();
};

// The services in use: the real ones unless a test installed others.
TDesktop& Desktop();

// Installs `desktop` (nullptr restores the real ones) and returns the previous ones.
std::unique_ptr<TDesktop> SetDesktop(std::unique_ptr<TDesktop> desktop);

// The real message boxes, file dialogs, URL opener, X11 selection and drag.
class TRealDesktop : public TDesktop {
public:
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowUnhandledFailure(QWidget* parent, std::exception_ptr failure) override;
    bool ExecuteOpenDialog(QFileDialog& dialog) override;
    bool ExecuteSaveDialog(QFileDialog& dialog) override;
    void OpenUrl(const QUrl& url) override;
    bool HasX11Selection() override;
    void OfferX11Selection(const QString& text) override;
    Qt::DropAction ExecuteDrag(QDrag& drag, Qt::DropActions actions,
                               Qt::DropAction defaultAction) override;
};

} // namespace quorvel
