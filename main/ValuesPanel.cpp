/*
 * Fills a two-column table with readings of the bytes at the caret and of the selection, and
 * writes typed values back into the view. Signals from the views, the focus and the dock meet in
 * Changed, which starts a zero timer; timerEvent then runs Update, which reads the view afresh and
 * refills the cells. An edited cell goes the other way: ItemChanged defers to Write, which parses,
 * checks and replaces the text, and Update follows. The table's rows, rows_ and values_ share one
 * index, so they must stay the same length and order. The flag filling_ keeps the panel's own cell
 * changes from being taken for typed ones.
 */
#include "main/ValuesPanel.h"

#include "common/Desktop.h"
#include "common/Failures.h"
#include "engine/BigNumber.h"
#include "engine/ValueBytes.h"
#include "engine/ValueMap.h"
#include "engine/ValueWrite.h"
#include "main/CaretStatus.h"
#include "main/ViewText.h"
#include "textview/ByteEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <string>

namespace quorvel {

namespace {

QString OrderName(TByteOrder order) {
    return order == TByteOrder::Little ? TValuesPanel::tr("little-endian")
                                       : TValuesPanel::tr("big-endian");
}

// A radix other than 16 and 10 is named binary.
QString RadixName(int radix) {
    return radix == 16   ? TValuesPanel::tr("hex")
           : radix == 10 ? TValuesPanel::tr("decimal")
                         : TValuesPanel::tr("binary");
}

// The name states width and byte order only where they tell rows apart: a one-byte integer has no
// byte order, so it is left out there. For the Bits kind, the field's order means the order of the
// bits within the byte.
QString FieldName(const TValueField& field) {
    const QString bits = QString::number(8 * field.width);
    switch (field.kind) {
    case TValueKind::Unsigned:
    case TValueKind::Signed: {
        const QString sign = field.kind == TValueKind::Signed ? TValuesPanel::tr("signed")
                                                              : TValuesPanel::tr("unsigned");
        if (field.width == 1) {
            return TValuesPanel::tr("8-bit %1, %2").arg(sign, RadixName(field.radix));
        }
        return TValuesPanel::tr("%1-bit %2, %3, %4")
            .arg(bits, sign, OrderName(field.order), RadixName(field.radix));
    }
    case TValueKind::Float:
        return TValuesPanel::tr("%1-bit float, %2").arg(bits, OrderName(field.order));
    case TValueKind::Bits:
        return field.order == TByteOrder::Big ? TValuesPanel::tr("Bits, most significant first")
                                              : TValuesPanel::tr("Bits, least significant first");
    case TValueKind::Latin1:
        return TValuesPanel::tr("Latin-1 character");
    case TValueKind::Utf8:
        return TValuesPanel::tr("UTF-8 character");
    }
    return {};
}

QString Quoted(const QString& text) {
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

// The bytes of up to `count` values of `text` from value `first`, as far as they make
// bytes.
std::string ReadBytes(const TPieceText& text, TBaseKind base, TValueMap& map, std::size_t first,
                      std::size_t count) {
    // The result is shorter than `count` when the text ends, or stops making bytes, before that;
    // callers compare the sizes to find out. The sink clips a run that goes past the limit: with
    // count 8 and 6 bytes held, a run of 5 adds 2, and the sink returns false to say that it has
    // enough.
    std::string bytes;
    auto sink = [&bytes, count](std::string_view run) {
        bytes.append(run.substr(0, count - bytes.size()));
        return bytes.size() < count;
    };
    ReadValueBytes(text, base, map.StartOf(text, first), count, sink);
    return bytes;
}

// The span borrows the bytes, so the string behind the view must outlive its use.
std::span<const unsigned char> Unsigned(std::string_view bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

} // namespace

TValuesPanel::TValuesPanel(QWidget* window, TCaretStatus& caret, std::array<TByteEdit*, 3> views,
                           std::function<void(const QString&)> status)
    : QDockWidget(tr("Values"), window), caret_(caret), status_(std::move(status)) {
    // QMainWindow's saveState and restoreState match docks by object name, so a changed name would
    // lose the dock's place in a saved layout.
    setObjectName(QStringLiteral("DockValues"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("TblValues"));
    table_->setAccessibleName(tr("Values"));
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({tr("Value as"), tr("Value")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    setWidget(table_);

    copy_ = new QAction(tr("&Copy value"), table_);
    copy_->setObjectName(QStringLiteral("ActValuesCopy"));
    copy_->setShortcut(QKeySequence::Copy);
    // With the widget context the shortcut acts only while the table itself has the focus, so
    // Ctrl+C in a text view or in an open cell editor keeps its usual meaning.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    copyRow_ = new QAction(tr("Copy &row"), table_);
    copyRow_->setObjectName(QStringLiteral("ActValuesCopyRow"));
    table_->addAction(copy_);
    table_->addAction(copyRow_);
    table_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy_, &QAction::triggered, this, [this] { CopyRow(false); });
    connect(copyRow_, &QAction::triggered, this, [this] { CopyRow(true); });

    // The rows are made before itemChanged is connected, and before a signal can lead to Update,
    // which expects a name item and a value item in every row.
    AddRows();
    connect(table_, &QTableWidget::itemChanged, this, &TValuesPanel::ItemChanged);
    for (TByteEdit* view : views) {
        for (auto signal :
             {&TByteEdit::selectionChanged, &TByteEdit::TextEdited, &TByteEdit::TextWritten}) {
            connect(view, signal, this, &TValuesPanel::Changed);
        }
        connect(view, &TByteEdit::caretMoved, this, &TValuesPanel::Changed);
    }
    // The values are read from the focused view, so a change of focus can change them all without
    // an edit or a caret move.
    connect(qApp, &QApplication::focusChanged, this, &TValuesPanel::Changed);
    // Changed ignores its calls while the panel is hidden, so showing the panel has to ask for a
    // refill itself; otherwise it would show stale values.
    connect(this, &QDockWidget::visibilityChanged, this, &TValuesPanel::Changed);
}

void TValuesPanel::AddRows() {
    for (const TValueField& field : AllValueFields()) {
        rows_.push_back({TRow::TKind::Caret, field});
    }
    rows_.push_back({TRow::TKind::Count, {}});
    // Unsigned rows must come before signed ones: Update fills the rows in this order and lets a
    // signed row reuse the value just computed for its unsigned twin. The loops make 2 x 2 x 3 =
    // 12 rows.
    for (const bool isSigned : {false, true}) {
        for (const TByteOrder order : {TByteOrder::Big, TByteOrder::Little}) {
            for (const int radix : {16, 10, 2}) {
                rows_.push_back({TRow::TKind::Number, {}, order, isSigned, radix});
            }
        }
    }
    values_.assign(rows_.size(), QString());
    table_->setRowCount(static_cast<int>(rows_.size()));
    filling_ = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TRow& row = rows_[i];
        QString name;
        switch (row.kind) {
        case TRow::TKind::Caret:
            name = FieldName(row.field);
            break;
        case TRow::TKind::Count:
            name = tr("Selection");
            break;
        case TRow::TKind::Number:
            name = tr("Selection %1, %2, %3")
                       .arg(row.isSigned ? tr("signed") : tr("unsigned"), OrderName(row.order),
                            RadixName(row.radix));
            break;
        }
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table_->setItem(static_cast<int>(i), 0, nameItem);
        auto* valueItem = new QTableWidgetItem();
        // A value cell starts read-only; Update makes it editable once the row has a value.
        valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        valueItem->setData(Qt::AccessibleTextRole, tr("%1: blank").arg(name));
        table_->setItem(static_cast<int>(i), 1, valueItem);
    }
    filling_ = false;
    table_->resizeColumnToContents(0);
}

// Signals are gathered into one refill: the first starts a zero timer and later ones find it
// active, so three signals in one round of events cost one Update.
void TValuesPanel::Changed() {
    if (isVisible() && !update_.isActive()) {
        update_.start(0, this);
    }
}

void TValuesPanel::timerEvent(QTimerEvent* event) {
    if (event->timerId() == update_.timerId()) {
        // A QBasicTimer repeats until it is stopped, so without this it would fire again in every
        // round of events.
        update_.stop();
        RunGuarded(window(), [this] { Update(); });
    } else {
        QDockWidget::timerEvent(event);
    }
}

void TValuesPanel::Update() {
    // A refill that is still pending would repeat the work of a direct call, so it is dropped.
    update_.stop();
    TByteEdit& view = caret_.View();
    const TBaseKind kind = caret_.Kind();
    const TPieceText& text = TextOf(view);
    TValueMap& map = caret_.Map(kind);
    const std::size_t start = view.SelStart();
    // The pair holds the first and the last value, both included, hence the + 1 in the count
    // below. It is empty when the caret stands on no value, which leaves the rows blank.
    const auto values = map.ValuesAt(text, start, start + view.SelLength());
    std::string caretBytes;
    std::string selection;
    std::size_t selected = 0; // values
    if (values) {
        caretBytes = ReadBytes(text, kind, map, values->first, kMostValueBytes);
        if (view.SelLength() > 0) {
            selected = values->second - values->first + 1;
            // A selection above the limit is neither read nor converted, but `selected` keeps its
            // size so that the Count row can still report it.
            if (selected <= kMostSelectionBytes) {
                selection = ReadBytes(text, kind, map, values->first, selected);
            }
        }
    }
    // A selection whose values do not all make bytes has no number.
    const bool number = selected > 0 && selection.size() == selected;

    // Setting text, data or flags below emits itemChanged; the flag makes ItemChanged ignore that,
    // or a refill would be written back to the view as an edit.
    filling_ = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TRow& row = rows_[i];
        QString value;
        bool editable = false;
        switch (row.kind) {
        case TRow::TKind::Caret:
            // Near the end of the text caretBytes is short, and a field that gets no value from it
            // stays blank and read-only.
            if (const auto shown = FormatField(row.field, Unsigned(caretBytes))) {
                value = QString::fromStdString(*shown);
                if (row.field.kind == TValueKind::Latin1 || row.field.kind == TValueKind::Utf8) {
                    // Going through UCS-4 takes a character outside the BMP as one code point, not
                    // as half of a surrogate pair; an empty string gives 0.
                    value = ShownCharacter(value.toUcs4().value(0));
                }
                editable = true;
            }
            break;
        case TRow::TKind::Count:
            if (selected > kMostSelectionBytes) {
                value = tr("%1, more than 64 KiB: no number").arg(ByteCount(selected));
            } else if (selected > 0 && !number) {
                value = tr("%1, not all of them bytes").arg(ByteCount(selected));
            } else if (selected > 0) {
                value = ByteCount(selected);
            }
            break;
        case TRow::TKind::Number:
            if (number) {
                // The sign bit is in the most significant byte, which is the first in big-endian
                // order and the last in little-endian. For the bytes 01 80 the big-endian top is
                // 01, so the signed row equals the unsigned one, 384; the little-endian top is 80,
                // so 32769 unsigned becomes -32767 signed.
                const unsigned char top = static_cast<unsigned char>(
                    row.order == TByteOrder::Big ? selection.front() : selection.back());
                // A number without its sign bit reads the same signed: its unsigned row,
                // made before it, is taken as it is.
                const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const TRow& r) {
                    return r.kind == TRow::TKind::Number && !r.isSigned && r.order == row.order &&
                           r.radix == row.radix;
                });
                if (row.isSigned && (top & 0x80U) == 0 && same != rows_.end()) {
                    value = values_[static_cast<std::size_t>(same - rows_.begin())];
                } else {
                    value = QString::fromStdString(
                        BytesAsNumber(Unsigned(selection), row.order, row.isSigned, row.radix));
                }
                editable = true;
            }
            break;
        }
        // The whole value is kept before the cell's text is shortened, because CopyRow copies from
        // here. A full 64 KiB selection has 524,288 bits, far more than a cell shows.
        values_[i] = value;
        QTableWidgetItem* item = table_->item(static_cast<int>(i), 1);
        const QString shown =
            value.size() > kMostShown
                ? tr("%1… (%2 digits)").arg(value.left(kMostShown)).arg(value.size())
                : value;
        // Unchanged cells are left alone, which spares the table needless change signals and
        // repaints; the flags below are compared for the same reason.
        if (item->text() != shown) {
            item->setText(shown);
        }
        const QString name = table_->item(static_cast<int>(i), 0)->text();
        item->setData(Qt::AccessibleTextRole,
                      tr("%1: %2").arg(name, shown.isEmpty() ? tr("blank") : shown));
        const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                    (editable ? Qt::ItemIsEditable : Qt::NoItemFlags);
        if (item->flags() != flags) {
            item->setFlags(flags);
        }
    }
    filling_ = false;
}

void TValuesPanel::CopyRow(bool withName) {
    // currentRow is -1 when no cell is current. A blank row passes the check and puts an empty
    // value on the clipboard.
    const int row = table_->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) {
        return;
    }
    const QString& value = values_[static_cast<std::size_t>(row)];
    QGuiApplication::clipboard()->setText(
        withName ? tr("%1: %2").arg(table_->item(row, 0)->text(), value) : value);
}

