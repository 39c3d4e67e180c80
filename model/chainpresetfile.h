#pragma once

// "MyPresets.xml", the song folder's file of the four preset buttons A to D: root
// "Cadenzio" of type "Song presets", one "SongPresets" element, always four "Preset"
// elements in the order A to D, each with its "ChainPreset" records.

#include "files/xmlfile.h"
#include "model/chainpreset.h"

#include <QString>

#include <array>

constexpr int presetButtonCount = 4;
using PresetLabels = std::array<QString, presetButtonCount>;
using PresetLists = std::array<ChainPresetList, presetButtonCount>;

// The button letter of a preset index ("A" to "D").
QString presetLetter(int index);
// The index of a button letter, -1 for any other text.
int presetIndexOf(const QString& letter);

// One "Preset" element with its records under the "SongPresets" element.
void writePresets(XmlDocument& document, XmlNode* songPresets, const QString& presetName, const QString& buttonLabel,
                  const ChainPresetList& list);
// Writes the file (through a temporary file); false when it could not be written.
bool writeSongPresetsFile(const QString& path, const PresetLabels& labels, const PresetLists& lists);

// Replaces the list by the element's "ChainPreset" records that have a name, each from
// the defaults with the attributes present. source names the file in log lines.
void readChainPresets(const QString& source, const XmlNode* preset, ChainPresetList& list);
// Reads the "Preset" elements of lettered buttons A to D (a later one with the same letter
// wins); a missing "buttonLabel" gives the letter.
void readPreset(const QString& source, const XmlNode* songPresets, PresetLabels& labels, PresetLists& lists);
// Reads the file into the labels and lists; a missing, empty or unparsable file reads
// nothing and gives false.
bool readSongPresetsFile(const QString& path, PresetLabels& labels, PresetLists& lists);
