#pragma once

#include <QString>

class MyOscConnection;
class QOscMessage;
class QOscValue;

// The OSC monitor: OSC traffic and the dispatcher's complaints as lines of the message
// log, while the main window's showOscMessages is on, through its filters (errors only,
// no errors, texts a line must or must not contain, compared in lower case). GUI thread.

// Writes the line with logMessage when the monitor is on and the line passes.
void logMessageFiltered(const QString& text, bool isError);

// The type name ("Int32", "String" ...) and display text of one argument. Texts that came
// from a peer (strings, symbols, blobs, characters) lose their control characters, so a
// line of the log stays one line.
void oscValueToText(const QOscValue& value, QString& typeName, QString& text);

// The monitor's line of one message: direction, connection and its addresses (unless
// hideAddress), the address and the arguments. The connection may be null.
QString oscMessageLine(MyOscConnection* connection, bool outgoing, const QOscMessage& message, bool hideAddress);

// The text without control characters (line breaks, escapes, deletes).
QString withoutControlCharacters(const QString& text);
