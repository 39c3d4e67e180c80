#include "widgets/dialogchoosecolor.h"

std::array<QString, DialogChooseColor::userColorCount> DialogChooseColor::userColors;

void DialogChooseColor::resetUserColors()
{
    userColors.fill(QStringLiteral("#232323"));
}
