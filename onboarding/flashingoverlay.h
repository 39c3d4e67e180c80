#pragma once

#include <QWidget>

// The blinking frame laid over a tutorial target: a window of its own, frameless,
// click-through, never activated, drawn as a rounded rectangle in the palette's
// "Highlighted Text and Widgets" colour. GUI thread.
class FlashingOverlay : public QWidget {
    Q_OBJECT

public:
    FlashingOverlay();

    bool suppressed = false; // kept hidden (the menu of a menu step is closed)

protected:
    void paintEvent(QPaintEvent* event) override;
};
