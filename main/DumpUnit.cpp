#include "main/DumpUnit.h"

#include "common/ButtonKeys.h"
#include "engine/ImportEngine.h"
#include "formats/Formats.h"
#include "main/CaretStatus.h"
#include "main/StatusNotice.h"
#include "main/TaskProgress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// How much of the text a format reads between two steps of the progress: a file is read
// in blocks of this size, each into the same buffer.
constexpr std::size_t kReadPiece = std::size_t{128} << 10;
// The room made for the bytes ahead of the first of them, beyond what the start of the
// text makes for the whole of it: untouched room costs no memory.
constexpr std::size_t kEstimateMargin = 8;
// How much of that room is had from the system at once.
constexpr std::size_t kHadAhead = std::size_t{4} << 20;
// How many bytes the window shows at each end.
constexpr std::size_t kEndBytes = 8;

QString Latin(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString HexBytes(std::string_view bytes) {
    QString out;
    for (const char c : bytes) {
        if (!out.isEmpty()) {
            out += QLatin1Char(' ');
        }
        out += QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
    return out.toUpper();
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleDescription(accessibleName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
    return label;
}

} // namespace

TDumpForm::TDumpForm(QWidget* parent, std::string_view text)
    : QDialog(parent), text_(text), head_(text.substr(0, formats::kDetectSize)),
      whole_(text.size() <= formats::kDetectSize) {
    Build();
}

TDumpForm::TDumpForm(QWidget* parent, IByteSource& file) : QDialog(parent), file_(&file) {
    // One character more than detection looks at tells whether that is the whole file.
    fileHead_.resize(formats::kDetectSize + 1);
    fileHead_.resize(
        file.ReadAt(reinterpret_cast<unsigned char*>(fileHead_.data()), fileHead_.size(), 0));
    whole_ = fileHead_.size() <= formats::kDetectSize;
    head_ = std::string_view(fileHead_).substr(0, formats::kDetectSize);
    Build();
}

void TDumpForm::Build() {
    setObjectName(QStringLiteral("DumpForm"));
    setWindowTitle(tr("Read a dump"));
    setAccessibleName(tr("Read a dump"));

    LblFormat = new QLabel(tr("&Format:"), this);
    LblFormat->setObjectName(QStringLiteral("LblFormat"));
    CmbFormat = new QComboBox(this);
    CmbFormat->setObjectName(QStringLiteral("CmbFormat"));
    CmbFormat->setAccessibleName(tr("Format"));
    for (const formats::TFormat& format : formats::Formats()) {
        CmbFormat->addItem(Latin(format.name));
        CmbFormat->setItemData(CmbFormat->count() - 1, Latin(format.reads), Qt::ToolTipRole);
    }
    CmbFormat->setPlaceholderText(tr("Choose a format"));
    LblFormat->setBuddy(CmbFormat);
    LblFound = NewLabel(this, "LblFound", tr("Found"));
    LblBytes = NewLabel(this, "LblBytes", tr("Bytes"));
    LblFirstLast = NewLabel(this, "LblFirstLast", tr("First and last bytes"));
    LblError = NewLabel(this, "LblError", tr("Where the text does not fit"));

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("DumpButtons"));
    BtnOk = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setAccessibleName(tr("OK"));
    BtnOk->setDefault(true);
    BtnOk->setEnabled(false);
    BtnCancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAccessibleName(tr("Cancel"));
    ClickOnEnter(BtnCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDumpForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDumpForm::reject);

    // The reading's progress, and what screen readers hear of each reading.
    DumpStatus = new QStatusBar(this);
    DumpStatus->setObjectName(QStringLiteral("DumpStatus"));
    DumpStatus->setSizeGripEnabled(false);
    DumpNotice = new TStatusNotice(QString(), DumpStatus);
    DumpNotice->setObjectName(QStringLiteral("DumpNotice"));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(LblFormat, 0, 0);
    grid->addWidget(CmbFormat, 0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    for (QLabel* label : {LblFound, LblBytes, LblFirstLast, LblError}) {
        layout->addWidget(label);
    }
    layout->addWidget(buttons);
    layout->addWidget(DumpStatus);
    setMinimumWidth(480);

    // One format found is chosen; several that read the text differently, or none, are
    // left for the user to choose from.
    const std::vector<formats::TCandidate> candidates = formats::Detect(head_, whole_);
    const auto all = formats::Formats();
    const formats::TFormat* nearest = candidates.empty() ? Nearest() : nullptr;
    if (candidates.size() == 1) {
        CmbFormat->setCurrentIndex(static_cast<int>(candidates[0].format - all.data()));
        detected_ = QString::fromStdString(candidates[0].found);
    } else if (nearest != nullptr) {
        // A text with the marks of one format that goes wrong somewhere: that format is
        // chosen, to show where.
        CmbFormat->setCurrentIndex(static_cast<int>(nearest - all.data()));
    } else {
        CmbFormat->setCurrentIndex(-1);
        if (candidates.empty()) {
            detected_ = tr("No format reads this text: choose one to see where it does not fit.");
        } else {
            QStringList each;
            for (const formats::TCandidate& c : candidates) {
                each << tr("%1 (%2)").arg(Latin(c.format->name), QString::fromStdString(c.found));
            }
            detected_ = tr("Formats that read this text differently: %1. Choose one.")
                            .arg(each.join(QStringLiteral("; ")));
        }
    }
    LblFound->setText(detected_);
    connect(CmbFormat, &QComboBox::currentIndexChanged, this, [this] {
        if (shown_) {
            Preview();
        }
    });
    layout->activate();
    CmbFormat->setFocus(Qt::OtherFocusReason);
}

TDumpForm::~TDumpForm() = default;

const formats::TFormat* TDumpForm::Nearest() const {
    const std::string_view head = head_;
    const bool whole = whole_;
    const formats::TFormat* nearest = nullptr;
    bool alone = true;
    std::pair<std::uint64_t, std::uint64_t> furthest;
    for (const formats::TFormat& format : formats::Formats()) {
        const std::unique_ptr<formats::TDumpReader> reader = format.reader();
        reader->SetSpill([](std::string& out) { out.clear(); });
        std::string out;
        if ((reader->Feed(head, out) && (!whole || reader->Finish(out))) || !reader->Marked()) {
            continue;
        }
        const std::pair<std::uint64_t, std::uint64_t> at{reader->Error().line,
                                                         reader->Error().column};
        if (nearest == nullptr || at > furthest) {
            nearest = &format;
            furthest = at;
            alone = true;
        } else if (at == furthest) {
            alone = false;
        }
    }
    return alone ? nearest : nullptr;
}

void TDumpForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Once the window is on screen, so that a long reading shows its progress.
        QTimer::singleShot(0, this, [this] { Preview(); });
    }
}

