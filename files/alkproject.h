#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

#include <vector>

// Project files (".alk") of another looping application, read into what this program
// rebuilds from them: tempo and signature, tracks with their loops' bounds, and the
// mixer's plug-ins, terminals and cables. Nothing is written back. GUI thread (it reads a
// file).

// One loop of a track's sequence; begin and end are beats from the song start.
struct AlkLoop {
    QString name;
    QString recordLoopName; // empty for a record loop; the record loop a play loop plays
    int32_t locked = 0;
    float pitchChgSemis = 0.0f;
    float begin = 0.0f;
    float end = 0.0f;
};

struct AlkTrack {
    QString name; // never empty: tracks without a name are left out
    QString id;
    QString color; // hexadecimal RGB without "#", as the file writes it
    std::vector<AlkLoop> loops;
};

// One terminal bay of a mixer channel, with the name of the channel array holding it.
struct AlkTerminal {
    QString arrayName;
    QString bayName;
    QString terminalName;
    QString terminalId;
};

// A mixer channel whose "track" names a track of the file (by its id), with that track's name.
struct AlkChannel {
    QString chainName;
    QStringList pluginNames; // the inserts' plug-ins, in order
    std::vector<AlkTerminal> terminals;
};

struct AlkCable {
    QString source;
    QString destination;
    QString missingSourceTerminalName;
    QString missingDestTerminalName;
};

// One "array" of the mixer: its channels that name a known track, then its cables. A
// channel naming no known track is left out with the information line "Track not found
// id = <id>".
struct AlkMixerArray {
    std::vector<AlkChannel> channels;
    std::vector<AlkCable> cables;
};

struct AlkProject {
    float tempo = 120.0f;
    int32_t numerator = 4;
    int32_t denominator = 4;
    std::vector<AlkTrack> tracks;
    std::vector<AlkMixerArray> mixerArrays;
};

enum class AlkReadState {
    parsed,
    notFoundOrEmpty, // the caller tells the user
    notAProject,     // not XML, no root or no "transport": nothing is reported
};

struct AlkReadResult {
    AlkReadState state = AlkReadState::notAProject;
    AlkProject project;
};

// Reads the project file. A number attribute that holds no number keeps its default and
// is logged naming the file, the attribute and its element; the rest of the file is read.
AlkReadResult readAlkProject(const QString& path);

// The project file a dropped ".alk" name stands for: a project folder "<name>.alk..."
// holds "<name>.alk/<name> project.<suffix>" beside it; a file is itself.
QString alkProjectFileOf(const QString& droppedPath);
