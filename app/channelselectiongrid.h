#pragma once

#include <QList>
#include <QString>

class QWidget;

// One candidate of a channel selection grid: an audio channel, a port or a chain.
struct ChannelSelectionEntry {
    int channelId = -1;       // the caller's id; -1: not available now (struck out). Read back: the row
    QString name;             // text of the named check box
    int checkState = 0;       // Qt::CheckState of the only box, or of the unnamed first box
    int secondCheckState = 0; // Qt::CheckState of the named box when a row has two
    float gain = 1.0f;        // linear gain of the row's fader
    bool highlighted = false; // name drawn in the palette's highlight colour; false when read back
};

// The grid of check boxes (and optionally faders) in which dialogs let the user pick
// channels, ports or chains. Building and reading must use the same withVolume and
// twoBoxes. GUI thread.

// Fills the container with one row per entry (sorted by lower-cased name when asked): an
// unnamed box when twoBoxes, the named box (object name: its row number), a spacer and,
// withVolume, a fader with its dB label. The container's earlier check boxes, faders and
// labels are deleted first.
void buildChannelSelectionGrid(bool sort, QWidget* container, QList<ChannelSelectionEntry>& entries,
                               const QString& toolTip, bool withVolume, bool twoBoxes);

// Reads the rows of a grid back into entries (ids become row numbers); returns how many
// boxes, of both kinds, are checked.
int readChannelSelectionGrid(QWidget* container, QList<ChannelSelectionEntry>& entries, bool withVolume, bool twoBoxes);
