#include "main/MainUnit.h"

#include "BusyCursor.h"
#include "common/ButtonKeys.h"
#include "common/Desktop.h"
#include "common/Failures.h"
#include "common/WindowFont.h"
#include "engine/BaseInfo.h"
#include "engine/BigBuffer.h"
#include "engine/PieceConversion.h"
#include "main/BaseTexts.h"
#include "main/CaretStatus.h"
#include "main/Exporter.h"
#include "main/FileIcons.h"
#include "main/FileWatch.h"
#include "main/MainLayout.h"
#include "main/MenuItemAccessible.h"
#include "main/StatusNotice.h"
#include "main/TaskProgress.h"
#include "main/ViewContextMenu.h"
#include "main/ViewLink.h"
#include "main/ViewText.h"
#include "main/ViewZoom.h"
#include "resources/ProgramIcon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <new>

namespace quorvel {

namespace {

// The status bar's height and its panel's width (at least).
constexpr int kStatusBarHeight = 20;
constexpr int kStatusPanelWidth = 300;

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(tr("Quorvel"));
    setFont(WindowFont());
    setWindowIcon(ProgramIcon());
    CreateControls();
    // Screen readers hear the shortcuts of the menus' items.
    InstallMenuItemAccessibility();
    CreateMenus();
    CreatePopupMenu();
    CreateZoom();

    // The window may be made as small as the user likes: the status panel's fixed width
    // and the strips' heights must not set a minimum size, so that the layout sees
    // every panel size (the controls that no longer fit are clipped).
    setMinimumSize(1, 1);
    // The designed size: what the panels' layouts ask for, and the bars above and below.
    const QSize panels = centralWidget()->sizeHint();
    resize(panels.width(), panels.height() + kStatusBarHeight + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // move() places the frame, so the frame is what is centred. Its margins are
        // known once the native window exists, where the platform knows them before
        // the window is first shown.
        create();
        const QMargins frame =
            windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
        QRect centred = geometry().marginsAdded(frame);
        centred.moveCenter(screen->availableGeometry().center());
        move(centred.topLeft());
    }
    // The views start empty.
    ClearViews();
}

TMainForm::~TMainForm() {
    // The Values panel's dock hides as the window's widgets go, after this class has
    // gone: nothing of it may hear that.
    if (MenuViewValues != nullptr) {
        MenuViewValues->disconnect(this);
    }
}

QPushButton* TMainForm::CreateButton(QWidget* parent, const QString& name, const QString& caption,
                                     std::function<void()> command) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    button->setAutoDefault(false);
    button->setDefault(false);
    ClickOnEnter(button);
    connect(button, &QPushButton::clicked, this,
            [this, command = std::move(command)] { RunGuarded(this, command); });
    return button;
}

TByteEdit* TMainForm::CreateMemo(const QString& name, const QString& accessibleName) {
    auto* memo = new TByteEdit(PnlMain);
    memo->setObjectName(name);
    memo->setAccessibleName(accessibleName);
    memo->setFrameStyle(QFrame::Box | QFrame::Plain);
    memo->setLineWidth(1);
    return memo;
}

