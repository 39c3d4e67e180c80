#pragma once

#include <QTimer>
#include <QWidget>

namespace EditorHost {

class Window;

// The Qt top-level widget of an editor Window: it hands the window manager's requests
// (resize, close), the screen's scale and the key Alt+T to its Window, paints nothing of
// its own (the plug-in's X11 window covers it), and while visible asks the window's
// controller every 30 ms to pass the plug-in's output parameters to its controller.
// GUI thread only.
class EditorWidget final : public QWidget {
    Q_OBJECT

public:
    explicit EditorWidget(Window* owner);

    // The Window is going: while an event is being handled the widget is deleted once that
    // has returned, else at once.
    void dispose();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void onScreenChanged();

    Window* window;
    QTimer idleTimer;
    int eventDepth = 0;
};

} // namespace EditorHost
