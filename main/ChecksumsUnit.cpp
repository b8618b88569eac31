/*
 * Shows the checksums of a view's bytes, over either the selected values or the whole view, in a
 * table with one row a checksum. The first show and each later change of scope run the
 * computation, which streams the bytes through a sink into one summer and reports progress as it
 * goes. Closing the dialog cancels a reading under way through a pointer to the running task. Each
 * outcome, whether values, a cancel, a changed file or a value that is no byte, ends as one
 * sentence in the result label and in the notice.
 */
#include "main/ChecksumsUnit.h"

#include "common/Desktop.h"

#include "checksums/Checksums.h"
#include "common/ButtonKeys.h"
#include "common/Failures.h"
#include "engine/ValueBytes.h"
#include "engine/ValueMap.h"
#include "main/CaretStatus.h"
#include "main/StatusNotice.h"
#include "main/TaskProgress.h"

#include <QAction>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// The bytes summed between two steps of the progress, at most.
constexpr std::size_t kStepBytes = 1 << 20;

} // namespace

// `selection` holds the first and the last value, both included, so its size is last - first + 1:
// values 10 to 19 are 10 bytes. Without a selection its button is disabled and the whole view is
// checked. `changedFile` may be empty; otherwise it returns a message, or an empty string when
// there is nothing to tell.
TChecksumsForm::TChecksumsForm(QWidget* parent, const TPieceText& text, TBaseKind base,
                               TValueMap& map,
                               std::optional<std::pair<std::size_t, std::size_t>> selection,
                               std::function<QString()> changedFile)
    : QDialog(parent), text_(text), base_(base), map_(map), selection_(selection),
      changedFile_(std::move(changedFile)) {
    setObjectName(QStringLiteral("ChecksumsForm"));
    setWindowTitle(tr("Checksums"));
    setAccessibleName(tr("Checksums"));

    RbSelection = new QRadioButton(this);
    RbSelection->setObjectName(QStringLiteral("RbSelection"));
    RbSelection->setText(
        selection_
            ? tr("&Selection (%1)").arg(ByteCount(selection_->second - selection_->first + 1))
            : tr("&Selection"));
    RbSelection->setEnabled(selection_.has_value());
    RbWhole = new QRadioButton(tr("&Whole view"), this);
    RbWhole->setObjectName(QStringLiteral("RbWhole"));
    (selection_ ? RbSelection : RbWhole)->setChecked(true);

    TblChecksums = new QTableWidget(this);
    TblChecksums->setObjectName(QStringLiteral("TblChecksums"));
    TblChecksums->setAccessibleName(tr("Checksums"));
    TblChecksums->setColumnCount(2);
    TblChecksums->setHorizontalHeaderLabels({tr("Checksum"), tr("Value")});
    TblChecksums->verticalHeader()->hide();
    TblChecksums->horizontalHeader()->setStretchLastSection(true);
    TblChecksums->setSelectionBehavior(QAbstractItemView::SelectRows);
    TblChecksums->setSelectionMode(QAbstractItemView::SingleSelection);
    TblChecksums->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TblChecksums->setWordWrap(false);
    const auto all = checksums::AllChecksums();
    TblChecksums->setRowCount(static_cast<int>(all.size()));
    // Both cells of a row are made here, the value still empty, so that Compute and CopyAll can
    // use item(i, 0) and item(i, 1) without a null test.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QString name =
            QString::fromLatin1(all[i].name.data(), static_cast<qsizetype>(all[i].name.size()));
        TblChecksums->setItem(static_cast<int>(i), 0, new QTableWidgetItem(name));
        TblChecksums->setItem(static_cast<int>(i), 1, new QTableWidgetItem());
    }
    TblChecksums->resizeColumnToContents(0);
    auto* copyValue = new QAction(tr("&Copy value"), TblChecksums);
    copyValue->setObjectName(QStringLiteral("ActChecksumCopy"));
    copyValue->setShortcut(QKeySequence::Copy);
    // Limited to the table's own focus, so that the copy key still copies selected text when the
    // focus is in the result label.
    copyValue->setShortcutContext(Qt::WidgetShortcut);
    TblChecksums->addAction(copyValue);
    TblChecksums->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copyValue, &QAction::triggered, this, [this] {
        // With no current row currentRow() is -1 and item() returns null, so the clipboard is left
        // alone.
        if (const QTableWidgetItem* item = TblChecksums->item(TblChecksums->currentRow(), 1)) {
            QGuiApplication::clipboard()->setText(item->text());
        }
    });

    LblResult = new QLabel(this);
    LblResult->setObjectName(QStringLiteral("LblResult"));
    LblResult->setWordWrap(true);
    LblResult->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Set after the interaction flags, because QLabel chooses a focus policy itself when those
    // change and would replace this one.
    LblResult->setFocusPolicy(Qt::TabFocus);

    auto* buttons = new QDialogButtonBox(this);
    BtnCopy = buttons->addButton(tr("&Copy all"), QDialogButtonBox::ActionRole);
    BtnCopy->setObjectName(QStringLiteral("BtnCopy"));
    BtnCopy->setAccessibleName(tr("Copy all"));
    // Stays disabled until a computation has filled every value.
    BtnCopy->setEnabled(false);
    ClickOnEnter(BtnCopy);
    BtnClose = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAccessibleName(tr("Close"));
    ClickOnEnter(BtnClose);
    connect(buttons, &QDialogButtonBox::rejected, this, &TChecksumsForm::reject);
    connect(BtnCopy, &QPushButton::clicked, this, &TChecksumsForm::CopyAll);

    ChecksumsStatus = new QStatusBar(this);
    ChecksumsStatus->setObjectName(QStringLiteral("ChecksumsStatus"));
    ChecksumsStatus->setSizeGripEnabled(false);
    ChecksumsNotice = new TStatusNotice(QString(), ChecksumsStatus);
    ChecksumsNotice->setObjectName(QStringLiteral("ChecksumsNotice"));

    auto* layout = new QVBoxLayout(this);
    auto* scope = new QHBoxLayout;
    scope->addWidget(RbSelection);
    scope->addWidget(RbWhole);
    scope->addStretch(1);
    layout->addLayout(scope);
    layout->addWidget(TblChecksums, 1);
    layout->addWidget(LblResult);
    layout->addWidget(buttons);
    layout->addWidget(ChecksumsStatus);
    setMinimumSize(640, 420);

    for (QRadioButton* button : {RbSelection, RbWhole}) {
        // A change of scope toggles both buttons, one off and one on; taking just the one that
        // goes on gives a single computation. Before the first show nothing is computed, as
        // showEvent starts that run.
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on && shown_) {
                RunGuarded(this, [this] { Compute(); });
            }
        });
    }
}