void TValuesPanel::ItemChanged(QTableWidgetItem* item) {
    if (filling_ || item->column() != 1) {
        return;
    }
    // The row number and the text are copied now, since the deferred call runs later, when a
    // refill may have changed the item.
    const auto row = static_cast<std::size_t>(item->row());
    const QString typed = item->text();
    // Once the editor has closed: the edit changes the view, and the table is made again.
    QTimer::singleShot(0, this, [this, row, typed] {
        RunGuarded(window(), [&] {
            // On a refusal the first Update puts the real value back into the cell before the
            // error is shown. The last Update runs in both cases and shows what the view holds
            // after a write.
            if (const std::optional<QString> refused = Write(row, typed)) {
                Update();
                Desktop().ShowError(window(), *refused);
            }
            Update();
        });
    });
}

// Returns the reason for a refusal, or nullopt after a write. The position and the values are
// looked up again here, not taken from the last Update, because the call is deferred. The checks
// on the input and on the bytes to be replaced come before ReplaceRange, so a refused value leaves
// the text as it was.
std::optional<QString> TValuesPanel::Write(std::size_t index, const QString& typed) {
    TByteEdit& view = caret_.View();
    const TBaseKind kind = caret_.Kind();
    const TPieceText& text = TextOf(view);
    TValueMap& map = caret_.Map(kind);
    const std::size_t start = view.SelStart();
    const auto values = map.ValuesAt(text, start, start + view.SelLength());
    const TRow& row = rows_[index];
    const QString name = table_->item(static_cast<int>(index), 0)->text();
    const std::string input = typed.toStdString();
    if (!values) {
        return tr("The caret stands on no value: nothing was written.");
    }
    const std::size_t first = values->first;
    TParsedValue parsed;
    if (row.kind == TRow::TKind::Caret) {
        parsed = ParseField(row.field, input);
    } else {
        // The Count row is never editable, so this branch serves the Number rows. The result has
        // to fill the selection exactly, so its byte count goes into the parse.
        const std::size_t count = values->second - values->first + 1;
        parsed = NumberAsBytes(input, count, row.order, row.isSigned, row.radix);
        // The limits are given as powers of two, as their digits could run to thousands. For two
        // selected bytes the message says -2^15 to 2^15 - 1 signed, or 0 to 2^16 - 1 unsigned.
        if (parsed.error == TValueError::OutOfRange) {
            return tr("%1 is out of range for %2: %3 numbers of %4 bits are %5. Nothing was "
                      "written.")
                .arg(Quoted(typed), name, row.isSigned ? tr("signed") : tr("unsigned"),
                     Grouped(8 * count),
                     row.isSigned ? tr("-2^%1 to 2^%1 - 1").arg(Grouped(8 * count - 1))
                                  : tr("0 to 2^%1 - 1").arg(Grouped(8 * count)));
        }
    }
    if (parsed.error == TValueError::NotANumber) {
        QString what;
        if (row.kind == TRow::TKind::Number || row.field.kind == TValueKind::Unsigned ||
            row.field.kind == TValueKind::Signed) {
            const int radix = row.kind == TRow::TKind::Number ? row.radix : row.field.radix;
            what = radix == 16   ? tr("a hex number (digits 0 to 9 and A to F, no 0x)")
                   : radix == 10 ? tr("a decimal number")
                                 : tr("a binary number");
        } else if (row.field.kind == TValueKind::Float) {
            what = tr("a number (such as 1.5, -2e-3, inf, nan or nan 0x1)");
        } else if (row.field.kind == TValueKind::Bits) {
            what = tr("binary digits");
        } else {
            what = tr("one character");
        }
        return tr("%1 is not %2. Nothing was written.").arg(Quoted(typed), what);
    }
    // Only caret rows get here with this error; the Number rows returned their own message above.
    if (parsed.error == TValueError::OutOfRange) {
        QString range;
        const TValueField& field = row.field;
        if (field.kind == TValueKind::Unsigned || field.kind == TValueKind::Signed) {
            const bool s = field.kind == TValueKind::Signed;
            // The limits are built as bytes and formatted in the row's radix. They are laid out
            // big-endian whatever the field's order, so index 0 is the top byte: for a signed
            // width of 2, 80 00 gives -32768 and 7F FF gives 32767; unsigned, 00 00 and FF FF give
            // 0 and 65535.
            std::string least(field.width, '\0');
            std::string most(field.width, '\xFF');
            if (s) {
                least[0] = '\x80';
                most[0] = '\x7F';
            }
            range = tr("%1 holds %2 to %3")
                        .arg(name,
                             QString::fromStdString(
                                 BytesAsNumber(Unsigned(least), TByteOrder::Big, s, field.radix)),
                             QString::fromStdString(
                                 BytesAsNumber(Unsigned(most), TByteOrder::Big, s, field.radix)));
        } else if (field.kind == TValueKind::Float) {
            range = tr("it is beyond what a %1-bit float holds").arg(8 * field.width);
        } else if (field.kind == TValueKind::Bits) {
            range = tr("a byte has 8 bits");
        } else {
            range = tr("Latin-1 has the characters U+0000 to U+00FF");
        }
        return tr("%1 is out of range: %2. Nothing was written.").arg(Quoted(typed), range);
    }
    const std::size_t count = parsed.bytes.size();
    // Besides giving a message, this protects the range below, where first + count - 1 would fall
    // before `first`, and wrap around at 0.
    if (count == 0) {
        return tr("Nothing to write.");
    }
    // Each value to be overwritten must exist and make a byte, even past the end of a selection. A
    // 4-byte value with 3 bytes left is refused, not cut short.
    const std::string now = ReadBytes(text, kind, map, first, count);
    if (now.size() < count) {
        return tr("%1 needs %2 from the caret on, and %3 %4 there. Nothing was written.")
            .arg(Quoted(typed), ByteCount(count), ByteCount(now.size()),
                 now.size() == 1 ? tr("is") : tr("are"));
    }
    // CharsOf takes the last value inclusively, while its result is used as a half-open range of
    // characters, so end - begin is the length.
    const auto [begin, end] = map.CharsOf(text, first, first + count - 1);
    const std::string old = text.Range(begin, end - begin);
    const std::string written = OverwriteValues(old, kind, parsed.bytes);
    // The anchor and the caret are saved before the replacement, which can move them; keeping both
    // also preserves the direction of the selection.
    const std::size_t anchor = view.AnchorPosition();
    const std::size_t caretAt = view.CaretPosition();
    if (!view.ReplaceRange(
            begin, end - begin,
            QString::fromLatin1(written.data(), static_cast<qsizetype>(written.size())))) {
        return tr("The view takes no edits now: nothing was written.");
    }
    // The same values stay under the caret and the selection.
    if (written.size() == old.size()) {
        view.SetSelection(anchor, caretAt);
    } else if (row.kind == TRow::TKind::Number) {
        view.SetSelection(begin, begin + written.size());
    } else {
        view.SetSelection(begin + 1, begin + 1);
    }
    status_(tr("Wrote %1 from the Values panel").arg(ByteCount(count)));
    return std::nullopt;
}

} // namespace quorvel
