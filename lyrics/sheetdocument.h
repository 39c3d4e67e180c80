#pragma once

#include <QTextDocument>

// The chord sheet's document. Its HTML comes from song documents, which may come from
// anyone: of the resources it names only images in local files load, files of a sane size,
// never anything over the network or from the program's own resources.
class SheetDocument : public QTextDocument {
    Q_OBJECT

public:
    static constexpr qint64 largestImageBytes = qint64(64) << 20;
    static constexpr qsizetype largestHtmlChars = qsizetype(16) << 20;

    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
