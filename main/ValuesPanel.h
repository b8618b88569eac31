// The Values panel: what the bytes of the focused view mean, in a dock below the views.
// From the byte of the caret (or the selection's first) on: the 8- to 64-bit integers,
// unsigned and signed, in both byte orders, in decimal and in hex, the 32- and 64-bit
// floats, the bits both ways and the characters (engine/ByteValues.h); and a
// selection of up to kMostSelectionBytes as one number of any size (engine/BigNumber.h).
// Rows that need more bytes than remain are blank.
//
// A row's value is copied with Ctrl+C or the table's context menu. A value typed into a
// row is written over the bytes it stands for, in the view's base, as one edit that
// Undo takes back; a text that is no value of the row is refused with the reason, and
// nothing is written.
//
// The table is made again once per round of events after the caret, the selection,
// the text or the focus changed, while the panel is shown. Its cells tell screen
// readers their row's name and value; a very long value (a large selection in binary)
// shows its start, and is copied whole.
#pragma once

#include "engine/ByteValues.h"

#include <QBasicTimer>
#include <QDockWidget>
#include <QString>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QTableWidget;
class QTableWidgetItem;

namespace quorvel {

class TByteEdit;
class TCaretStatus;

class TValuesPanel : public QDockWidget {
    Q_OBJECT
public:
    static constexpr std::size_t kMostSelectionBytes = 64 << 10;
    // The characters of a value that its cell shows, at most.
    static constexpr int kMostShown = 512;

    // `caret` tells the focused view and keeps its value map; `status` tells the
    // window's status bar what an edit did.
    TValuesPanel(QWidget* window, TCaretStatus& caret, std::array<TByteEdit*, 3> views,
                 std::function<void(const QString&)> status);

    QTableWidget* Table() const { return table_; }
    // Makes the table now.
    void Update();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // What a row shows: a field of the caret's bytes, or the selection as one number.
    struct TRow {
        enum class TKind { Caret, Count, Number } kind;
        TValueField field;     // Caret
        TByteOrder order{};    // Number
        bool isSigned = false; // Number
        int radix = 10;        // Number
    };

    void Changed();
    void AddRows();
    void ItemChanged(QTableWidgetItem* item);
    // Writes what the user typed into row `row`; the reason when it cannot be.
    std::optional<QString> Write(std::size_t row, const QString& typed);
    void CopyRow(bool withName);

    TCaretStatus& caret_;
    std::function<void(const QString&)> status_;
    QTableWidget* table_;
    QAction* copy_;
    QAction* copyRow_;
    std::vector<TRow> rows_;
    std::vector<QString> values_; // each row's whole value
    bool filling_ = false;        // the table is being made: its changes are not the user's
    QBasicTimer update_;
};

} // namespace quorvel
