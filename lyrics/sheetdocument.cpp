/*
 * Supplies the images that a sheet's HTML names and measures its text before it is shown. Qt calls
 * loadResource for a resource the document does not hold yet, while refusalToShow works on the
 * HTML string alone, so a sheet can be turned down before any document parses it.
 */
#include "lyrics/sheetdocument.h"

#include "app/messagelog.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>

QVariant SheetDocument::loadResource(int type, const QUrl& name)
{
    if (type != QTextDocument::ImageResource || !name.isLocalFile())
        return {};
    const QFileInfo info(name.toLocalFile());
    if (!info.isFile() || info.size() > largestImageBytes) {
        logMessage(QStringLiteral("Chord sheet: the image \"%1\" is no file of at most %2 MiB and is not shown")
                       .arg(name.toLocalFile())
                       .arg(largestImageBytes >> 20),
                   false);
        return {};
    }
    QImage image(info.absoluteFilePath());
    // Kept in the document so that later layouts do not read the file again.
    addResource(type, name, image);
    return image;
}

qsizetype SheetDocument::textCharacters(const QString& html)
{
    qsizetype count = 0;
    bool inTag = false;
    bool inEntity = false;
    // One pass without a parser: "<b>A&amp;B</b>" gives 3, as tags add nothing and the entity adds
    // one at its semicolon. White space between tags counts too.
    for (const QChar c : html) {
        if (inTag) {
            inTag = c != QLatin1Char('>');
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            inEntity = false;
        } else if (inEntity) {
            inEntity = c != QLatin1Char(';') && !c.isSpace();
            count += inEntity ? 0 : 1;
        } else if (c == QLatin1Char('&')) {
            inEntity = true;
        } else {
            ++count;
        }
    }
    return count;
}

QString SheetDocument::refusalToShow(const QString& html)
{
    const qsizetype text = textCharacters(html);
    if (text > largestTextChars)
        return QStringLiteral("of %1 characters of text is larger than the %2 a song shows")
            .arg(text)
            .arg(largestTextChars);
    return {};
}