void TDumpForm::reject() {
    if (task_ != nullptr) {
        task_->Cancel();
    }
    QDialog::reject();
}

void TDumpForm::Show(const QString& found, const QString& count, const QString& ends,
                     const QString& error, bool good) {
    LblFound->setText(found);
    LblBytes->setText(count);
    LblFirstLast->setText(ends);
    LblError->setText(error);
    LblError->setVisible(!error.isEmpty());
    BtnOk->setEnabled(good);
    QStringList told;
    for (const QString& text : {found, count, ends, error}) {
        if (!text.isEmpty()) {
            told << text;
        }
    }
    DumpNotice->Announce(told.join(QLatin1Char('\n')));
}

void TDumpForm::Preview() {
    TBytes().swap(bytes_);
    const int index = CmbFormat->currentIndex();
    if (index < 0) {
        Show(detected_, {}, {}, {}, false);
        return;
    }
    const formats::TFormat& format = formats::Formats()[static_cast<std::size_t>(index)];
    const std::unique_ptr<formats::TDumpReader> reader = format.reader();
    bool good = true;
    bool cancelled = false;
    bool unread = false;
    // The size the file told when it was opened: it may turn out longer or shorter.
    const std::uint64_t total = file_ != nullptr ? file_->Size() : text_.size();
    try {
        TTaskProgress task(this, DumpStatus);
        task_ = &task;
        std::uint64_t at = 0;
        std::string block;
        // What the reader makes of a piece, before it joins bytes_.
        std::string made;
        made.reserve(kReadPiece);
        // Room for all the bytes at once, as many as the first piece makes for the
        // whole text, so that they are not moved as they grow: never more than the
        // characters, which for a repeat or a gap (more bytes than characters) the
        // room then grows beyond.
        bool roomTried = false;
        const auto makeRoom = [&] {
            if (roomTried || at == 0 || at >= total || made.empty()) {
                return;
            }
            roomTried = true;
            const double each = static_cast<double>(made.size()) / static_cast<double>(at);
            const auto estimate = static_cast<std::uint64_t>(each * static_cast<double>(total));
            const std::uint64_t room =
                std::min<std::uint64_t>(total, estimate + estimate / kEstimateMargin + kReadPiece);
            try {
                bytes_.reserve(static_cast<std::size_t>(room));
            } catch (const std::bad_alloc&) {
                // Then the room grows as the bytes come.
            }
        };
        // The memory of the room is had from the system a few MiB at a time, ahead of
        // the bytes, rather than one page fault each 4 KiB.
        std::size_t had = 0;
        const auto keep = [&] {
            if (bytes_.capacity() == 0) {
                makeRoom();
            }
            const std::size_t end = bytes_.size() + made.size();
            if (end > had && end <= bytes_.capacity()) {
                const std::size_t from = std::max(had, bytes_.size());
                had = std::min(bytes_.capacity(), std::max(end, from + kHadAhead));
                bytes_.Prefault(from, had - from);
            }
            bytes_.append(made);
            made.clear();
        };
        // A repeat or a gap may stand for many bytes: their making takes steps too.
        struct TStop {};
        reader->SetSpill([&](std::string& out) {
            bytes_.append(out);
            out.clear();
            if (!task.Step(at, total)) {
                throw TStop();
            }
        });
        // The next piece of the text from `at`: empty at its end.
        const auto next = [&]() -> std::string_view {
            if (file_ == nullptr) {
                return text_.substr(std::min<std::size_t>(at, text_.size()), kReadPiece);
            }
            block.resize(kReadPiece);
            const std::size_t count =
                file_->ReadAt(reinterpret_cast<unsigned char*>(block.data()), kReadPiece, at);
            return std::string_view(block).substr(0, count);
        };
        try {
            while (good) {
                if (!task.Step(at, total)) {
                    cancelled = true;
                    break;
                }
                const std::string_view piece = next();
                if (piece.empty()) {
                    break;
                }
                good = reader->Feed(piece, made);
                at += piece.size();
                keep();
            }
            good = good && !cancelled && reader->Finish(made);
            keep();
        } catch (const TStop&) {
            cancelled = true;
        } catch (const std::system_error&) {
            unread = true;
        }
        task_ = nullptr;
    } catch (const std::bad_alloc&) {
        task_ = nullptr;
        TBytes().swap(bytes_);
        Show(QString::fromStdString(reader->Describe()), {}, {},
             tr("There is not enough memory for the bytes of this dump."), false);
        return;
    }
    const QString found = QString::fromStdString(reader->Describe());
    if (unread) {
        TBytes().swap(bytes_);
        Show(found, {}, {}, tr("The file cannot be read: choose the format again to read it."),
             false);
        return;
    }
    if (cancelled) {
        TBytes().swap(bytes_);
        Show(found, {}, {}, tr("Reading cancelled: choose the format again to read it."), false);
        return;
    }
    if (!good) {
        const formats::TDumpError& error = reader->Error();
        TBytes().swap(bytes_);
        Show(found, {}, {},
             tr("line %1, column %2: %3")
                 .arg(error.line)
                 .arg(error.column)
                 .arg(QString::fromStdString(error.reason)),
             false);
        return;
    }
    const std::string_view bytes(bytes_);
    QString ends;
    if (bytes.size() <= 2 * kEndBytes) {
        ends = bytes.empty() ? QString() : tr("Bytes: %1").arg(HexBytes(bytes));
    } else {
        ends = tr("First bytes: %1\nLast bytes: %2")
                   .arg(HexBytes(bytes.substr(0, kEndBytes)),
                        HexBytes(bytes.substr(bytes.size() - kEndBytes)));
    }
    Show(found, ByteCount(bytes.size()), ends, {}, true);
}

} // namespace quorvel
