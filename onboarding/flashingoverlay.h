#pragma once

#include <QWidget>

// The blinking frame laid over a tutorial target: a window of its own (it must also lie
// over an open menu), frameless, click-through, never activated, in the palette's
// "Highlighted Text and Widgets" colour. The window is masked to its border, so its
// inside is no part of it: without a compositor a translucent window's inside is black
// and would hide the target. GUI thread.
class FlashingOverlay : public QWidget {
    Q_OBJECT

public:
    FlashingOverlay();

    bool suppressed = false; // kept hidden (the menu of a menu step is closed)

    static constexpr int borderWidth = 3;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
