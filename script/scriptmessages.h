#pragma once

#include <QString>

// A message of the script language goes to the debug output and to the message log (an
// error line there also shows the error console, without raising it). Any thread.
void logScriptMessage(const QString& text, bool isError);

// The longest script text a message quotes whole.
constexpr int quotedTextLimit = 200;

// A line or word of a script as a message quotes it: a longer one is cut after
// quotedTextLimit characters and marked with its full length, so that one huge line of a
// script never fills the log.
QString quotedForMessage(const QString& text);