TChecksumsForm::~TChecksumsForm() = default;

void TChecksumsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again keeps its values. The timer has the dialog as its context,
    // so it does not fire into one already destroyed.
    if (!shown_) {
        shown_ = true;
        // Once the window is on screen, so that a long reading shows its progress.
        QTimer::singleShot(0, this, [this] { RunGuarded(this, [this] { Compute(); }); });
    }
}

void TChecksumsForm::reject() {
    // The task is set just while Compute reads, so this is a close in the middle of a reading: the
    // task is told to cancel before the dialog closes.
    if (task_ != nullptr) {
        task_->Cancel();
    }
    QDialog::reject();
}

void TChecksumsForm::Compute() {
    const auto all = checksums::AllChecksums();
    std::vector<checksums::TChecksum> asked;
    // Asked in the order of the table's rows, since the values are later put into the rows by
    // index.
    for (const checksums::TChecksumInfo& info : all) {
        asked.push_back(info.checksum);
    }
    // Old values go first, so a run that is cancelled or fails does not leave those of another
    // scope beside its message.
    for (std::size_t i = 0; i < all.size(); ++i) {
        TblChecksums->item(static_cast<int>(i), 1)->setText(QString());
    }
    BtnCopy->setEnabled(false);
    const bool whole = RbWhole->isChecked() || !selection_;
    checksums::TChecksummer summer(asked);
    bool cancelled = false;
    std::size_t done = 0;
    TByteReading reading;
    {
        // The block ends the task before any result or error dialog is shown. The guard is
        // declared after the task, so it runs first and clears task_ while the task still exists;
        // reject() cannot meet a dangling pointer.
        TTaskProgress task(this, ChecksumsStatus);
        task_ = &task;
        const auto forget = qScopeGuard([this] { task_ = nullptr; });
        const std::size_t total =
            whole ? map_.Count(text_) : selection_->second - selection_->first + 1;
        // A run may be of any length, so it is cut into parts of at most kStepBytes with a step
        // after each: 2,621,440 bytes make two parts of 1,048,576 and one of 524,288. A step that
        // returns false marks the run as cancelled and makes the sink return false.
        auto sink = [&](std::string_view run) {
            while (!run.empty()) {
                const std::string_view part = run.substr(0, kStepBytes);
                summer.Add(part);
                done += part.size();
                run.remove_prefix(part.size());
                if (!task.Step(done, total)) {
                    cancelled = true;
                    return false;
                }
            }
            return true;
        };
        // The selection counts values while the reader needs a place in the text, so the map turns
        // the first value's index into its start.
        reading = whole ? ReadAllBytes(text_, base_, sink)
                        : ReadValueBytes(text_, base_, map_.StartOf(text_, selection_->first),
                                         total, sink);
    }
    QString result;
    // Asked after the reading, so that a change on disk during it is noticed too. An empty
    // std::function would throw when called, hence the test.
    const QString changed = cancelled || !changedFile_ ? QString() : changedFile_();
    // The order matters: a cancelled run has summed a part of the bytes, and a changed file makes
    // the sums doubtful even when the reading completed, so both come before a look at the
    // reading's stop.
    if (cancelled) {
        result = tr("Cancelled: choose Selection or Whole view again to start again.");
    } else if (!changed.isEmpty()) {
        Desktop().ShowError(this, changed);
        result = changed;
    } else if (reading.stop != TConversionStop::Completed) {
        // `done` counts the bytes the sink has summed, which tells the user how far the reading
        // came.
        result = tr("The text holds a value that is not a byte after %1: convert it first, or "
                    "select the bytes before it.")
                     .arg(ByteCount(done));
    } else {
        const std::vector<std::string> values = summer.Values();
        for (std::size_t i = 0; i < values.size(); ++i) {
            QTableWidgetItem* item = TblChecksums->item(static_cast<int>(i), 1);
            item->setText(QString::fromStdString(values[i]));
            // The cell's accessible text carries the checksum's name as well, so a screen reader
            // on the value says which one it is.
            item->setData(
                Qt::AccessibleTextRole,
                tr("%1: %2").arg(TblChecksums->item(static_cast<int>(i), 0)->text(), item->text()));
        }
        BtnCopy->setEnabled(true);
        result = whole ? tr("Checksums of the whole view: %1").arg(ByteCount(done))
                       : tr("Checksums of the selection: %1").arg(ByteCount(done));
    }
    LblResult->setText(result);
    ChecksumsNotice->Announce(result);
}

// Writes one "name: value" line a row, each ended by a line break, in the table's order. Its
// button is enabled after a complete run and disabled again when the next one starts.
void TChecksumsForm::CopyAll() {
    QString lines;
    for (int i = 0; i < TblChecksums->rowCount(); ++i) {
        lines +=
            tr("%1: %2\n").arg(TblChecksums->item(i, 0)->text(), TblChecksums->item(i, 1)->text());
    }
    QGuiApplication::clipboard()->setText(lines);
}

} // namespace quorvel
