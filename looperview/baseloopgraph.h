#pragma once

#include "looperview/timelinegeometry.h"
#include "model/automationloop.h"

#include <QColor>
#include <QOpenGLWindow>
#include <QPointF>
#include <QString>

#include <array>
#include <vector>

class ChordsViewer;
class EventMarker;
class FxChain;
class Loop;
class QLabel;
class Song;

// The timeline geometry of the looper view: which song and chains it shows, how tall a
// lane is, where the marker rows, the ruler and the lyrics row end, how far the view is
// scrolled and zoomed (stored in the song, so they travel with it), which grid levels are
// dense enough to draw and how positions snap. The arithmetic itself lives in
// timelinegeometry.h; this class applies it to the view's window and song. GUI thread.
class BaseLoopGraph : public QOpenGLWindow {
    Q_OBJECT

public:
    explicit BaseLoopGraph(QWindow* parent = nullptr);
    ~BaseLoopGraph() override;

    // One extra vertical line of the grid (script commands add and remove them).
    struct CustomGridLine {
        float bar = 1.0f;
        int width = 1;
        QColor color;
    };

    // Recomputes lane and row heights from the visible chains (leaving out excluded, which
    // is about to go); resetHeight goes back to the default lane height outside fit mode.
    // Nothing happens before the song and chains are set or while the window is hidden.
    void relayoutTracks(const FxChain* excluded = nullptr, bool resetHeight = false);
    // 0 zoom out, 1 toggle fit-all-tracks, 2 zoom in; keepPointer keeps the point under
    // the pointer in place, and over the rows above the tracks zooms the lyrics instead.
    void verticalZoom(int direction, bool keepPointer);
    // The same with the pointer at a given view position (the mouse's, for verticalZoom).
    void verticalZoomAt(int direction, bool keepPointer, QPointF pointer);
    // Limits the vertical offset to 0 .. totalRowsHeight - chainHeight and the horizontal
    // one to at least 0.
    void clampVerticalOffset();
    // What the scroll bars show.
    void verticalScrollState(float& offset, float& total, float& visible) const;
    void horizontalScrollState(float& offset, float& songWidth, float& visible) const;
    // Recomputes gridVisible after a zoom change; nothing without a song.
    void updateGridVisibility();
    void updateTracksTop();
    // Remembers the loop's bounds in originStartBar/originEndBar, sets its selected flag
    // and appends it to the selection.
    void addToSelection(Loop* loop);
    // The bar snapped to the snapping step (unchanged while Alt is held).
    double snapBar(double bar) const;
    double snappingStepBars() const;
    double gridStepPixels() const;
    double gridStepBars() const;
    double gridStepTicks() const;
    double timelineX(double x) const { return x - headerWidth - margin; }
    bool isPointerInside() const;
    // The default lane height for the window's height (at least 75), then a relayout.
    void computeDefaultChainHeight();
    void setSnappingResolution(int resolution) { snappingResolution = resolution; }

    // Conversions with the song's zoom and scroll.
    double barToX(double bar) const;
    double xToBar(double x) const;
    double beatsToBar(double beats) const;
    double pixelsPerBar() const;
    int beatsPerBar() const;
    double displayOffsetX() const;
    // Within 0 and the last bar the view reaches; an offset that is not a number is refused.
    void setDisplayOffsetX(double offset);
    double verticalOffset() const;
    void setVerticalOffset(double offset);
    // The lanes of a chain's row (its highest lane + 1).
    static int laneCount(const FxChain* chain);
    // Whether the chain has a row on the timeline.
    bool isChainShown(const FxChain* chain) const;
    // The lyrics row's height when it is shown, else 0.
    float shownLyricsRowHeight() const { return showLyricsAndChords ? lyricsRowHeight : 0.0f; }

    std::vector<EventMarker*> selectedMarkers;
    int pointerRegion = 0; // 0 no track, 1 above, 2 first lane, 3 inside, 4 last lane, 5 below
    Song* song = nullptr;
    std::vector<FxChain*>* chains = nullptr; // the song chains, one row per shown chain
    ChordsViewer* chordsViewer = nullptr;
    int snappingResolution = 0; // 0 automatic, 1 bar ... 7 sixteenth beat
    int zoomMode = 0;           // 0 normal, 1 fit all tracks into the height
    bool showLyricsAndChords = false;
    bool alwaysShowLyricsAndChordsZoomedIn = false;
    bool lyricsZoomActive = false;
    int chainHeight = 75;
    float rowHeightF = 75.0f;
    int gridFlags = gridBarsFlag | gridBeatsFlag | gridSubBeatsFlag;
    std::vector<CustomGridLine> customGridLines;
    float timelineLeft = 60.0f;
    bool repaintRequested = true;
    AutomationLoop automationBackup{nullptr, nullptr};
    std::vector<Loop*> selectedLoops; // in selection order
    float defaultRowHeight = 75.0f;
    float defaultRowInnerHeight = 70.0f;
    float totalRowsHeight = 75.0f;
    float rowInnerHeight = 70.0f;
    int tracksTop = 15;
    int tracksBottom = 0;
    int maxLanes = 1;
    int margin = 15;
    int laneGap = 15;
    int curveMargin = 16;
    int markerAreaHeight = 15;
    int headerWidth = 175;
    int rulerHeight = 20;
    float lyricsRowHeight = 15.0f;
    QLabel* typedTextLabel = nullptr;
    GridVisibility gridVisible;
    QString typedText; // digits and text typed before a command
    QString previousTypedText;

    // Remembered between calls for the whole view.
    float rememberedRowHeight = 75.0f; // the manual lane height the fit toggle returns to

public Q_SLOTS:
    // Undo and redo of the song's edits: undo and redo take the records pushed close in
    // time along, the One forms only the last record (with its group).
    void undo();
    void redo();
    void undoOne();
    void redoOne();
    // Steps the snapping resolution 0 .. 7 and back to 0; another value stays.
    int cycleSnappingResolution();

protected:
    // The values whose change makes a relayout ask for a repaint.
    struct LayoutSignature {
        double verticalOffset = 0.0;
        float totalRowsHeight = 0.0f;
        int tracksTop = 0;
        int headerWidth = 0;
        int windowHeight = 0;
        int markerAreaHeight = 0;
        int maxLanes = 0;
        bool operator==(const LayoutSignature&) const = default;
    };
    // Sets repaintRequested when the layout differs from the last one seen.
    void detectLayoutChange();
    QPointF pointerPosition() const;

private:
    // Runs a step of the song's history under engineMutex then loopBufferMutex, then lays
    // the tracks out again.
    void changeHistory(bool undoing, bool oneRecord);
    LayoutSignature lastLayout;
    bool lastLayoutTaken = false;
    int visibleLaneCount(const FxChain* excluded) const;
    void applyLyricsZoom(int direction);
    void placeRowsAfterZoom(double oldRowHeight, bool keepPointer, QPointF pointer);
};
