#pragma once

#include <QOpenGLWindow>
#include <QString>
#include <QStringList>

#include <vector>

class ChordsViewer;
class FxChain;
class Loop;
class QLabel;
class Song;

// The looper view: the OpenGL timeline of the song's tracks, loops, markers and curves,
// shown inside the main window's looper page. So far it holds what the main window gives
// it and what the main window's commands and variables read of it; the drawing, the
// gestures and the commands behind its slots arrive with the looper view's own work.
// GUI thread.
class MyQOpenGLWidget : public QOpenGLWindow {
    Q_OBJECT

public:
    explicit MyQOpenGLWidget(QWindow* parent = nullptr, UpdateBehavior behavior = PartialUpdateBlit);
    ~MyQOpenGLWidget() override;

    // What the main window hands over when it wires the view (its constructor).
    void setChordsViewer(ChordsViewer* viewer);
    void setSongChains(std::vector<FxChain*>* chains);
    void setSong(Song* song);
    void setInformationLabel(QLabel* label);
    // Recomputes which grid lines are drawn for the current zoom.
    void updateGridVisibility();

    // Display settings of the main configuration file.
    // Picks the swap interval (1 to 4) whose rate, the screen's divided by it, is the
    // closest at or above wanted (the screen's own rate when none is); returns that rate.
    double setFrameRateDivider(double wantedRate);
    void setGfxSubSampling(int value);
    // The amplitude that fills a loop's height (a gain), and its half.
    void setAmplitudeFullScale(float gain);
    // Applies the main window's text sizes to the view's fonts. The fonts come with the
    // view's display work.
    void applyTextSizes() {}
    void setSnappingResolution(int resolution);

    // The first loop of the selection, or null.
    Loop* getSelectedLoop() const;
    // The text typed on the view before a command, split at ";" outside double quotes.
    QStringList typedTextFields() const;
    // Whether the chain's track is shown on the timeline.
    bool isChainShown(const FxChain* chain) const;
    // The first loop of the type (0: any) on the chain's track whose span holds the
    // position in beats (start <= position <= end, compared in single precision), or null.
    Loop* findLoopAtPosition(const FxChain* chain, int loopType, double position) const;

    std::vector<Loop*> selectedLoops; // in selection order
    FxChain* selectedChain = nullptr; // the selected track's chain
    QString typedText;                // digits and text typed before a command
    QString editingCurveID;           // id of the automation curve being edited; empty when none
    bool hasCopiedLoopsOrMarkers = false;
    bool hasSelectedMarkers = false;
    int snappingResolution = 16; // grid divisions of a bar that dragged loops and markers snap to
    int gfxSubSampling = 64;     // samples per drawn audio point (lower is finer)
    int swapInterval = 1;        // screen refreshes per frame
    float amplitudeFullScale = 2.0f;
    float amplitudeHalfScale = 1.0f;

public Q_SLOTS:
    // The commands of the registry that act on the view. Each waits for the looper view's
    // command work (selection, modes, clipboard, jam, cut and loop creation).
    void selectNextRecordLoop() {}
    void selectFirstRecordLoopCrossingTick() {}
    void selectNextRecordLoopCrossingTick() {}
    void selectRecordLoopCrossingTickOnSelectedTrack() {}
    void nextTrack() {}
    void previousTrack() {}
    void myMouseButtonDblClick() {}
    void deletePressed() {}
    void selectModePressed() {}
    void recordModePressed() {}
    void playModePressed() {}
    void automationModePressed() {}
    void handModePressed() {}
    void cutModePressed() {}
    void selectAll() {}
    void undo() {}
    void redo() {}
    void undoOne() {}
    void redoOne() {}
    void cutLoopsAndMarkers() {}
    void copyLoopsAndMarkers() {}
    void pasteLoopsAndMarkers() {}
    void toggleActiveGotoMarker() {}
    void disableOrResetAllGotoMarker() {}
    void cycleRepeatReserveResume() {}
    void setNextStateToResume() {}
    void overdubNow() {}
    void unlockJamOrSelectedLoopNow() {}
    void lockJamLoopOrSelectedNow() {}
    void clearSelectedLoopsOrActiveJamLoop() {}
    void addOrRemoveOverdubJamMakerToLoop() {}
    void addOrRemoveGotoMarkerToLoop() {}
    void selectLoop() {}
    void mergeSelectedLoops() {}
    void cutHere() {}
    void cutHereAddPlay() {}
    void cutHereRemoveNext() {}
    void cutHereRemoveNextRecordAddPlay() {}
    void setCutQuantization() {}
    void toggleReversePlayLoop() {}
    void setPlayLoopDelay() {}
    void setPlayLoopVelocity() {}
    void cutAtSongStart() {}
    void addRecordLoopHere() {}
    void addPlayLoopHere() {}
    void setDefaultBarLength() {}
    void addInfinityPlayLoopHere() {}
    void addInfinityRecordLoopHere() {}
    void showAdjustTextScaleDialog() {}

private:
    ChordsViewer* chordsViewer = nullptr;
    std::vector<FxChain*>* songChains = nullptr;
    Song* song = nullptr;
    QLabel* informationLabel = nullptr;
};
