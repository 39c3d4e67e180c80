/*
 * Takes local paths from a drag's URL list, or from its text lines when that list is empty; URLs
 * from either source pass the same local-file test.
 */
#include "app/droppedfiles.h"

#include <QDir>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

QStringList droppedFilePaths(const QMimeData* data)
{
    QStringList paths;
    if (!data)
        return paths;
    QList<QUrl> urls = data->urls();
    if (urls.isEmpty()) {
        // A run of CR and LF counts as one break, so CRLF text yields no empty lines.
        static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
        for (const QString& line : data->text().split(lineBreaks, Qt::SkipEmptyParts)) {
            const QString entry = line.trimmed();
            if (entry.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                urls.append(QUrl(entry));
            else if (QDir::isAbsolutePath(entry))
                paths.append(entry);
        }
    }
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}
