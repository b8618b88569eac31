// The size of the three views' text, as text editors zoom it: a step larger (Ctrl+Plus),
// a step smaller (Ctrl+Minus), back to the window's own size (Ctrl+0), and Ctrl with the
// mouse wheel over a view. Only the views' font changes: the window keeps its layout,
// and the views wrap their lines anew. The size is not kept from one run to the next.
#pragma once

#include <QObject>

#include <array>

namespace quorvel {

class TByteEdit;

class TViewZoom : public QObject {
    Q_OBJECT
public:
    // The sizes of the views' text, in pixels; the window's own is kDefaultSize.
    static constexpr std::array<int, 15> kSizes = {7,  8,  9,  10, 11, 12, 13, 14,
                                                   16, 18, 20, 24, 28, 32, 40};
    static constexpr int kDefaultSize = 11;

    TViewZoom(QObject* parent, std::array<TByteEdit*, 3> views);

    void ZoomIn() { Step(1); }
    void ZoomOut() { Step(-1); }
    void Reset();
    int Size() const { return kSizes[index_]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int steps);
    void Apply();

    std::array<TByteEdit*, 3> views_;
    std::size_t index_;
    int wheelRemainder_ = 0; // of a wheel that turns in parts of a step
};

} // namespace quorvel
