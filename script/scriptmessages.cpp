/*
 * Sends script messages to qDebug and the message log; quotedForMessage cuts a 500-character text
 * to 200 plus "... (500 characters)".
 */
#include "script/scriptmessages.h"

#include "app/messagelog.h"

#include <QtGlobal>

void logScriptMessage(const QString& text, bool isError)
{
    qDebug("%s", qUtf8Printable(text));
    logMessage(text, isError);
}

QString quotedForMessage(const QString& text)
{
    if (text.size() <= quotedTextLimit)
        return text;
    return text.left(quotedTextLimit) + QStringLiteral("... (%1 characters)").arg(text.size());
}
