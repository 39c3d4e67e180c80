#pragma once

#include <QString>

#include <array>

// The colour chooser of chains and loops. So far it keeps the six user colour slots the
// whole program shares ("customColor0" .. "customColor5" of "MyConf.xml"); the dialog
// itself arrives with the mixer console's work. GUI thread.
class DialogChooseColor {
public:
    static constexpr int userColorCount = 6;
    // Every slot back to the start value "#232323".
    static void resetUserColors();

    static std::array<QString, userColorCount> userColors; // colour names "#rrggbb"
};
