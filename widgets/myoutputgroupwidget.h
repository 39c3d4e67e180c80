#pragma once

#include <QWidget>

// The container of the routing dialog's audio-output grid. Its check boxes pass their
// left-button release on after toggling, so the container sees every click: it keeps the
// outputs at two (a third check is undone after the message) and rebuilds the tap grid.
class MyOutputGroupWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