void TMainForm::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(client);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(true);
    StatusBar->setFixedHeight(kStatusBarHeight);
    StatusPanel = new QLabel(tr("Ready for input"), StatusBar);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setFixedWidth(kStatusPanelWidth);
    StatusBar->addWidget(StatusPanel);
    // What screen readers hear of each new status text, wherever the focus is.
    StatusNotice = new TStatusNotice(StatusPanel->text(), StatusBar);
    setStatusBar(StatusBar);

    PnlBottom = new QFrame(client);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFrameShape(QFrame::NoFrame);
    PnlBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    PnlMain = new QFrame(client);
    PnlMain->setObjectName(QStringLiteral("PnlMain"));
    PnlMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PnlMain->setLineWidth(1);
    layout->addWidget(PnlMain, 1);
    layout->addWidget(PnlBottom, 0);

    LblHex = new QLabel(tr("Hex"), PnlMain);
    LblHex->setObjectName(QStringLiteral("LblHex"));
    LblDec = new QLabel(tr("Dec"), PnlMain);
    LblDec->setObjectName(QStringLiteral("LblDec"));
    LblBin = new QLabel(tr("Bin"), PnlMain);
    LblBin->setObjectName(QStringLiteral("LblBin"));

    BtnExit = CreateButton(PnlBottom, QStringLiteral("BtnExit"), tr("E&xit"), [this] { close(); });
    BtnClear = CreateButton(PnlBottom, QStringLiteral("BtnClear"), tr("&Clear all"),
                            [this] { BtnClearClick(); });

    BtnConvFromHex = CreateButton(PnlMain, QStringLiteral("BtnConvFromHex"),
                                  tr("Convert from &Hex"), [this] { ConvertFromHex(); });
    BtnConvFromDec = CreateButton(PnlMain, QStringLiteral("BtnConvFromDec"),
                                  tr("Convert from &Dec"), [this] { ConvertFromDec(); });
    BtnConvFromBin = CreateButton(PnlMain, QStringLiteral("BtnConvFromBin"),
                                  tr("Convert from &Bin"), [this] { ConvertFromBin(); });

    MemoHex = CreateMemo(QStringLiteral("MemoHex"), tr("Hex"));
    MemoDec = CreateMemo(QStringLiteral("MemoDec"), tr("Dec"));
    MemoBin = CreateMemo(QStringLiteral("MemoBin"), tr("Bin"));
    // The panels place their controls as their sizes change.
    new TMainPanelLayout(PnlMain, {{MemoHex, MemoDec, MemoBin},
                                   {LblHex, LblDec, LblBin},
                                   {BtnConvFromHex, BtnConvFromDec, BtnConvFromBin}});
    new TBottomStripLayout(PnlBottom, BtnClear, BtnExit);
    link_ = new TViewLink(this, {MemoHex, MemoDec, MemoBin});
    caret_ = new TCaretStatus(StatusBar, {MemoHex, MemoDec, MemoBin});
    StatusCaret = caret_->Field();
    LblHex->setBuddy(MemoHex);
    LblDec->setBuddy(MemoDec);
    LblBin->setBuddy(MemoBin);

    for (const TBaseKind kind : kAllBases) {
        connect(&ViewOf(kind), &TByteEdit::FileDropped, this, [this, kind](const QByteArray& path) {
            // Signalled after the drop: a long command may have started meanwhile.
            if (ViewOf(kind).TakesEdits()) {
                RunGuarded(this, [&] { ImportDroppedFile(kind, path); });
            }
        });
    }

    // The Tab key visits the main panel before the bottom strip.
    setTabOrder(MemoHex, BtnConvFromHex);
    setTabOrder(BtnConvFromHex, MemoDec);
    setTabOrder(MemoDec, BtnConvFromDec);
    setTabOrder(BtnConvFromDec, MemoBin);
    setTabOrder(MemoBin, BtnConvFromBin);
    setTabOrder(BtnConvFromBin, BtnClear);
    setTabOrder(BtnClear, BtnExit);
    MemoHex->setFocus(Qt::OtherFocusReason);

    // A file shown from disk that changes or is deleted: the views say so at once (or when
    // the long command that runs has ended), and show again what they can still read ('?'
    // for the bytes they cannot).
    watch_ = new TFileWatch(this, [this](TBaseKind kind, TFileBytes::TState state) {
        SetStatus(state == TFileBytes::TState::Changed ? TFileWatch::ChangedText(kind)
                                                       : TFileWatch::DeletedText(kind));
        caret_->FilesChanged();
        for (const TBaseKind view : kAllBases) {
            ViewOf(view).viewport()->update();
        }
    });
    for (const TBaseKind kind : kAllBases) {
        watch_->FollowPaints(ViewOf(kind).viewport());
    }

    importer_ = std::make_unique<TImporter>(TImporter::THost{
        [this]() -> QFileDialog& { return ImportDialog(); },
        [this](const QString& text) { SetStatus(text); }, [this] { ProcessMessages(); },
        [this](const QString& message) { ShowError(message); },
        [this](TBaseKind kind) -> TByteEdit& { return ViewOf(kind); },
        [this](TBaseKind kind) { ConvertFrom(kind); },
        [this] { return std::make_unique<TTaskProgress>(this, StatusBar); },
        [this] { return StatusPanel->text(); },
        [this](std::shared_ptr<const TFileBytes> file, TBaseKind kind) {
            watch_->Watch(std::move(file), kind);
        },
        [this] { watch_->Look(); }});
    exporter_ = std::make_unique<TExporter>(TExporter::THost{
        [this]() -> QFileDialog& { return ExportDialog(); },
        [this](const QString& text) { SetStatus(text); },
        [this](const QString& message) { ShowError(message); },
        [this] { return std::make_unique<TTaskProgress>(this, StatusBar); },
        [this] {
            if (closing_) {
                throw TCommandAbandoned();
            }
        },
        [this](const TPieceText& text, TBaseKind kind) { return ReportChangedFile(text, kind); }});
}

// The import dialog is made when it is first asked for: its file-system model, its
// icons and its many widgets would otherwise cost the start-up a fifth of its time.
QFileDialog& TMainForm::ImportDialog() {
    if (OpenDialog == nullptr) {
        OpenDialog =
            NewFileDialog(this, QStringLiteral("OpenDialog"), QFileDialog::AcceptOpen).release();
    }
    return *OpenDialog;
}

