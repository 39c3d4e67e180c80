/*
 * Builds the paths of loop data files and shared track documents as plain strings, with tests that
 * keep separators out of ids and shared names.
 */
#include "model/loopdatapaths.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"

#include <algorithm>

namespace {

constexpr int longestLoopId = 64;

bool isLoopIdCharacter(QChar c)
{
    // Only ASCII ranges count; QChar::isLetterOrNumber would also admit letters of other scripts.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') || c == QLatin1Char('_');
}

} // namespace

bool isSafeLoopId(const QString& id)
{
    // std::all_of is true for an empty range, so without the first test an empty id would pass and
    // name a bare ".wav".
    return !id.isEmpty() && id.size() <= longestLoopId && std::all_of(id.begin(), id.end(), isLoopIdCharacter);
}

bool isPlainFileName(const QString& name)
{
    // Dots are refused only as the whole name: "..a" passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString loopDataFolder(const QString& documentPath, const QString& subfolder)
{
    return inDataFolder(withoutExtension(documentPath)) + QLatin1Char('/') + subfolder + QLatin1Char('/');
}

QString sharedTrackDocumentPath(const QString& sharedName)
{
    if (!isPlainFileName(sharedName)) {
        logMessage(QStringLiteral("The shared track name \"%1\" cannot name a file; its loop data is left alone")
                       .arg(sharedName),
                   true);
        return {};
    }
    return QStringLiteral("./Tracks/") + sharedName + QStringLiteral(".xml");
}
