// The built-in script variables: names through which scripts, QML controls and OSC read
// the state of the song, the transport, the selection, the tracks and the sections. Each
// getter computes its text when read; a getter with nothing to report answers "0".
#include "mainwindow/windowtarno2.h"

#include "app/commandrunner.h"
#include "app/timebase.h"
#include "engine/fxchain.h"
#include "looperview/myqopenglwidget.h"
#include "lyrics/chordsviewer.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/track.h"

#include <QMutexLocker>
#include <QTextBlock>
#include <QThread>

#include <cmath>

namespace {

// Lambdas in this file use this constant without capturing it, as it lives at namespace scope.
// Some getters answer an empty text instead when they have nothing, such as currentSectionName and
// lyricText, so a missing item does not read as "0" everywhere.
const QString nothing = QStringLiteral("0");

// Six fixed decimals: 120 reads as "120.000000" and 0.0000001 as "0.000000".
QString real(double value)
{
    return QString::asprintf("%f", value);
}

// Six significant digits without trailing zeros: 4.5 reads as "4.5", and 1234567 as "1.23457e+06".
QString shortReal(double value)
{
    return QString::number(value, 'g', 6);
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Joins one text per item with semicolons. An item with an empty text still takes its place, so
// entry i belongs to item i, and lists made from the same container line up. An empty container
// gives an empty text, not "0".
template <typename Container, typename Value>
QString listOf(const Container& items, Value value)
{
    QStringList texts;
    for (const auto& item : items)
        texts.append(value(item));
    return texts.join(QLatin1Char(';'));
}

// Indexes count from 0: with three items, 0 to 2 pass while -1 and 3 fail. The getters need this
// test before they index, because operator[] of a vector checks nothing itself.
template <typename Container>
bool inRange(const Container& items, int32_t index)
{
    return index >= 0 && size_t(index) < items.size();
}

// The first matching test decides the name; a loop that passes none of the three reads as "0".
QString loopTypeName(const Loop& loop)
{
    if (loop.isRecordLoop())
        return QStringLiteral("Record");
    if (loop.isPlayLoop())
        return QStringLiteral("Play");
    if (loop.isAutomationLoop())
        return QStringLiteral("Automation");
    return nothing;
}

// The chain keeps its colour without the leading "#", which QColor needs to read hex digits:
// "FF8000" comes out as "#ff8000". With eight digits the alpha part is dropped, since name() gives
// red, green and blue alone.
QString colorName(const QString& chainColor)
{
    return QColor(QLatin1Char('#') + chainColor).name();
}

} // namespace

// Stores a fixed text. Unlike a registered getter it is not computed again on reading, so a change
// of the value has to be published again.
void WindowTarno2::publishVariable(const char* name, const QString& value)
{
    variableStore.setValue(name, value);
}

// The caller must hold engineMutex, because the song's four flags are read here one after the
// other. Nothing is allocated, which lets the engine block call this too.
void WindowTarno2::storeTransportFlags()
{
    const Song& song = songInfo;
    // All four flags travel in one byte, so a reader gets a set that belongs together and not,
    // say, a new running flag with an old recording flag.
    const uint8_t flags = (song.running ? transportRunning : 0) | (song.paused ? transportPaused : 0)
                          | (song.recording ? transportRecording : 0)
                          | (song.pausedWhileRecording ? transportPausedWhileRecording : 0);
    publishedTransportFlags.store(flags, std::memory_order_release);
}

// The lock covers just the snapshot. The texts are built and stored after it is released, so the
// engine block does not wait for those allocations.
void WindowTarno2::publishTransportState()
{
    {
        const QMutexLocker lock(&engineMutex);
        storeTransportFlags();
    }
    publishTransportFlags();
}

// Works from the stored byte alone and takes no engineMutex. The refresh calls it after
// transportStateChanged has raised its request flag, and publishTransportState calls it directly.
void WindowTarno2::publishTransportFlags()
{
    // Acquire pairs with the release in storeTransportFlags.
    const uint8_t flags = publishedTransportFlags.load(std::memory_order_acquire);
    const bool running = flags & transportRunning;
    const bool paused = flags & transportPaused;
    const bool recording = flags & transportRecording;
    const bool pausedWhileRecording = flags & transportPausedWhileRecording;
    // A pause goes on reporting what was paused. Paused during playback gives isPlaying 1,
    // isRecording 0, isPaused 1; paused during a recording gives 0, 1, 1. A running recording
    // gives 0, 1, 0, so isPlaying and a running transport are not the same thing.
    variableStore.setValue("isPlaying", flag((running && !recording) || (paused && !pausedWhileRecording)));
    variableStore.setValue("isRecording", flag(recording || (paused && pausedWhileRecording)));
    variableStore.setValue("isPaused", flag(paused));
}

void WindowTarno2::registerBuiltInVariables()
{
    // Tempo and signature are stored as plain values, so they keep the song's numbers as of this
    // call until they are set again. The register methods called below install getters instead,
    // which follow the song by themselves.
    variableStore.setValue("tempo", real(songInfo.tempo));
    variableStore.setValue("topNumber", QString::number(songInfo.numerator));
    variableStore.setValue("bottomNumber", QString::number(songInfo.denominator));
    publishTransportState();
    registerSongVariables();
    registerSelectionVariables();
    registerCountVariables();
    registerSectionVariables();
    registerIndexedVariables();
}

// The song's values are read under engineMutex and the clocks are atomic: any thread that
// steps scripts may read these.
void WindowTarno2::registerSongVariables()
{
    // The lambdas capture this by reference and outlive the method. That works because they bind
    // to the songInfo member, not to the local name; a local copy of the song here would leave
    // them dangling.
    const Song& song = songInfo;
    // Wraps the value in a getter that holds engineMutex until the text is built, so a value made
    // from several song fields, like songStartBar, sees them at one moment.
    const auto songValue = [this](const char* name, std::function<QString()> value) {
        registerValueGetter(
            name,
            [value = std::move(value)] {
                const QMutexLocker lock(&engineMutex);
                return value();
            },
            VariableStore::GetterThreads::any);
    };
    // No lock is taken here, so a value registered this way must read nothing that needs
    // engineMutex.
    const auto anyThread = [this](const char* name, std::function<QString()> value) {
        registerValueGetter(name, std::move(value), VariableStore::GetterThreads::any);
    };
    songValue("songTick", [&song] { return real(song.tick); });
    songValue("songBar", [&song] { return real(song.currentBar()); });
    songValue("songStartTick", [&song] { return real(song.startTick); });
    // Bars count from 1: a start tick of 8 with a numerator of 4 gives 8 / 4 + 1 = 3. A numerator
    // of 0 gives 0 instead of a division by zero.
    songValue("songStartBar",
              [&song] { return real(song.numerator > 0 ? song.startTick / song.numerator + 1.0 : 0.0); });
    songValue("mainVolume", [&song] { return real(song.mainVolume); });
    songValue("isInJamMode", [&song] { return flag(song.loopUsedForJam); });
    songValue("isArmedForRecording", [&song] { return QString::number(int(song.recordArmed)); });
    songValue("isArmedForFreeTempoRecording", [&song] { return QString::number(int(song.freeTempoRecordArmed)); });
    anyThread("sysTime", [] { return real(clockNowMsPrecise() - clockStartMsPrecise); });
    // Cut to 32 bits, so the text does not go above 4294967295.
    anyThread("realSysTime", [] { return QString::number(uint32_t(realTimeClockNowMs())); });
    anyThread("songTime", [] { return real(clockNowMsPrecise() - playStartMsPrecise); });
    // Registered without the any-thread mark, so this one and cpuUsage get the default that
    // registerValueGetter is declared with.
    registerValueGetter("maxCpuUsage", [this] { return real(cpuMaxLoad); });
    registerValueGetter("cpuUsage", [this] { return real(cpuLoad); });
    // Answers the thread that runs the getter, so the text depends on who reads it.
    anyThread("currentThreadId", [] { return QString::number(quintptr(QThread::currentThreadId())); });
    anyThread("lastProcessExitCode", [] { return QString::number(lastExitCode()); });
    registerValueGetter("autoSavePeriod", [this] { return real(autoSavePeriod); });
}

void WindowTarno2::registerSelectionVariables()
{
    // The first loop of the looper view's selection, or "0" without one.
    const auto selected = [this](std::function<QString(const Loop&)> value) {
        // The inner lambda keeps its own copy of value, because the parameter is gone once
        // selected returns. The selection is looked up at each read, not at registration.
        return [this, value] {
            const Loop* loop = looperView->getSelectedLoop();
            return loop ? value(*loop) : nothing;
        };
    };
    registerValueGetter("selectedLoopID", selected([](const Loop& loop) { return loop.loopID; }));
    registerValueGetter("editingCurveID", [this] { return looperView->editingCurveID; });
    registerValueGetter("selectedLoopName", selected([](const Loop& loop) { return loop.loopName; }));
    registerValueGetter("selectedLoopStart", selected([](const Loop& loop) { return real(loop.loopStart); }));
    registerValueGetter("selectedLoopEnd", selected([](const Loop& loop) { return real(loop.loopEnd); }));
    registerValueGetter("selectedLoopType", selected([](const Loop& loop) { return loopTypeName(loop); }));
    // A loop may have no track and a track no chain; both are tested before the name is read.
    registerValueGetter("selectedLoopTrack", selected([](const Loop& loop) {
                            return loop.track && loop.track->chain ? loop.track->chain->Name : nothing;
                        }));
    // The getters below capture the window and read its lastCreated pointers when asked, so they
    // follow later loops. A null pointer reads as "0"; any other is followed, so it must point to
    // a living loop.
    const auto loopId = [](const Loop* loop) { return loop ? loop->loopID : nothing; };
    const auto loopColor = [](const Loop* loop) { return loop ? loop->displayColor().name() : nothing; };
    registerValueGetter("lastCreatedLoopID", [this, loopId] { return loopId(lastCreatedLoop); });
    registerValueGetter("lastCreatedRecordLoopID", [this, loopId] { return loopId(lastCreatedRecordLoop); });
    registerValueGetter("lastCreatedPlayLoopID", [this, loopId] { return loopId(lastCreatedPlayLoop); });
    registerValueGetter("lastCreatedLoopColor", [this, loopColor] { return loopColor(lastCreatedLoop); });
    registerValueGetter("lastCreatedRecordLoopColor", [this, loopColor] { return loopColor(lastCreatedRecordLoop); });
    registerValueGetter("lastCreatedPlayLoopColor", [this, loopColor] { return loopColor(lastCreatedPlayLoop); });
    registerValueGetter("lastCreatedMarkerID", [this] { return lastCreatedMarker ? lastCreatedMarker->id : nothing; });
    // One lambda serves both names, so selectedTrack and selectedChain give the same answer.
    const auto selectedChain = [this] { return looperView->selectedChain ? looperView->selectedChain->Name : nothing; };
    registerValueGetter("selectedTrack", selectedChain);
    registerValueGetter("selectedChain", selectedChain);
    // Counts what the indexed userArg reads: with 3 fields, userArg has indexes 0 to 2.
    registerValueGetter("nbUserArgs", [this] { return QString::number(looperView->typedTextFields().size()); });
}

// Several of these counts are the bounds of the indexed variables, which start at 0: when nbTracks
// reads 5, trackName answers for 0 to 4.
void WindowTarno2::registerCountVariables()
{
    registerValueGetter("nbLoops", [this] { return QString::number(allSongLoops().size()); });
    registerValueGetter("nbPlugins", [this] { return QString::number(pluginCatalogue.records.size()); });
    const auto selectedCount = [this] { return QString::number(looperView->selectedLoops.size()); };
    registerValueGetter("nbSelectedLoops", selectedCount);
    registerValueGetter("nbOfSelectedLoops", selectedCount);
    registerValueGetter("songName", [this] { return songInfo.songName; });
    // The chords viewer may be absent, as onCloseChordViewer clears the pointer. Title and author
    // are then empty, while nbSongLines reads "0".
    registerValueGetter("songTitle", [this] { return chordsViewer ? chordsViewer->songTitle : QString(); });
    registerValueGetter("songAuthor", [this] { return chordsViewer ? chordsViewer->songAuthor : QString(); });
    registerValueGetter("songFilename", [this] { return songInfo.songFilename; });
    // The lists are brought up to date before they are counted. lyricText and lyricBar do the same
    // before they index, so an index below this count fits as long as the lyrics have not changed
    // in between.
    registerValueGetter("nbLyrics", [this] {
        updateChordsAndLyricsVectors();
        return QString::number(lyricsList.size());
    });
    registerValueGetter("nbChords", [this] {
        updateChordsAndLyricsVectors();
        return QString::number(chordsList.size());
    });
    // A text document has at least one block, so an open viewer without any text reads as "1"; "0"
    // means there is no viewer.
    registerValueGetter("nbSongLines", [this] {
        return chordsViewer ? QString::number(chordsViewer->document.blockCount()) : nothing;
    });
    registerValueGetter("nbTracks", [this] { return QString::number(songChains.size()); });
    registerValueGetter("nbMarkers", [this] { return QString::number(songInfo.markers.size()); });
    registerValueGetter("nbSections", [this] { return QString::number(sectionMarkers.size()); });
    registerValueGetter("_testFailed_", [this] { return QString::number(int(testFailed)); });
}

void WindowTarno2::registerSectionVariables()
{
    // The number of the current section counted from 1, with 0 before the first. With sections at
    // beats 0, 16 and 32 and the tick at 20 it reads "2", and the marker is sectionMarkers[1];
    // hence the count - 1 in the getters below.
    registerValueGetter("currentSection", [this] { return QString::number(sectionsStartedCount()); });
    registerValueGetter("nextSection", [this] { return QString::number(nextSection); });
    registerValueGetter("currentSectionName", [this] {
        const int count = sectionsStartedCount();
        return count > 0 ? sectionMarkers[count - 1]->markerName : QString();
    });
    registerValueGetter("currentSectionStart", [this] {
        const int count = sectionsStartedCount();
        return real(count > 0 ? float(sectionMarkers[count - 1]->markerBar) : 0.0f);
    });
    // The count is also the index of the section that follows the current one, whose start is the
    // end wanted here. In the last section none follows and the answer is "0", unlike sectionEnd,
    // which gives that section's own start.
    registerValueGetter("currentSectionEnd", [this] {
        updateSongStructureView(false);
        const int count = sectionsStartedCount();
        return inRange(sectionMarkers, count) ? real(sectionMarkers[count]->markerBar) : nothing;
    });
    // lastSelectedSection refreshes the structure view itself. Without a selection the name is
    // empty, while the start and end getters give "0.000000".
    registerValueGetter("selectedSectionName", [this] {
        const int index = lastSelectedSection();
        return index >= 0 ? sectionMarkers[index]->markerName : QString();
    });
    registerValueGetter("selectedSectionStart", [this] {
        const int index = lastSelectedSection();
        return real(index >= 0 ? float(sectionMarkers[index]->markerBar) : 0.0f);
    });
    // The end of the selected section as sectionEnd gives it: the next section's start,
    // or the last section's own start.
    registerValueGetter("selectedSectionEnd", [this] {
        const int index = lastSelectedSection();
        return real(index >= 0 ? float(sectionEnd(index)) : 0.0f);
    });
}

void WindowTarno2::registerIndexedVariables()
{
    // Passes the index on unchecked, so each value function has to handle negative and too large
    // indexes itself; ofChain and ofSection do it for theirs.
    const auto indexed = [this](const char* name, std::function<QString(int32_t)> value) {
        variableStore.registerIndexedGetter(name, [value](const QByteArray&, int32_t index) { return value(index); });
    };
    // Song chain i's text, "0" when there is no chain i.
    const auto ofChain = [this](std::function<QString(const FxChain&)> value) {
        // The range is tested before the pointer is followed, so the value functions get a chain
        // that exists. They are not protected from a null entry: songChains must hold none.
        return [this, value](int32_t i) { return inRange(songChains, i) ? value(*songChains[size_t(i)]) : nothing; };
    };
    // Hands over the index and not the marker, because sectionEnd needs the position to find the
    // next section.
    const auto ofSection = [this](std::function<QString(size_t)> value) {
        return [this, value](int32_t i) { return inRange(sectionMarkers, i) ? value(size_t(i)) : nothing; };
    };
    const Song& song = songInfo;

    // value() gives an empty text for an index outside the list, so no range test is needed.
    indexed("userArg", [this](int32_t i) { return looperView->typedTextFields().value(i); });
    // Takes a loop of whatever type under the play head, the last one in the track's list when
    // several overlap.
    indexed("loopColorAtPlayHead", ofChain([&song](const FxChain& chain) {
                const Loop* loop = loopSpanningPosition(chain, song.tick);
                return loop ? loop->displayColor().name() : nothing;
            }));
    // Asks the looper view for record loops, so a chain's entry can differ from
    // loopColorAtPlayHead, which does not look at the type.
    registerValueGetter("loopColorAtPlayHeadList", [this, &song] {
        return listOf(songChains, [this, &song](const FxChain* chain) {
            const Loop* loop = looperView->findLoopAtPosition(chain, Loop::recordLoop, song.tick);
            return loop ? loop->displayColor().name() : QStringLiteral("#00000");
        });
    });
    // The index runs through the loops chain by chain, so adding a loop to an early track shifts
    // the indexes of the loops on later tracks. Keep the ID, not the index.
    indexed("loopID", [this](int32_t i) {
        const std::vector<Loop*> loops = allSongLoops();
        return inRange(loops, i) ? loops[size_t(i)]->loopID : nothing;
    });
    // The same name without an index answers for one selected loop and gives "0" when there is
    // none; this indexed form gives an empty text outside the selection.
    indexed("selectedLoopID", [this](int32_t i) {
        return inRange(looperView->selectedLoops, i) ? looperView->selectedLoops[size_t(i)]->loopID : QString();
    });
    indexed("lyricText", [this](int32_t i) {
        updateChordsAndLyricsVectors();
        return inRange(lyricsList, i) ? lyricsList[size_t(i)].text : QString();
    });
    indexed("lyricBar", [this](int32_t i) {
        updateChordsAndLyricsVectors();
        return inRange(lyricsList, i) ? shortReal(lyricsList[size_t(i)].bar) : QString();
    });
    // A missing chord reads as "0", where a missing lyric above gives an empty text.
    indexed("chordName", [this](int32_t i) {
        updateChordsAndLyricsVectors();
        return inRange(chordsList, i) ? chordsList[size_t(i)].text : nothing;
    });
    indexed("chordBar", [this](int32_t i) {
        updateChordsAndLyricsVectors();
        return inRange(chordsList, i) ? shortReal(chordsList[size_t(i)].bar) : nothing;
    });
    // A number without a line gives an invalid block, and so does the default block used when
    // there is no viewer; both read as "0". A line that exists but is blank gives an empty text.
    indexed("songLine", [this](int32_t i) {
        const QTextBlock block = chordsViewer ? chordsViewer->document.findBlockByNumber(i) : QTextBlock();
        return block.isValid() ? block.text() : nothing;
    });
    // No viewer counts as -1, and negative types read as "0". Type 0 gives the same text, so it
    // cannot be told from a missing line.
    indexed("songLineType", [this](int32_t i) {
        const int type = chordsViewer ? chordsViewer->lineType(i) : -1;
        return type >= 0 ? QString::number(type) : nothing;
    });
    indexed("trackName", ofChain([](const FxChain& chain) { return chain.Name; }));
    // Bounded by countPluginPaths(), not by the record count that nbPlugins reports.
    indexed("pluginName", [this](int32_t i) {
        return i >= 0 && i < countPluginPaths() ? pluginCatalogue.records[size_t(i)]->name : nothing;
    });
    registerValueGetter("trackNameList",
                        [this] { return listOf(songChains, [](const FxChain* chain) { return chain->Name; }); });
    registerValueGetter("visibleTrackNameList",
                        [this] { return listOf(shownSongChains(), [this](size_t i) { return songChains[i]->Name; }); });
    // These numbers count from 1 while the indexed variables count from 0: track number 3 here is
    // trackName index 2. The entries line up with visibleTrackNameList, as both walk
    // shownSongChains.
    registerValueGetter("visibleTrackNoList",
                        [this] { return listOf(shownSongChains(), [](size_t i) { return QString::number(i + 1); }); });
    indexed("trackColor", ofChain([](const FxChain& chain) { return colorName(chain.chainColor); }));
    registerValueGetter("trackColorList", [this] {
        return listOf(songChains, [](const FxChain* chain) { return colorName(chain->chainColor); });
    });
    // The pointer found turns into a flag: "1" for a loop, "0" for null.
    registerValueGetter("trackHasRecordLoopList", [this, &song] {
        return listOf(songChains, [this, &song](const FxChain* chain) {
            return flag(looperView->findLoopAtPosition(chain, Loop::recordLoop, song.tick));
        });
    });
    indexed("trackNameColor", ofChain([](const FxChain& chain) { return chain.nameColor.name(); }));
    registerValueGetter("trackNameColorList", [this] {
        return listOf(songChains, [](const FxChain* chain) { return chain->nameColor.name(); });
    });
    indexed("trackID", ofChain([](const FxChain& chain) { return chain.track ? chain.track->trackId : nothing; }));
    // The sign of the level is dropped, while trackPeakLevel gives its value as stored.
    indexed("trackLevel", ofChain([](const FxChain& chain) { return shortReal(std::abs(chain.level.load())); }));
    indexed("trackPeakLevel", ofChain([](const FxChain& chain) { return shortReal(chain.peakLevel.load()); }));
    indexed("presetName", [&song](int32_t i) {
        return inRange(song.presetListNames, i) ? song.presetListNames[size_t(i)] : QString();
    });
    indexed("markerID",
            [&song](int32_t i) { return inRange(song.markers, i) ? song.markers[size_t(i)]->id : nothing; });
    indexed("sectionName", ofSection([this](size_t i) { return sectionMarkers[i]->markerName; }));
    registerValueGetter("sectionNameList", [this] {
        return listOf(sectionMarkers, [](const EventMarker* marker) { return marker->markerName; });
    });
    indexed("sectionStart", ofSection([this](size_t i) { return shortReal(sectionMarkers[i]->markerBar); }));
    // The list uses the long number form and sectionStart the short one: bar 5 reads as "5.000000"
    // here and as "5" there, so compare them as numbers, not as text.
    registerValueGetter("sectionStartList", [this] {
        return listOf(sectionMarkers, [](const EventMarker* marker) { return real(marker->markerBar); });
    });
    indexed("sectionEnd", ofSection([this](size_t i) { return shortReal(sectionEnd(int(i))); }));
    // Unlike sectionEnd, the list ends the last section one bar after its start.
    registerValueGetter("sectionEndList", [this] {
        // Each section ends where the next one starts, hence the loop from 1. Sections at bars 1,
        // 5 and 9 give "5.000000;9.000000;10.000000", one entry per section as in sectionNameList.
        QStringList ends;
        for (size_t i = 1; i < sectionMarkers.size(); ++i)
            ends.append(real(sectionMarkers[i]->markerBar));
        // back() must not be called on an empty vector; without sections the list stays empty.
        if (!sectionMarkers.empty())
            ends.append(real(sectionMarkers.back()->markerBar + 1.0));
        return ends.join(QLatin1Char(';'));
    });
}

// --- What the getters share ---

void WindowTarno2::registerValueGetter(const char* name, std::function<QString()> value,
                                       VariableStore::GetterThreads threads)
{
    // The store passes the variable's name to its getters; it is dropped here because each value
    // function serves a fixed variable.
    variableStore.registerGetter(
        name, [value = std::move(value)](const QByteArray&) { return value(); }, threads);
}

// Built anew at each call, in chain order and then in the order of each track's loops; chains
// without a track are skipped. The vector is the caller's own, but the loops are borrowed and must
// not be deleted through it.
std::vector<Loop*> WindowTarno2::allSongLoops() const
{
    std::vector<Loop*> loops;
    for (const FxChain* chain : songChains) {
        if (chain->track)
            loops.insert(loops.end(), chain->track->loops.begin(), chain->track->loops.end());
    }
    return loops;
}

// Returns indexes into songChains, so that callers can derive both the name and the number of a
// track.
std::vector<size_t> WindowTarno2::shownSongChains() const
{
    std::vector<size_t> shown;
    for (size_t i = 0; i < songChains.size(); ++i) {
        if (looperView->isChainShown(songChains[i]))
            shown.push_back(i);
    }
    return shown;
}

// The last loop of the chain's track, from the end backwards, whose span holds the
// position (its start at or before it, its end after it).
const Loop* WindowTarno2::loopSpanningPosition(const FxChain& chain, double position)
{
    if (!chain.track)
        return nullptr;
    const std::vector<Loop*>& loops = chain.track->loops;
    for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop) {
        // The end is exclusive: with loops from 0 to 8 and from 8 to 16, position 8 belongs to the
        // second alone. With loops from 0 to 8 and from 4 to 8, position 5 gives whichever comes
        // later in the list.
        if ((*loop)->startBeat <= position && (*loop)->endBeat > position)
            return *loop;
    }
    return nullptr;
}

