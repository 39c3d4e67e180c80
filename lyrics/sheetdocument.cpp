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
    addResource(type, name, image);
    return image;
}
