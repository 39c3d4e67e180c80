#pragma once

#include <QString>
#include <QTextBlock>

#include <vector>

class EventMarker;
class Song;
struct MyUserData;

// Where the chord sheet's bar mapping puts the section marker of one comment line. The
// mapping pass collects them and writes them to the song together at its end.
struct SectionPlacement {
    MyUserData* line = nullptr;
    EventMarker* marker = nullptr; // the line's marker; null for a new one, filled in by placeSectionMarkers
    QString name;
    double bar = 0.0;
    float naturalBar = 0.0f; // the bar the sheet's text reaches there (the marker's value2)
    QTextBlock block;
    bool isNew = false; // set by placeSectionMarkers for a marker it made
};

// Moves, renames and creates the section markers of placements in song: the marker list
// and what its order reads are copied in short holds of engineMutex, the new markers and
// the sorted list are made after them, the placements that change something are written
// in short holds, and the sorted list goes in with one more. GUI thread.
void placeSectionMarkers(Song& song, std::vector<SectionPlacement>& placements);
