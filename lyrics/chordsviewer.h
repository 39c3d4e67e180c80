#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

// The chords and lyrics viewer: the song's chord and lyric sheet, shown in a window of
// its own. So far it holds the sheet's document with its title and author, which the
// main window's script variables read; the sheet's format, its editing and its following
// of the play head arrive with the lyrics and chords work. GUI thread.
class ChordsViewer : public QWidget {
    Q_OBJECT

public:
    explicit ChordsViewer(QWidget* parent = nullptr);

    // Reads the default layout of new sheets. The layout settings arrive with the lyrics
    // and chords work; until then nothing is read and the result is false.
    bool readDefaultSongFormat(const QString& path);
    // The kind stored with line (block) index of the document; -1 when the line has none
    // or does not exist.
    int lineType(int index) const;

    QTextDocument document; // the sheet, one block per line
    QString songTitle;
    QString songAuthor;
    QString imagesDir = QStringLiteral(".");      // where the sheet's images are found
    QString imagesSuffix = QStringLiteral("jpg"); // their file suffix
};
