/*
 * Turns the string literal macro CADENZIO_VERSION_TEXT into a QString.
 */
#include "app/programversion.h"

QString currentVersionText()
{
    return QStringLiteral(CADENZIO_VERSION_TEXT);
}