// The sections from the first that start at or before the position, up to the first that
// starts after it.
int WindowTarno2::sectionsStartedCount() const
{
    int count = 0;
    // Relies on sectionMarkers being in ascending beat order, since the count stops at the first
    // marker after the tick. The size test must come first, as the count reaches the size in the
    // last section.
    while (size_t(count) < sectionMarkers.size() && sectionMarkers[size_t(count)]->beat <= songInfo.tick)
        ++count;
    return count;
}

// The last section the structure view marks selected, after it is brought up to date; -1
// when none is.
int WindowTarno2::lastSelectedSection()
{
    // Done before the size is taken, so the loop below works on the refreshed markers and their
    // selected flags.
    updateSongStructureView(false);
    for (int i = int(sectionMarkers.size()) - 1; i >= 0; --i) {
        if (sectionMarkers[size_t(i)]->selected)
            return i;
    }
    return -1;
}

// The index must name an existing section, as it is not tested here; callers check it first. With
// starts at bars 1, 5 and 9, index 0 gives 5 and index 2 gives 9, its own start.
double WindowTarno2::sectionEnd(int index) const
{
    const size_t next = size_t(index) + 1;
    return next < sectionMarkers.size() ? sectionMarkers[next]->markerBar : sectionMarkers[size_t(index)]->markerBar;
}
