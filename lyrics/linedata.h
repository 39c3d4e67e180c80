#pragma once

#include <QString>
#include <QTextBlockUserData>

#include <set>
#include <vector>

class EventMarker;
class Song;
class MyUserData;

// The kind of a sheet line, shown as its colour and weight. 0 counts as Lyrics wherever a
// kind is needed.
enum LineKind : int {
    LineNone = 0,
    LineTitle = 1,
    LineAuthor = 2,
    LineChords = 3,
    LineLyrics = 4,
    LineComment = 5,
    LineTab = 6,
    LineSeparator = 7,
    LineBar = 8,
    LineImage = 9
};

// One chord, duration symbol or word of a line placed on the bar timeline.
struct LineToken {
    QString text;
    float bar = 0.0f;        // 1-based, fractional
    float span = 1.0f;       // the length in bars the play-head search assumes around it
    float charOffset = 0.0f; // a chord's start column; an aligned word's offset from its chord
    int charIndex = 0;       // start column in its line
    bool visible = true;     // a symbol's show flag, true otherwise
    bool isSymbol = false;
};

// The section markers that the sheet's comment lines made in the song: who links which,
// so that a marker deleted elsewhere is forgotten by its line and a line that goes takes
// its marker out of the song. The song is null while the sheet serves none. GUI thread.
class SectionMarkerLinks {
public:
    void link(MyUserData* line, EventMarker* marker);
    // Takes the line's marker out of the song (under engineMutex) and forgets it.
    void removeMarkerOf(MyUserData* line);
    // The marker was deleted elsewhere: every line linked to it forgets it.
    void forget(const EventMarker* marker);
    // Another song (or none): the lines forget their markers without touching the old song,
    // which may be gone.
    void setSong(Song* newSong);
    void lineGone(MyUserData* line) { linked.erase(line); }
    Song* song() const { return currentSong; }

private:
    Song* currentSong = nullptr;
    std::set<MyUserData*> linked;
};

// What the sheet knows of one line, attached to its text block; the document owns it and
// deletes it with the block, which takes the line's section marker out of the song.
class MyUserData : public QTextBlockUserData {
public:
    MyUserData(int kind, SectionMarkerLinks* links);
    ~MyUserData() override;
    MyUserData(const MyUserData&) = delete;
    MyUserData& operator=(const MyUserData&) = delete;

    // Stores a token unless its text is empty: the bar as a float, span 1, the offset cut to
    // whole characters.
    void addToken(const QString& text, double bar, double offset, int index, bool visible, bool isSymbol);
    // Stores tokens with firstBar and lastBar their smallest and largest bar (1e9 and -1
    // when there are none).
    void storeTokens(const std::vector<LineToken>& list);
    // The bar the line starts at: its section marker's, else its first bar.
    double startBar() const;

    int kind = LineNone;
    double firstBar = -1.0;
    double lastBar = 1e9;
    double endBar = -1.0;
    std::vector<LineToken> tokens;
    EventMarker* marker = nullptr; // owned by the song
    SectionMarkerLinks* links = nullptr;
};
