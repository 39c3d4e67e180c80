#pragma once

#include <QString>
#include <QWidget>

// The song structure panel's chord magnifier: one text, white on black, centred, large
// enough to read from a distance. It paints with the raster engine like the rest of the
// window: a render-to-texture widget would switch the whole main window to OpenGL
// composition, in which the looper view's native window container leaves every other
// widget unpainted (and each repaint of any widget would cost a full-window composition).
// GUI thread.
class ChordMagnifierWidget : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    void setText(const QString& text);
    QString text() const { return shownText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownText;
};
