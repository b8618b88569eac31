/*
 * Turns key presses into cursor moves and edits of the document. KeyPress looks a key up in the
 * binding table and hands its command to Run, or else inserts the text the key types. Moves go
 * through SetCursor, which clamps them to the text and tells the surface. Edits go through Edit to
 * the document and leave the cursor alone: TextChanged places it, and ChangeDone, which needs
 * TextChanged to have run first, then tells the surface. Vertical moves share a goal x kept in the
 * cursor, which MoveCursor drops for other moves.
 */
#include "textview/EditController.h"

#include "textview/ByteEdit.h"
#include "textview/WordMotion.h"

#include <QKeyEvent>

#include <algorithm>

namespace quorvel {

namespace {

using K = QKeySequence;
using C = TEditCommand;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;

// The keys of the view. Where Qt has a standard key it is matched as the platform binds
// it; the keys after it are taken on every platform.
const TKeyBinding kKeys[] = {
    {K::MoveToPreviousChar, {Qt::Key_Left}, C::CharLeft, false},
    {K::MoveToNextChar, {Qt::Key_Right}, C::CharRight, false},
    {K::SelectPreviousChar, {kShift | Qt::Key_Left}, C::CharLeft, true},
    {K::SelectNextChar, {kShift | Qt::Key_Right}, C::CharRight, true},
    {K::MoveToPreviousWord, {kCtrl | Qt::Key_Left}, C::WordLeft, false},
    {K::MoveToNextWord, {kCtrl | Qt::Key_Right}, C::WordRight, false},
    {K::SelectPreviousWord, {kCtrl | kShift | Qt::Key_Left}, C::WordLeft, true},
    {K::SelectNextWord, {kCtrl | kShift | Qt::Key_Right}, C::WordRight, true},
    {K::MoveToPreviousLine, {Qt::Key_Up}, C::RowUp, false},
    {K::MoveToNextLine, {Qt::Key_Down}, C::RowDown, false},
    {K::SelectPreviousLine, {kShift | Qt::Key_Up}, C::RowUp, true},
    {K::SelectNextLine, {kShift | Qt::Key_Down}, C::RowDown, true},
    {K::MoveToPreviousPage, {Qt::Key_PageUp}, C::PageUp, false},
    {K::MoveToNextPage, {Qt::Key_PageDown}, C::PageDown, false},
    {K::SelectPreviousPage, {kShift | Qt::Key_PageUp}, C::PageUp, true},
    {K::SelectNextPage, {kShift | Qt::Key_PageDown}, C::PageDown, true},
    {K::MoveToStartOfLine, {Qt::Key_Home}, C::RowStart, false},
    {K::MoveToEndOfLine, {Qt::Key_End}, C::RowEnd, false},
    {K::SelectStartOfLine, {kShift | Qt::Key_Home}, C::RowStart, true},
    {K::SelectEndOfLine, {kShift | Qt::Key_End}, C::RowEnd, true},
    {K::MoveToStartOfDocument, {kCtrl | Qt::Key_Home}, C::TextStart, false},
    {K::MoveToEndOfDocument, {kCtrl | Qt::Key_End}, C::TextEnd, false},
    {K::SelectStartOfDocument, {kCtrl | kShift | Qt::Key_Home}, C::TextStart, true},
    {K::SelectEndOfDocument, {kCtrl | kShift | Qt::Key_End}, C::TextEnd, true},
    {K::Undo, {kCtrl | Qt::Key_Z}, C::Undo, false},
    {K::Redo, {kCtrl | Qt::Key_Y, kCtrl | kShift | Qt::Key_Z}, C::Redo, false},
    {K::Cut, {kCtrl | Qt::Key_X, kShift | Qt::Key_Delete}, C::Cut, false},
    {K::Copy, {kCtrl | Qt::Key_C, kCtrl | Qt::Key_Insert}, C::Copy, false},
    {K::Paste, {kCtrl | Qt::Key_V, kShift | Qt::Key_Insert}, C::Paste, false},
    {K::SelectAll, {kCtrl | Qt::Key_A}, C::SelectAll, false},
    {K::DeleteStartOfWord, {kCtrl | Qt::Key_Backspace}, C::DeleteWordBack, false},
    {K::DeleteEndOfWord, {kCtrl | Qt::Key_Delete}, C::DeleteWordForward, false},
    {K::Backspace, {Qt::Key_Backspace, kShift | Qt::Key_Backspace}, C::DeleteBack, false},
    {K::Delete, {Qt::Key_Delete}, C::DeleteForward, false},
    {K::InsertParagraphSeparator, {Qt::Key_Return, Qt::Key_Enter}, C::InsertBreak, false},
    {K::InsertLineSeparator,
     {kShift | Qt::Key_Return, kShift | Qt::Key_Enter},
     C::InsertBreak,
     false},
    {K::UnknownKey, {Qt::Key_Menu, kShift | Qt::Key_F10}, C::ContextMenu, false},
    {K::UnknownKey, {Qt::Key_Insert}, C::Nothing, false},
};

// Text that a key types: printable characters only (Tab, Escape and other control keys
// are never typed), and no Ctrl shortcut (Ctrl with Alt is AltGr on some systems).
bool IsTyping(const QKeyEvent* event) {
    const QString text = event->text();
    const auto mods = event->modifiers();
    // Empty text has to be refused here: all_of below is true for an empty range, so a bare
    // modifier key would count as typing.
    if (text.isEmpty() || ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))) {
        return false;
    }
    // Tested by UTF-16 unit. Both halves of a surrogate pair lie far above 0x7F, so characters
    // outside the basic plane pass; a single control character refuses the whole text.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F; });
}

} // namespace

