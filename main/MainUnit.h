// The main window: three text views holding the same bytes in hexadecimal, decimal
// and binary, their Convert buttons, Clear all, Exit, the File menu with the import and
// the export, the Edit menu (Go to offset, Find), the About item, the views' context
// menu, the status bar with the caret field, and the views' zoom.
//
// Each control is connected to the command it runs. The commands and workers are
// methods of the window; each one reads the views, hands the text to the conversion
// library or to a helper of its own (the import, the export, Find, Go to, the context
// menu's controller), writes the views and reports to the user. The panels' layouts
// place the controls (MainLayout.h).
#pragma once

#include "engine/BaseKind.h"
#include "main/FindUnit.h"
#include "main/GotoUnit.h"
#include "main/Importer.h"
#include "textview/ByteEdit.h"

#include <QByteArray>
#include <QKeySequence>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QWidget;

namespace quorvel {

class TCaretStatus;
struct TDumpShape;
class TExporter;
class TFileWatch;
class TStatusNotice;
class TValuesPanel;
class TViewContextMenu;
class TViewLink;
class TViewRows;
class TViewZoom;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Event handlers with work of their own; the other controls are connected to the
    // commands they run.
    void BtnClearClick();
    void MenuAboutClick();

    // The conversion commands, which the Convert buttons and the import run: status
    // text, pending events, the worker, closing status text.
    void ConvertFromHex();
    void ConvertFromDec();
    void ConvertFromBin();
    // The workers: each converts its view's text into the two other views, and returns
    // false when the user cancelled it.
    bool HexToDecAndBin();
    bool DecToHexAndBin();
    bool BinToHexAndDec();
    void ImportFromFile(TBaseKind kind);
    // The import of a file dropped on a view: the import without the dialog. The path
    // is the file name's bytes, whatever their encoding.
    void ImportDroppedFile(TBaseKind kind, const QByteArray& localPath);
    // The commands of the Edit menu and the export, on the focused view (or the view
    // that had the focus last).
    void GotoOffset();
    void FindPattern();
    void FindAgain(bool forward);
    void ExportBytes();
    void ExportDump();
    void CopyAs(const TDumpShape& shape);
    // The dumps of other tools: a file's into the Hex view, the clipboard's at the caret.
    void ImportDump();
    void PasteDump();
    // The Checksums window, of the focused view's selection or whole text.
    void ShowChecksums();

    // Opens files for the import; tests replace it to make reads fail.
    void SetFileOpener(TImporter::TFileOpener opener);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Controls, in the order the form creates them. Tests and assistive technology
    // find them by their object names, which are these names.
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusPanel = nullptr; // the status bar's 300-pixel panel
    QLabel* StatusCaret = nullptr; // where the caret of the focused view stands
    // Tells screen readers each new status text; in no layout, draws nothing.
    TStatusNotice* StatusNotice = nullptr;
    QFrame* PnlBottom = nullptr;
    QFrame* PnlMain = nullptr;
    QLabel* LblHex = nullptr;
    QLabel* LblDec = nullptr;
    QLabel* LblBin = nullptr;
    QPushButton* BtnExit = nullptr;
    QPushButton* BtnClear = nullptr;
    QPushButton* BtnConvFromHex = nullptr;
    QPushButton* BtnConvFromDec = nullptr;
    QPushButton* BtnConvFromBin = nullptr;
    TByteEdit* MemoHex = nullptr;
    TByteEdit* MemoDec = nullptr;
    TByteEdit* MemoBin = nullptr;
    QMenu* MenuFile = nullptr;
    QAction* MenuFileExit = nullptr;
    QAction* MenuAbout = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* PopupUndo = nullptr;
    QAction* PopupN1 = nullptr;
    QAction* PopupCut = nullptr;
    QAction* PopupCopy = nullptr;
    QAction* PopupPaste = nullptr;
    QAction* PopupN2 = nullptr;
    QAction* PopupSelectall = nullptr;
    QAction* PopupDelete = nullptr;
    QFileDialog* OpenDialog = nullptr; // made when the import first asks for it
    QAction* N1 = nullptr;
    QMenu* MenuFileImport = nullptr;
    QAction* MenuFileImportHex = nullptr;
    QAction* MenuFileImportDec = nullptr;
    QAction* MenuFileImportBin = nullptr;
    QMenu* MenuFileExport = nullptr;
    QAction* MenuFileExportBytes = nullptr;
    QAction* MenuFileExportHex = nullptr;
    QAction* MenuFileExportDec = nullptr;
    QAction* MenuFileExportBin = nullptr;
    QFileDialog* SaveDialog = nullptr; // made when an export first asks for it
    QMenu* MenuEdit = nullptr;
    QAction* MenuEditGoto = nullptr;
    QAction* MenuEditFind = nullptr;
    QAction* MenuEditFindNext = nullptr;
    QAction* MenuEditFindPrevious = nullptr;
    QMenu* MenuEditCopyAs = nullptr; // its items: MenuEditCopyAsXxd and the other shapes
    QAction* MenuFileExportDump = nullptr;
    // The views' zoom: actions of the window with their keys, in no menu.
    QAction* ActZoomIn = nullptr;
    QAction* ActZoomOut = nullptr;
    QAction* ActZoomReset = nullptr;
    QAction* MenuFileImportDump = nullptr;
    QAction* MenuEditPasteDump = nullptr;
    QAction* MenuEditChecksums = nullptr;
    QMenu* MenuView = nullptr;
    QAction* MenuViewValues = nullptr; // shows and hides DockValues, the Values panel

