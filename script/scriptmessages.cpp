#include "script/scriptmessages.h"

#include "app/messagelog.h"

#include <QtGlobal>

void logScriptMessage(const QString& text, bool isError)
{
    qDebug("%s", qUtf8Printable(text));
    logMessage(text, isError);
}