// The view becomes the QObject parent, so it deletes a controller that is still its child when it
// is destroyed.
TEditController::TEditController(TByteEdit& view, IEditSurface& surface, TTextDocument& doc,
                                 const TRowLayout& layout)
    : QObject(&view), view_(view), surface_(surface), doc_(doc), layout_(layout) {}

// ---- The cursor -----------------------------------------------------------------------

void TEditController::SetCursor(std::size_t anchor, std::size_t caret, bool scroll) {
    // Copied before the change, so that the surface gets the old cursor to compare with the new
    // one.
    const TTextCursor before = cursor_;
    // Both ends may equal the size, which is the place after the last character; anything beyond
    // is pulled back to it.
    cursor_.Select(std::min(anchor, doc_.Size()), std::min(caret, doc_.Size()));
    surface_.CursorMoved(before, scroll);
}

// Extending keeps the anchor and moves only the caret; otherwise both ends go to `pos`, which
// drops the selection. Callers that move by rows pass keepGoalX, the others start a new goal x
// with their next vertical move.
void TEditController::MoveCursor(std::size_t pos, bool extend, bool keepGoalX) {
    if (!keepGoalX) {
        cursor_.ForgetGoalX();
    }
    SetCursor(extend ? cursor_.Anchor() : pos, pos, true);
}

// Leaves the caret after the inserted text: 3 positions added at 10 put it at 13, and a pure
// deletion puts it at `pos`. The old cursor is saved first because ChangeDone reports it.
void TEditController::TextChanged(const TTextChange& change) {
    beforeChange_ = cursor_;
    cursor_.Collapse(change.written ? 0 : change.pos + change.added);
}

// Reports the move that TextChanged made, without asking for a scroll.
void TEditController::ChangeDone(const TTextChange& /*change*/) {
    surface_.CursorMoved(beforeChange_, false);
}

// ---- Edits ----------------------------------------------------------------------------

bool TEditController::Edit(std::size_t pos, std::size_t length, TEditText piece,
                           TTextDocument::TEditKind kind) {
    // The one gate for the edits made in this class. The callers here ignore the result, so a
    // refused edit leaves text and cursor as they were.
    if (!view_.TakesEdits()) {
        return false;
    }
    doc_.Edit(pos, length, std::move(piece), kind); // told to every observer
    return true;
}

// Replaces the selection in a single edit instead of deleting first and inserting after; without a
// selection the length is 0 and the text is only inserted.
void TEditController::InsertFromUser(QStringView text, TTextDocument::TEditKind kind) {
    Edit(cursor_.SelStart(), cursor_.SelLength(), TTextDocument::FromUser(text), kind);
}