    void CreateControls();
    void CreateMenus();
    void CreateExportMenu();
    void CreateEditMenu();
    void CreateCopyAsMenu();
    void CreateZoom();
    // The View menu (ViewMenu.cpp): rows, offsets, characters.
    void CreateViewMenu();
    void CreateDumpItems();
    // The View menu with the Values panel's dock, and Edit, Checksums...
    void CreateValuesItems();
    void FitValuesPanel(bool shown);
    void CreatePopupMenu();
    // A menu item that runs `command`, guarded, whenever it is chosen.
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption,
                     std::function<void()> command, const QKeySequence& keys = {});
    // Runs `command`, guarded, whenever `action` is chosen.
    void Bind(QAction* action, std::function<void()> command);
    TByteEdit* CreateMemo(const QString& name, const QString& accessibleName);
    QPushButton* CreateButton(QWidget* parent, const QString& name, const QString& caption,
                              std::function<void()> command);
    void SetStatus(const QString& text);
    void ClearViews();
    void ProcessMessages();
    // The error dialog; a "\r" in `message` is a line break.
    void ShowError(const QString& message);
    // The view of a base.
    TByteEdit& ViewOf(TBaseKind kind) const;
    // The conversion command of a base, as the import runs it.
    void ConvertFrom(TBaseKind kind);
    // What the conversion commands and the workers share.
    void RunCommand(TBaseKind kind, bool (TMainForm::*worker)());
    bool ConvertViews(TBaseKind from);
    // The import dialog and the export dialog, each made on first use.
    QFileDialog& ImportDialog();
    QFileDialog& ExportDialog();
    // `command`, run only when no long command runs (whose keys may still reach the
    // window's shortcuts while it handles events).
    std::function<void()> UnlessBusy(std::function<void()> command);

    std::unique_ptr<TImporter> importer_;
    TFileWatch* watch_ = nullptr; // the files the views show from disk
    // The message of a long command over `text` (of the view of `kind`) that read from a
    // file that changed on disk, shown by the error dialog and then kept by the status
    // panel; false when there was none.
    bool ReportChangedFile(const TPieceText& text, TBaseKind kind);
    TViewContextMenu* contextMenu_ = nullptr;
    TViewLink* link_ = nullptr; // highlights in the other views what the focused one selects
    TCaretStatus* caret_ = nullptr;
    TViewZoom* zoom_ = nullptr;
    TValuesPanel* values_ = nullptr;
    int valuesRoom_ = 0;        // the height the window grew by for the docked Values panel
    int valuesHeight_ = 0;      // the window's height once grown
    TViewRows* rows_ = nullptr; // how the views lay out their text
    std::unique_ptr<TExporter> exporter_;
    bool closing_ = false; // closed while a command processes events
    bool busy_ = false;    // a long command of the Edit menu or the export runs
    TFindState find_;      // what Find next and Find previous look for
    TGotoState goto_;      // the offset the next Go to offers
};

} // namespace quorvel
