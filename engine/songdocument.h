#pragma once

#include "app/textclassification.h"
#include "files/xmlelementcopy.h"
#include "files/xmlfile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class EngineContext;
class FxChain;
class LoopMemoryEstimate;
class PluginCatalogue;

// The song document: the root "Cadenzio" of type "Project" with one "ProjectInfo" element
// holding the song's settings as attributes and, as children, the markers, one
// "ChainInfo" per song chain and the lyrics and chords sheet. The persistent-chains file
// has the same layout with the chains only. GUI thread.

// What the document stores of the window and its looper view besides the Song.
struct SongViewSettings {
    int32_t pluginsNbRows = 1;
    bool inLoopView = false;
    bool showLyricsAndChords = false;
    bool alwaysShowLyricsAndChordsZoomedIn = false;
    int32_t zoomMode = 1;
    int32_t chainHeight = 0; // applied only when positive
};

// The versions at which stored songs changed meaning.
inline constexpr const char* velocityScaleVersion = "2.14.1";  // before: chain volume scaled velocities
inline constexpr const char* tempoGridVersion = "2.15.0";      // before: tempi lay on the sample grid
inline constexpr const char* concurrentLoopsVersion = "3.3.1"; // before: overlapping loops added up

// How the writer builds a song document.
struct SongDocumentWriteOptions {
    bool withLoopData = true; // every loop's data file into the song folder of Song::songFilename
    SongViewSettings view;
    const XmlElementCopy* songChords = nullptr; // the sheet, when there is one
};

// A time signature the program can count in: a numerator of 1 to 32 over a power of two
// up to 32. Others would divide by zero or draw nonsense.
bool isUsableSignature(int numerator, int denominator);

// Writes the song of the context to path through a temporary file; the loop data files go
// to the song folder of the song's songFilename, which the caller points at path. A chain
// shared between songs is named "<shared>::<name>". False, logged, when a data file or the
// document cannot be written; the previous document then stays as it was.
bool writeSongDocument(EngineContext& context, const QString& path, const SongDocumentWriteOptions& options);

// The persistent chains with their loops and data files (always), "numChains" and the
// rows of their rack. False, logged, when it cannot be written.
bool writePersistentChainsDocument(EngineContext& context, const QString& path, int32_t rows);

// A song document or persistent-chains file read whole and parsed. open() refuses a
// missing or empty file (for the caller to tell), and a damaged or truncated one or one
// without "ProjectInfo" or without "numChains" with a log line naming the file and the
// fault; nothing of the program is touched before it succeeds.
class SongDocument {
public:
    enum class State { notRead, parsed, notFound, damaged, incomplete };

    State open(const QString& path);
    const XmlNode* projectInfo() const { return info; }
    // The version code of the root's "version"; 0 (older than every version) without one.
    VersionNumber version() const { return versionCode; }
    bool isOlderThan(const char* version) const;
    const QString& path() const { return source; }

private:
    std::vector<char> buffer;
    std::unique_ptr<XmlDocument> document;
    const XmlNode* info = nullptr;
    VersionNumber versionCode;
    QString source;
};

// The loops of the document's chain elements as they will be built: at the tempo and
// signature the document sets (currentTempo where it sets none the song takes) and the
// engine's rate. Nothing is built and nothing logged: the caller refuses a document the
// machine cannot hold before anything of it is made.
LoopMemoryEstimate estimateLoopMemory(const SongDocument& document, double currentTempo, double sampleRate);

// Applies the "ProjectInfo" settings to the context's song and to view by the document's
// rules: a missing attribute keeps the current value, or takes its default where the
// document format gives one (tempo 120, 4/4, pre-record 0.125 bar, free tempo off at 80
// BPM, no metronome ticks). A numerator outside 1..32 or a denominator that is not a
// power of two up to 32 keeps 4/4 and is logged, and so is a metronome tick count beyond
// the song's limits, which takes the nearest limit. Returns the tempo as written.
double readSongSettings(EngineContext& context, const SongDocument& document, SongViewSettings& view);

// Builds a chain from a "ChainInfo" element and appends it to list. A name
// "<file>::<chain>" with resolveShared loads the chain first from its shared file,
// "./Tracks/<file>.xml" (shared as a track) or "./FxChains/<file>.xml", relative to the
// data folder; a file part that is not a plain file name is never used as a path. When
// the shared file fails, "Failed to open the shared file! [<path>]" is logged and the
// chain is made from the element alone. Links stay named (resolve them once every chain
// exists). Never null.
FxChain* readChainElement(EngineContext& context, PluginCatalogue* catalogue, const XmlNode* element,
                          std::vector<FxChain*>& list, const QString& loopDataFolderName, bool resolveShared,
                          const QString& source);

// How readChainElement builds a chain from an element of another song (inserting chains
// from it): loops may be left out, and their data files come from that song's folder.
struct ChainElementOptions {
    QString loopDataFolderName;
    bool resolveShared = true;
    bool includeLoops = true; // false: the track's settings only (a shared track brings its loops)
    QString source;           // the document of the element, named in log lines
    QString loopDocument = {}; // the document beside whose folder the loops' data lie; empty: the song's
};
FxChain* readChainElement(EngineContext& context, PluginCatalogue* catalogue, const XmlNode* element,
                          std::vector<FxChain*>& list, const ChainElementOptions& how);

// The chains of a document in order (see readChainElement); returns them.
std::vector<FxChain*> readChainElements(EngineContext& context, PluginCatalogue* catalogue,
                                        const SongDocument& document, std::vector<FxChain*>& list,
                                        const QString& loopDataFolderName, bool resolveShared);

// Songs written before velocityScaleVersion: the note-on velocities of each chain's loops
// take the square root of the chain's volume (capped at 127), and a chain whose events
// changed takes the square of its volume.
void convertVelocitiesOfOldSong(EngineContext& context);

// The record loops of a track that overlap while neither mutes while recording: one log
// line per pair. Returns how many pairs were found.
int warnConcurrentRecordLoops(EngineContext& context);