// An empty range makes no edit at all, as when a delete command finds its stop at the caret
// itself.
void TEditController::DeleteRange(std::size_t from, std::size_t to) {
    if (to > from) {
        Edit(from, to - from, {});
    }
}

void TEditController::ClearSelection() {
    if (cursor_.HasSelection()) {
        DeleteRange(cursor_.SelStart(), cursor_.SelEnd());
    }
}

// ---- Keys -----------------------------------------------------------------------------

std::span<const TKeyBinding> TEditController::KeyTable() {
    // The span points at a static array, so it stays valid after the call.
    return kKeys;
}

const TKeyBinding* TEditController::Match(const QKeyEvent* event) {
    // Without this, Enter or an arrow on the keypad would carry an extra modifier and equal no key
    // of the table.
    const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const QKeyCombination pressed(mods, Qt::Key(event->key()));
    // Without this check an unrecognised key pressed without modifiers would equal the spare place
    // in the table's first binding and move the caret left.
    if (pressed.key() == Qt::Key_unknown) {
        return nullptr; // the table's unused places
    }
    // The table's own keys first: comparing them is cheap, a standard key is looked up.
    for (const TKeyBinding& binding : kKeys) {
        // Modifiers must agree exactly, so Ctrl+Shift+Z finds Redo and not Undo.
        if (std::find(binding.keys.begin(), binding.keys.end(), pressed) != binding.keys.end()) {
            return &binding;
        }
    }
    // Reached only by keys the table does not list, so a listed key keeps its command even where
    // the platform binds it to something else.
    for (const TKeyBinding& binding : kKeys) {
        if (binding.standard != K::UnknownKey && event->matches(binding.standard)) {
            return &binding;
        }
    }
    return nullptr;
}

// Text typed with Alt held is not claimed here unless the table has the key, though KeyPress still
// inserts it.
bool TEditController::IsOwnShortcut(const QKeyEvent* event) const {
    return Match(event) != nullptr || (IsTyping(event) && !(event->modifiers() & Qt::AltModifier));
}

bool TEditController::KeyPress(QKeyEvent* event) {
    // Printable text without Ctrl or Alt is no key of the table: typed at once.
    const bool plainTyping =
        IsTyping(event) && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (const TKeyBinding* binding = plainTyping ? nullptr : Match(event)) {
        // The offer below has to come after this call, when the selection has its new extent.
        Run(binding->command, binding->select);
        if (binding->select) {
            surface_.OfferSelectionSoon(); // as a mouse selection is offered
        }
        // Taken even if nothing happened, as with plain Insert, bound to Nothing, or an edit the
        // view refuses.
        return true;
    }
    if (!IsTyping(event)) {
        return false;
    }
    InsertFromUser(event->text(), TTextDocument::TEditKind::Typing);
    return true;
}

