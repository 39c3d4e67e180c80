#pragma once

#include <QString>

// A message of the script language goes to the debug output and to the message log (an
// error line there also shows the error console, without raising it). Any thread.
void logScriptMessage(const QString& text, bool isError);
