#pragma once

#include <QCheckBox>

// A check box whose left-button release also reaches its parent widget: the box toggles as
// usual, then lets the release go on, so a row or table around it sees the click too.
class MyCheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
