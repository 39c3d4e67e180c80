#pragma once

#include <QString>
#include <QTabWidget>

// The main tab widget of the window (chain editor, looper view, persistent chains): a
// tab widget that paints a title (the song's name) in bold over its tab bar, centred on
// the window, and hands its right clicks to the window. GUI thread.
class CustomTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit CustomTabWidget(QWidget* parent = nullptr);
    ~CustomTabWidget() override;

    QString title; // the window-title refresh sets it and repaints

    // The title's size in points: the song file name's text size, set when the window
    // applies its text sizes.
    static inline float titlePointSize = 12.0f;

protected:
    void paintEvent(QPaintEvent* event) override;
};