QAction* TMainForm::AddItem(QMenu* menu, const QString& name, const QString& caption,
                            std::function<void()> command, const QKeySequence& keys) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
    }
    Bind(action, std::move(command));
    return action;
}

void TMainForm::Bind(QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { RunGuarded(this, command); });
}

void TMainForm::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    MenuFile = bar->addMenu(tr("&File"));
    MenuFile->setObjectName(QStringLiteral("MenuFile"));
    MenuFileImport = MenuFile->addMenu(tr("Import from file..."));
    MenuFileImport->setObjectName(QStringLiteral("MenuFileImport"));

    MenuFileImportHex =
        AddItem(MenuFileImport, QStringLiteral("MenuFileImportHex"), BaseName(TBaseKind::bkHex),
                [this] { ImportFromFile(TBaseKind::bkHex); });
    MenuFileImportDec =
        AddItem(MenuFileImport, QStringLiteral("MenuFileImportDec"), BaseName(TBaseKind::bkDec),
                [this] { ImportFromFile(TBaseKind::bkDec); });
    MenuFileImportBin =
        AddItem(MenuFileImport, QStringLiteral("MenuFileImportBin"), BaseName(TBaseKind::bkBin),
                [this] { ImportFromFile(TBaseKind::bkBin); });
    CreateExportMenu();
    N1 = MenuFile->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    MenuFileExit =
        AddItem(MenuFile, QStringLiteral("MenuFileExit"), tr("E&xit"), [this] { close(); });

    CreateEditMenu();
    CreateDumpItems();
    CreateCopyAsMenu();  // last in the Edit menu
    CreateViewMenu();    // after Edit: rows, offsets, characters
    CreateValuesItems(); // and the Values panel, last in the View menu

    // "About" sits on the menu bar itself and runs at once, without a submenu.
    MenuAbout = bar->addAction(tr("About"));
    MenuAbout->setObjectName(QStringLiteral("MenuAbout"));
    Bind(MenuAbout, [this] { MenuAboutClick(); });
}

void TMainForm::CreatePopupMenu() {
    // The menu's controller runs its items' commands on the view it was opened on.
    contextMenu_ = new TViewContextMenu(this);
    PopupMenu = contextMenu_->Menu();
    PopupUndo = contextMenu_->UndoItem();
    PopupN1 = contextMenu_->FirstSeparator();
    PopupCut = contextMenu_->CutItem();
    PopupCopy = contextMenu_->CopyItem();
    PopupPaste = contextMenu_->PasteItem();
    PopupDelete = contextMenu_->DeleteItem();
    PopupN2 = contextMenu_->SecondSeparator();
    PopupSelectall = contextMenu_->SelectAllItem();
    for (const TBaseKind kind : kAllBases) {
        contextMenu_->Attach(ViewOf(kind));
    }
}

void TMainForm::SetStatus(const QString& text) {
    StatusPanel->setText(text);
    // Wider for a text that needs more (the notices of a file shown from disk), so that it
    // is read whole: the caret field takes what is left.
    StatusPanel->setFixedWidth(std::max(kStatusPanelWidth, StatusPanel->sizeHint().width()));
    StatusNotice->Announce(text);
}

void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents();
    // The window was closed meanwhile (Exit, the close box): the command ends here, and
    // with the window's event loop the program.
    if (closing_) {
        throw TCommandAbandoned();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    closing_ = event->isAccepted();
}

void TMainForm::showEvent(QShowEvent* event) {
    closing_ = false;
    QMainWindow::showEvent(event);
}

void TMainForm::ShowError(const QString& message) {
    Desktop().ShowError(this, message);
}

bool TMainForm::ReportChangedFile(const TPieceText& text, TBaseKind kind) {
    const QString message = watch_->ChangedIn(text, kind);
    if (message.isEmpty()) {
        return false;
    }
    ShowError(message);
    // Told once: the look that found the change may have told it just now.
    if (StatusPanel->text() != message) {
        SetStatus(message);
    }
    return true;
}

// ---- Clear all -----------------------------------------------------------------------

void TMainForm::BtnClearClick() {
    ClearViews();
    // Once the window has been painted: the indexes of a large text leave many small
    // free blocks in the heap, which take a moment to give back.
    QTimer::singleShot(0, this, [] { ReturnFreeHeap(); });
}

// Empties the three views, Hex first; the status panel keeps its text.
void TMainForm::ClearViews() {
    for (const TBaseKind kind : kAllBases) {
        ViewOf(kind).Clear();
    }
}

// ---- Conversions ---------------------------------------------------------------------

