#pragma once

#include <QString>
#include <QTabWidget>

// The main tab widget of the window (chain editor, looper view, persistent chains): a
// tab widget that shows a caption (the song's name) in bold in its tab bar and hands its
// right clicks to the window. GUI thread.
class CustomTabWidget : public QTabWidget {
    Q_OBJECT

public:
    explicit CustomTabWidget(QWidget* parent = nullptr);
    ~CustomTabWidget() override;

    QString title; // the caption; the window-title refresh sets it and repaints

protected:
    void paintEvent(QPaintEvent* event) override;
};
