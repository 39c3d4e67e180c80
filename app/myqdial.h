#pragma once

#include <QDial>
#include <QPixmap>
#include <QPoint>

#include <memory>

namespace Ui {
class MyQDial;
}

// A knob drawn from a picture with an indicator dot. Its value runs from 0 to 2 and
// changes by dragging (right or up raises it, 0.003 per pixel, 0.009 with Ctrl) or by
// the wheel (0.012 per notch, 0.048 with Ctrl). After every step it emits valueChanged(0);
// listeners read value. The dial's own integer value is not used. GUI thread.
class MyQDial : public QDial {
    Q_OBJECT
    Q_PROPERTY(QPixmap backgroundImage READ backgroundImage WRITE setBackgroundImage)

public:
    explicit MyQDial(QWidget* parent = nullptr);
    ~MyQDial() override;

    // The knob picture; a null picture stops all painting of the dial.
    QPixmap backgroundImage() const;
    void setBackgroundImage(const QPixmap& image);

    float value = 0.0f; // always within 0 to 2

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void anchor(const QPoint& screenPosition);
    void setValueAndTell(float newValue);

    std::unique_ptr<Ui::MyQDial> ui;
    QPixmap background;
    QPoint pressPosition; // mouse position on the screen at the last anchoring
    float valueAtPress = 0.0f;
    bool ctrlAtPress = false;
};
