#pragma once

#include <QLabel>

// A label whose text reads from bottom to top, for a name in a narrow column (the mixer
// strip's chain name). Its size hints are the plain label's turned on their side. GUI
// thread.
class VerticalLabel : public QLabel {
    Q_OBJECT

public:
    explicit VerticalLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The text is centred in the unrotated hint's rectangle, turned so that it takes the
    // top of the label whatever the label's height.
    void paintEvent(QPaintEvent* event) override;
};
