#pragma once

#include <QOpenGLWidget>
#include <QString>

// The song structure panel's chord magnifier: one text, white on black, centred, large
// enough to read from a distance. GUI thread.
class ChordMagnifierWidget : public QOpenGLWidget {
    Q_OBJECT

public:
    using QOpenGLWidget::QOpenGLWidget;

    void setText(const QString& text);
    QString text() const { return shownText; }

protected:
    void paintGL() override;

private:
    QString shownText;
};
