#pragma once

#include <QPushButton>

// A user script button of "MyScriptWidgets.xml"; what it runs arrives with the script
// buttons. GUI thread.
class MyScriptButton : public QPushButton {
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    bool songSpecific = false; // the button belongs to the current song
};
