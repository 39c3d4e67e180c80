/*
 * Keeps the links between sheet lines and song markers consistent from both ends. The linked set
 * records which lines hold a marker, so forget and setSong can clear their pointers. A line being
 * destroyed reports back through its links object, which must therefore outlive it.
 */
#include "lyrics/linedata.h"

#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/song.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

void SectionMarkerLinks::link(MyUserData* line, EventMarker* marker)
{
    line->marker = marker;
    if (marker)
        linked.insert(line);
}

void SectionMarkerLinks::removeMarkerOf(MyUserData* line)
{
    EventMarker* marker = line->marker;
    // The link is cut before the song removes the marker, so a forget for it during the removal
    // finds no line to change.
    line->marker = nullptr;
    linked.erase(line);
    if (marker && currentSong)
        currentSong->removeMarker(marker, true);
}

void SectionMarkerLinks::forget(const EventMarker* marker)
{
    for (auto it = linked.begin(); it != linked.end();) {
        if ((*it)->marker == marker) {
            (*it)->marker = nullptr;
            // erase returns the next element; the erased iterator must not be advanced.
            it = linked.erase(it);
        } else {
            ++it;
        }
    }
}

void SectionMarkerLinks::setSong(Song* newSong)
{
    if (newSong == currentSong)
        return;
    for (MyUserData* line : linked)
        line->marker = nullptr;
    linked.clear();
    currentSong = newSong;
}

MyUserData::MyUserData(int kind, SectionMarkerLinks* links)
    : kind(kind)
    , links(links)
{
}

MyUserData::~MyUserData()
{
    if (links && marker)
        links->removeMarkerOf(this);
    else if (links)
        links->lineGone(this);
}

void MyUserData::addToken(const QString& text, double bar, double offset, int index, bool visible, bool isSymbol)
{
    if (text.isEmpty())
        return;
    tokens.push_back(LineToken{text, float(bar), 1.0f, std::trunc(float(offset)), index, visible, isSymbol});
}

void MyUserData::storeTokens(const std::vector<LineToken>& list)
{
    firstBar = 1e9;
    lastBar = -1.0;
    for (const LineToken& token : list) {
        // An empty text is not stored, yet its bar still counts in firstBar and lastBar.
        addToken(token.text, token.bar, token.charOffset, token.charIndex, token.visible, token.isSymbol);
        firstBar = std::min(firstBar, double(token.bar));
        lastBar = std::max(lastBar, double(token.bar));
    }
}

double MyUserData::startBar() const
{
    return marker ? marker->markerBar : firstBar;
}
