/*
 * Turns a caught exception into a message-log line and a Qt warning, the exception form handing
 * its type name and text to the text form.
 */
#include "engine/pluginguard.h"

#include "app/messagelog.h"
#include "platform/typename.h"

#include <QtGlobal>

#include <typeinfo>

void reportPluginFault(int line, const char* fileName, const char* function, const char* kind, const char* text)
{
    logMessage(QString::asprintf("Catched exception at %d %s", line, fileName), true);
    if (kind)
        qWarning("%s exception in %s: %s", readableTypeName(kind).c_str(), function, text);
    else
        qWarning("Unknown exception from %s", function);
}

void reportPluginException(int line, const char* fileName, const char* function, const std::exception* exception)
{
    // Dereferencing makes typeid name the thrown type, not std::exception; a null kind selects the
    // unknown-exception warning.
    reportPluginFault(line, fileName, function, exception ? typeid(*exception).name() : nullptr,
                      exception ? exception->what() : "");
}
