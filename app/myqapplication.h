#pragma once

#include <QApplication>

// The program's application object. It keeps the mouse wheel from changing a combo box or
// spin box that has no keyboard focus, its text included (or scrolling what is around
// it), and shows every
// key press and release to the main window first, for the looper view's Ctrl mode.
class MyQApplication : public QApplication {
public:
    MyQApplication(int& argc, char** argv);
    ~MyQApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
