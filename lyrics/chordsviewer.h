#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <cstdint>

#include <vector>

// One chord or syllable of a sheet line, placed on the bar timeline.
struct KaraokeElement {
    QString text;
    float bar = 1.0f;
    // Characters: for a syllable, how far its sung start lies after bar; for a chord, the
    // character position where the span leading to it ends.
    float charOffset = 0.0f;
    int32_t charPos = 0; // the element's character position in its line
    bool hasText = true;
};

// What the sheet knows of one line: its kind (3 chords, 4 lyrics, 5 comment), its bar
// span and its elements in order.
struct MyUserData {
    int kind = 0;
    double startBar = 1.0;
    double endBar = 1.0;
    std::vector<KaraokeElement> elements;
};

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
    // The text and user data of a line; false when the line does not exist. data is null
    // for a line without user data. Least body waiting for the sheet's format (no issue
    // filed yet): the user data comes from lineData, which the sheet's parsing fills.
    bool lineText(int index, QString& text, const MyUserData*& data) const;
    // The chord shown at bar: the last chord of the chord lines at or before bar whose span
    // contains it. A chord's span runs to the next chord of the sheet, the sheet's last
    // chord to the end of its line. False, with text untouched, when none.
    bool chordAtBar(double bar, QString& text) const;
    // Replaces the line data (the sheet's parsing) and counts the change, so that the
    // looper view draws its lyrics row again; writers of lineData go through it.
    void setLineData(std::vector<MyUserData> data);
    uint64_t lineDataRevision() const { return lineDataChanges; }

    QTextDocument document; // the sheet, one block per line
    QString songTitle;
    QString songAuthor;
    std::vector<MyUserData> lineData;             // per line of document, once the sheet is parsed
    double fontSize = 12.0;                       // points at 20 pixels per bar
    bool showSongSections = true;                 // the looper view names the section markers
    QString imagesDir = QStringLiteral(".");      // where the sheet's images are found
    QString imagesSuffix = QStringLiteral("jpg"); // their file suffix

    static constexpr int chordLineKind = 3;

private:
    static bool takeChord(const KaraokeElement* chord, double bar, double spanEnd, QString& text);

    uint64_t lineDataChanges = 0;
};
