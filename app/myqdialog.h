#pragma once

#include <QDialog>

class MyNativeEventFilter;
class QWindow;

// The base of every dialog of the program. A performer keeps dialogs above the main window
// while playing, so each dialog carries a stay-on-top state of its own (applied at every
// show and kept across hiding), the keys Alt+T (toggle stay-on-top) and Alt+O (opacity),
// and a signal before it hides. GUI thread only.
class MyQDialog : public QDialog {
    Q_OBJECT

public:
    explicit MyQDialog(QWidget* parent = nullptr);
    ~MyQDialog() override;

    // Sets the wanted stay-on-top state; applied at once when the dialog is shown,
    // otherwise at its next show.
    void setAlwaysOnTop(bool on);

    bool hasNativeWindow = false; // the dialog has received its native window
    bool alwaysOnTop = false;     // the state the dialog wants (false while suspended)

Q_SIGNALS:
    // Emitted before the dialog hides (its opacity dialog closes on it).
    void aboutToHide();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    MyNativeEventFilter* keyFilter;
};

// The dialog that was shown in the window, or null.
MyQDialog* dialogForWindowHandle(QWindow* window);

// Take every dialog out of the stay-on-top layer, and put back the state each had at the
// outermost suspension. Nested pairs restore only at the outermost restore; a dialog made
// during a suspension is touched only by the suspensions that come after it.
void suspendDialogsAlwaysOnTop();
void restoreDialogsAlwaysOnTop();
