#pragma once

#include "app/myqdialog.h"

class MyScriptButton;
class QHBoxLayout;

// The floating "Script Buttons window": the window copies of the script buttons in three
// centred rows (top, middle, bottom). Closing it only hides it; the main window owns it.
// GUI thread.
class DialogButtonsWindow : public MyQDialog {
    Q_OBJECT

public:
    explicit DialogButtonsWindow(QWidget* parent = nullptr);

    // Appends the button to row position (0, 1 or 2); any other position adds nothing.
    void addButton(int position, MyScriptButton* button);
    // Moves the button from the row its position names to the end of newPosition's row
    // (outside 0 to 2: to no row) and refreshes the pair's look; nothing for no button or
    // an unchanged row. The caller sets the button's position afterwards.
    void moveButton(MyScriptButton* button, int newPosition);

    // The layout of row position, or null outside 0 to 2.
    QHBoxLayout* rowLayout(int position) const;

private:
    QHBoxLayout* rows[3] = {};
};