// `select` matters to the moves only; the other commands ignore it.
void TEditController::Run(TEditCommand command, bool select) {
    TByteEdit& v = view_;
    const TTextDocument& doc = doc_;
    const std::size_t caret = cursor_.Position();
    switch (command) {
    case C::CharLeft:
    case C::CharRight: {
        const bool right = command == C::CharRight;
        // Without Shift a selection collapses to the side of the arrow and no step is made: with 3
        // to 7 selected, Left goes to 3 and Right to 7.
        if (!select && cursor_.HasSelection()) {
            MoveCursor(right ? cursor_.SelEnd() : cursor_.SelStart(), false);
        } else {
            MoveCursor(right ? doc.NextChar(caret) : doc.PrevChar(caret), select);
        }
        break;
    }
    case C::WordLeft:
        // Word moves start from the caret even when there is a selection, unlike Left and Right.
        MoveCursor(PrevWordStop(doc, caret), select);
        break;
    case C::WordRight:
        MoveCursor(NextWordStop(doc, caret), select);
        break;
    case C::RowUp:
    case C::RowDown:
    case C::PageUp:
    case C::PageDown:
        MoveVertically(command, select);
        break;
    case C::RowStart:
    case C::RowEnd: {
        const TTextRow row = surface_.RowAt(caret);
        std::size_t pos = command == C::RowEnd ? row.end : row.start;
        // The end of a wrapped row is also the start of the next one. In a row from 0 to 10 with a
        // space at 9, End goes to 9, since 10 would show the caret a row lower. The length test
        // keeps the subtraction inside the row.
        if (command == C::RowEnd && row.Wrapped() && row.end > row.start &&
            doc.Store().At(row.end - 1) == ' ') {
            pos = row.end - 1; // before the space that wraps the row, so as to stay on it
        }
        MoveCursor(pos, select);
        break;
    }
    case C::TextStart:
        MoveCursor(0, select);
        break;
    case C::TextEnd:
        MoveCursor(doc.Size(), select);
        break;
    case C::DeleteBack:
    case C::DeleteForward:
    case C::DeleteWordBack:
    case C::DeleteWordForward:
        // A selection is all that goes, even for the word commands: no further character or word
        // is taken with it.
        if (cursor_.HasSelection()) {
            ClearSelection();
        } else if (command == C::DeleteBack) {
            DeleteRange(doc.PrevChar(caret), caret);
        } else if (command == C::DeleteForward) {
            DeleteRange(caret, doc.NextChar(caret));
        } else if (command == C::DeleteWordBack) {
            DeleteRange(PrevWordStop(doc, caret), caret);
        } else {
            DeleteRange(caret, NextWordStop(doc, caret));
        }
        break;
    case C::InsertBreak:
        InsertFromUser(u"\r\n");
        break;
    case C::Undo:
        v.Undo();
        break;
    case C::Redo:
        v.Redo();
        break;
    case C::Cut:
        v.CutToClipboard();
        break;
    case C::Copy:
        v.CopyToClipboard();
        break;
    case C::Paste:
        v.PasteFromClipboard();
        break;
    case C::SelectAll:
        v.SelectAll();
        break;
    case C::ContextMenu:
        surface_.RequestKeyboardMenu();
        break;
    case C::Nothing:
        break;
    }
}

// Up, Down, Page Up and Page Down keep the x the caret had before the first of them.
// Up and Page Up on the first row leave the caret and the selection as they are, but
// Shift+Up, which selects to the start; Down and Page Down past the last row go to the
// end.
void TEditController::MoveVertically(TEditCommand command, bool select) {
    const TTextRow row = surface_.RowAt(cursor_.Position());
    // Set by the first vertical move of a run and reused by the next ones, so a short row on the
    // way does not pull the caret left for good.
    if (!cursor_.GoalX()) {
        cursor_.SetGoalX(layout_.XOf(row, cursor_.Position()));
    }
    const bool down = command == C::RowDown || command == C::PageDown;
    const bool page = command == C::PageUp || command == C::PageDown;
    // A page is one row less than fits, so that one row stays in view: 20 full rows give a step of
    // 19. The outer max still moves by a row in a view one row high.
    const int count = page ? std::max(1, surface_.FullRows() - 1) : 1;
    TTextRow target = row;
    // Steps `target` in place and returns how many rows it really went, which is fewer than asked
    // at either end of the text.
    const int moved = surface_.MoveRows(target, down ? count : -count);
    std::size_t pos = layout_.PositionInRow(target, *cursor_.GoalX());
    if (!down && moved == 0) {
        if (command == C::RowUp && select) {
            MoveCursor(0, true, true);
        }
        return;
    }
    // With 5 rows left below and a step of 19, `moved` is 5 and the caret goes to the end of the
    // text, not to the goal x on the last row.
    if (down && moved < count) {
        pos = doc_.Size(); // ran out of rows: to the end
    }
    if (page) {
        // Scrolls by the rows the caret moves, so the caret keeps its height on screen unless the
        // scroll stops at an end of the text.
        surface_.ScrollRows(down ? moved : -moved);
    }
    MoveCursor(pos, select, true);
}

// ---- Lines ----------------------------------------------------------------------------

std::pair<std::size_t, std::size_t> TEditController::LineAt(std::size_t pos) const {
    // Works on the store's lines, not on the rows of the layout, so a line wrapped over several
    // rows comes back whole.
    const ITextStore& store = doc_.Store();
    const std::size_t line = store.LineOf(pos);
    return {store.LineStart(line), store.LineEnd(line)};
}

} // namespace quorvel
