#pragma once

#include <QRubberBand>

// The rubber band of drag and drop feedback, with a caption in its middle (drawn when the
// band is more than 10 pixels wide and high). GUI thread.
class MyQRubberBand : public QRubberBand {
    Q_OBJECT

public:
    MyQRubberBand(Shape shape, QWidget* parent = nullptr);
    ~MyQRubberBand() override;

    // Stores the caption and measures it in the band's font.
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text;
    int halfTextWidth = 0;
    int halfTextHeight = 0;
};
