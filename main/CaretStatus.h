// The caret field of the status bar: where the caret of the focused view stands,
// counted in values of that view from 0 as hex editors count offsets, and the byte it
// stands on in the three bases ("Offset 1,234 (0x4D2) of 10,485,760 bytes: 4D = 077 =
// 01001101"), or the values a selection covers ("Offsets 1,234–1,300 (67 bytes)").
//
// It keeps a value map of each view (engine/ValueMap.h), which Go to, Find and Export
// use too, and follows the caret, the selection, edits and the focus; the field is
// made again once per round of events, so that a burst of moves costs one update. The
// maps sum a view's stored text while the program is idle, a few megabytes at a time,
// after the text was written or edited, so that a query walks little. It
// tells screen readers of a new text through a notice of its own, at most once every
// kAnnounceMs while the caret keeps moving, and gives the text to the focused view as
// its description, which a reader reads when asked where the caret is.
//
// Where the field is too narrow for its text (large offsets in a small window), it shows a
// shorter form of it; screen readers get the whole text. After a conversion that
// stopped on bad input it tells where ("Stopped at line 2, column 2: G is not a Hex
// digit") until the caret moves.
//
// While the focused view reads from a file shown from disk that changed or was deleted, the
// field ends with a mark that says so (" · changed on disk"), in each of its forms and to
// screen readers, through moves and commands, until the view no longer reads from such a
// file: the status text the next command writes does not take the warning away.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/FileBytes.h"
#include "engine/ValueMap.h"

#include <QBasicTimer>
#include <QObject>
#include <QString>

#include <QStringList>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QFontMetrics;
class QLabel;
class QStatusBar;

namespace quorvel {

class TByteEdit;
class TStatusNotice;

// A number as the field writes it, in groups of three digits: "10,485,760".
QString Grouped(std::size_t n);
// A count of bytes as the field writes it: "1 byte", "10,485,760 bytes".
QString ByteCount(std::size_t n);
// A character as the field names it: itself, or its code ("U+0009") for a control
// character, a space other than ' ' and any other that prints nothing.
QString ShownCharacter(char32_t c);
// The first of `forms` (a text, then shorter forms of it) that fits in `width` pixels,
// or the last one cut short with an ellipsis.
QString FittingForm(const QStringList& forms, const QFontMetrics& metrics, int width);

class TCaretStatus : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnnounceMs = 700;

    // Adds the field to `bar`, after what it holds. The views of the three bases, in
    // the order of TBaseKind.
    TCaretStatus(QStatusBar* bar, std::array<TByteEdit*, 3> views);

    QLabel* Field() const { return field_; }
    // The view the commands of the Edit menu act on: the focused view, or the view
    // that had the focus last.
    TBaseKind Kind() const { return kind_; }
    TByteEdit& View() const { return *views_[static_cast<std::size_t>(kind_)]; }
    TValueMap& Map(TBaseKind kind) { return maps_[static_cast<std::size_t>(kind)]; }
    // Makes the field's text now.
    void Update();
    // The text screen readers get: the field's whole text, which it may show shorter.
    const QString& WholeText() const { return whole_; }
    // Tells where a conversion from `kind` stopped: the bad character at `start`, or
    // the `length` digits there of a value above 255, with their line and column from
    // 1, as the command line counts them. The field says it until the caret moves;
    // screen readers hear it once the events of now are done (the error dialog closed,
    // the status text told).
    void ShowStop(TBaseKind kind, TConversionStop stop, std::size_t start, std::size_t length);
    // Told that a file the views read from changed or was deleted on disk: the field says
    // so from the next round of events.
    void FilesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Changed();
    QStringList Describe(bool marked);
    // Changed when a file the focused view reads from changed on disk, else Deleted when
    // one was deleted, else nothing.
    std::optional<TFileBytes::TState> DiskState();
    void ShowFitting();

    // A stop told by the field, and the selection of its view then.
    struct TStopShown {
        TBaseKind kind;
        std::size_t anchor;
        std::size_t caret;
        QStringList forms;
    };

    QLabel* field_;
    TStatusNotice* notice_;
    std::array<TByteEdit*, 3> views_;
    std::array<TValueMap, 3> maps_{TValueMap(TBaseKind::bkHex), TValueMap(TBaseKind::bkDec),
                                   TValueMap(TBaseKind::bkBin)};
    TBaseKind kind_ = TBaseKind::bkHex;
    QBasicTimer update_;   // the field is made again once the events of now are done
    QBasicTimer building_; // the maps are made while the program is idle
    QBasicTimer announce_; // the next time screen readers may be told
    QString announced_;
    QStringList forms_; // of the text shown, the whole one first
    QString whole_;
    std::optional<TStopShown> stop_;
    // The files each view's text reads from, found again after the text changes (the
    // pieces are walked then only); none are looked for before a file is told changed.
    using TFiles = std::vector<std::weak_ptr<const TFileBytes>>;
    std::array<std::optional<TFiles>, 3> files_;
    bool filesChanged_ = false; // some file was told changed or deleted
};

} // namespace quorvel