TByteEdit& TMainForm::ViewOf(TBaseKind kind) const {
    switch (kind) {
    case TBaseKind::bkHex:
        return *MemoHex;
    case TBaseKind::bkDec:
        return *MemoDec;
    case TBaseKind::bkBin:
        break;
    }
    return *MemoBin;
}

void TMainForm::ConvertFromHex() {
    RunCommand(TBaseKind::bkHex, &TMainForm::HexToDecAndBin);
}

void TMainForm::ConvertFromDec() {
    RunCommand(TBaseKind::bkDec, &TMainForm::DecToHexAndBin);
}

void TMainForm::ConvertFromBin() {
    RunCommand(TBaseKind::bkBin, &TMainForm::BinToHexAndDec);
}

void TMainForm::ConvertFrom(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        ConvertFromHex();
        return;
    case TBaseKind::bkDec:
        ConvertFromDec();
        return;
    case TBaseKind::bkBin:
        ConvertFromBin();
        return;
    }
}

// Status text, pending events, the worker, closing status text.
void TMainForm::RunCommand(TBaseKind kind, bool (TMainForm::*worker)()) {
    bool finished = false;
    try {
        SetStatus(ConvertingStatus(kind)); // may run out of memory once the text is set
        ProcessMessages();
        finished = (this->*worker)();
    } catch (const std::bad_alloc&) {
        // Memory ran out: the message says so, and the status must not go on saying that
        // the conversion runs.
        SetStatus(UnfinishedStatus(kind));
        throw;
    }
    SetStatus(finished ? FinishedStatus(kind) : UnfinishedStatus(kind));
}

bool TMainForm::HexToDecAndBin() {
    return ConvertViews(TBaseKind::bkHex);
}

bool TMainForm::DecToHexAndBin() {
    return ConvertViews(TBaseKind::bkDec);
}

bool TMainForm::BinToHexAndDec() {
    return ConvertViews(TBaseKind::bkBin);
}

// Reads the source view, clears the targets, converts, writes each target once and
// reports a stop on bad input by the error dialog and a selection in the source. A long
// conversion shows its progress and may be cancelled: the targets then stay empty, and
// it returns false.
bool TMainForm::ConvertViews(TBaseKind kind) {
    const TBaseInfo& base = BaseInfo(kind);
    TByteEdit& source = ViewOf(kind);
    TByteEdit& first = ViewOf(base.firstTarget);
    TByteEdit& second = ViewOf(base.secondTarget);
    if (source.IsEmpty()) {
        ShowError(tr("Nothing to convert..."));
        return true;
    }
    // A source that reads from a file that changed converts to nothing: the targets keep
    // what they hold.
    if (ReportChangedFile(TextOf(source), kind)) {
        return false;
    }
    first.Clear();
    second.Clear();
    ProcessMessages();

    // Events handled just now may have changed the source: convert what it holds now,
    // from a copy of its pieces, which no edit can change while the conversion handles
    // events (the views take no edits meanwhile all the same).
    TPieceConversion result;
    QString changed; // the source read from a file that changed on disk
    {
        const TPieceText text = Snapshot(source);
        if (text.Size() == 0) {
            return true;
        }
        const TBusyCursor busy;
        TTaskProgress task(this, statusBar());
        // A close of the window while it runs ends the command as at any other point
        // where it handles events.
        result = ConvertToPieces(kind, text, [&](std::uint64_t done, std::uint64_t total) {
            return task.Step(done, total) && !closing_;
        });
        if (closing_) {
            throw TCommandAbandoned();
        }
        if (result.cancelled) {
            return false;
        }
        changed = watch_->ChangedIn(text, kind);
    }
    {
        const TBusyCursor busy;
        first.SetPieces(std::move(result.first));
        second.SetPieces(std::move(result.second));
    }
    // The values written are linked across the three views, after a stop too.
    link_->Link(kind, result.values);
    if (!changed.isEmpty()) {
        // What the targets show may not be of one version of the file: say so instead.
        ShowError(changed);
        return false;
    }
    if (result.stop == TConversionStop::Completed) {
        return true;
    }
    ShowError(StopText(kind, result.stop));
    source.SetFocus();
    source.SetSelStart(result.errorStart);
    source.SetSelLength(result.errorLength);
    caret_->ShowStop(kind, result.stop, result.errorStart, result.errorLength);
    return true;
}

void TMainForm::ImportFromFile(TBaseKind kind) {
    importer_->FromDialog(kind);
}

void TMainForm::ImportDroppedFile(TBaseKind kind, const QByteArray& localPath) {
    importer_->FromFile(kind, localPath);
}

void TMainForm::SetFileOpener(TImporter::TFileOpener opener) {
    importer_->SetFileOpener(std::move(opener));
}

} // namespace quorvel
