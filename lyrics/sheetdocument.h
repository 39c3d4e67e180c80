#pragma once

#include <QTextDocument>

// The chord sheet's document. Its HTML comes from song documents, which may come from
// anyone: of the resources it names only images in local files load, files of a sane size,
// never anything over the network or from the program's own resources.
class SheetDocument : public QTextDocument {
    Q_OBJECT

public:
    static constexpr qint64 largestImageBytes = qint64(64) << 20;
    // A sheet shows when its text (the characters outside the markup) is at most
    // largestTextChars long. The cap counts what the sheet holds, not its markup: the
    // editor writes several times the markup another program may have, and a sheet that
    // opened must open again once saved.
    static constexpr qsizetype largestTextChars = qsizetype(16) << 20;

    // Why html would not be shown ("of N characters of text is larger than the M a song
    // shows"), or empty when it would.
    static QString refusalToShow(const QString& html);
    // The characters of html outside its tags, an entity counting as one.
    static qsizetype textCharacters(const QString& html);

    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
