#include "midi/dialogmidiconsole.h"

DialogMidiConsole::DialogMidiConsole(QWidget* parent)
    : MyQDialog(parent)
{
    setWindowTitle(QStringLiteral("MIDI monitor"));
}
