#include "script/scripthost.h"

// Interface surfaces of the user (0x40) look in their own folder first.
QStringList ScriptHost::getScriptFolders(int contextFlags) const
{
    const QString data = scriptDataFolder();
    if (data.isEmpty())
        return {QString(), QString()};
    const QString scripts = data + QStringLiteral("/./Scripts");
    if (contextFlags & 0x40)
        return {scripts, data + QStringLiteral("/Interfaces")};
    return {scripts, QString()};
}
