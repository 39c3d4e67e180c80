#pragma once

#include "looperview/baseloopgraph.h"
#include "looperview/coveragecanvas.h"
#include "looperview/framelayer.h"
#include "looperview/framepacer.h"
#include "looperview/looppictures.h"
#include "looperview/playheadfollower.h"
#include "looperview/timelinegeometry.h"

#include <QBrush>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>

#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class AutomationCurve;
class AutomationLoop;
class EventMarker;
class FxChain;
class Loop;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QExposeEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPainter;
class QResizeEvent;
class Song;
class Track;
struct AudioBuffer;

// The looper view: the OpenGL timeline window that draws the song's tracks, loops,
// markers, lyrics and play head, inside the main window's looper page. Its frame clock
// ticks at the screen's refresh rate divided by the swap interval while the view is on
// screen; a tick draws a frame when what the frame would show has changed (the frame
// pacer). A frame copies the still picture (the frame layer, drawn again only when the
// song's change counts or the view's state differ) and draws the play head over it. The
// view receives its input events itself (myqopenglwidgetinput.cpp) and turns them into
// gestures; its command slots create, select, cut, paste and jam (myqopenglwidgetcreate,
// -jam, -selection, -clipboard, -properties and -menus.cpp). GUI thread: a command that
// arrives on another thread is queued to it.
class MyQOpenGLWidget : public BaseLoopGraph {
    Q_OBJECT

public:
    // The main window's settings the drawing reads, copied from it at each frame (tests set
    // them directly when there is no main window).
    struct ViewSettings {
        bool showLoopNameInsideLoop = true;
        int loopNameBackground = 1;
        bool forceTrackColorForLinkedLoopToOtherTrack = true;
        bool midiNoteTransparency = true;
        int audioInputDisplay = 1; // 1 left only, 2 right only, other values both
        int maxZoomPixelsPerBar = 1000;
        bool debugMode = false; // no zoom maximum
        int lyricsZoomPixelsPerBar = 450;
        int markerRegionBehavior = 1; // the configuration's: 1 expand on hover, 2 always expand
        bool songChainsInactive = false;
        bool temporaryMessageShown = false;
        QString temporaryMessageText;
        float temporaryMessageSize = 1.0f;
        float temporaryMessageOpacity = 1.0f;
    };
    // The main window's text sizes (points) and the label placement they depend on.
    struct TextSizes {
        float chainName = 10.0f;
        float loopMessage = 18.0f;
        float chainInfo = 9.0f;
        float chainPosition = 9.0f;
        float loopName = 12.0f;
        float markerName = 9.0f;
        bool showLoopNameInsideLoop = true;
    };
    explicit MyQOpenGLWidget(QWindow* parent = nullptr, int swapInterval = 1);
    ~MyQOpenGLWidget() override;

    // --- Construction and display settings ---

    // Chooses the swap interval for the wanted frame rate (0 or less: the screen's) and
    // returns the effective rate, which also becomes the song's refresh rate.
    double setFrameRateDivider(double wantedRate);
    // The main window's text sizes into the fonts, the lane gap, the header width and the
    // marker sizes; nothing before the main window exists.
    void applyTextSizes();
    // The same from given sizes, the header column fitting the names of songChains.
    void applyTextSizes(const TextSizes& sizes, const std::vector<FxChain*>& songChains);
    // The brush and pens from the colour palette.
    void applyPaletteColors();
    // Makes the chain (or none) the selected track.
    void selectChain(FxChain* chain);
    // Display settings of the main configuration file: the sample stride of zoomed-in
    // waveforms, and the amplitude (a gain) drawn as a loop's full height.
    void setGfxSubSampling(int value);
    void setAmplitudeFullScale(float gain);
    // The surface format the view asks for with a swap interval.
    static QSurfaceFormat viewSurfaceFormat(int swapInterval);

    // What the main window hands over when it wires the view (its constructor).
    void setChordsViewer(ChordsViewer* viewer) { chordsViewer = viewer; }
    void setSongChains(std::vector<FxChain*>* songChains) { chains = songChains; }
    void setSong(Song* newSong) { song = newSong; }
    void setInformationLabel(QLabel* label) { informationLabel = label; }

    // --- Input ---

    // Stores the mouse mode and shows its cursor.
    void MouseMode(int mode);
    bool event(QEvent* event) override;
    // On the view's container: presses and drags reach the view.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // --- Gestures: hit tests, moving the selection, automation editing, drops ---

    // The shown track rows from the top: chain, its index in chains, top and height.
    struct TrackRow {
        FxChain* chain = nullptr;
        int index = 0;
        double top = 0.0;
        int height = 0;
    };
    std::vector<TrackRow> trackRows() const;
    // Index in chains of the shown track whose row holds the pointer's y; -1 above the
    // first row or below the last.
    int trackIndexAtPointer() const;
    // The loop under the pointer into hoveredLoop (with its rectangle), its row into
    // hoveredChain, the region into pointerRegion; nothing while a button is down.
    bool hitTestLoops();
    // The marker or goto destination mark under the pointer; expands the marker area
    // while the pointer is over it. The number of marks hit; 0 while a button is down.
    int hitTestMarkers();
    // A press below the rows above the tracks selects the track under it.
    void selectTrackUnderPointer(QMouseEvent* event);
    // Moves or resizes the selected loops (and with moveMarkers the selected markers) by
    // bars, never before bar 1 and never shorter than 0.05 bar; sameDelta moves both
    // ends by startDelta. Takes engineMutex.
    void moveSelection(double startDelta, double endDelta, bool moveMarkers, bool sameDelta);
    // "[ start : end : length ]" into the typed-number label.
    void showLoopInfo(const Loop* loop);
    // The first loop whose type bits lie in typeMask on the track at trackIndex whose span
    // holds the song position (its start tick when useStartTick); null when none.
    Loop* findLoopAtPosition(int typeMask, int trackIndex, bool useStartTick) const;
    // The same on the selected track.
    Loop* findLoopAtPositionOnSelectedTrack(int typeMask, bool useStartTick) const;
    // The bar under a window x, unsnapped.
    double barAtX(double x) const;

    // The automation loop and curve edited directly (editingLoopID, editingCurveID); null
    // when either is gone. With a loop: null unless it is the edited one.
    AutomationLoop* getEditingLoop() const;
    AutomationCurve* getEditingCurve() const;
    AutomationCurve* getEditingCurve(const Loop* loop) const;
    bool isLoopBeingEdited(const Loop* loop) const;
    // Leaves direct editing (capture and hold off); false when none was under way.
    bool tryExitAutomationMode();
    // Runs the automation curve editor on the loop's curve (null: a new curve).
    void openAutomationEditor(AutomationLoop* loop, AutomationCurve* curve);
    // The edited curve's point within 10 pixels of the pointer: its index, x and y into
    // the out values (the pointer's own position when none); -1 when none.
    int nearestAutomationPoint(const Loop* loop, QPointF position, float& x, float& y) const;
    // One step of an automation stroke: a point where the pointer crossed a snap
    // position since the last step (each step without snapping); firstPoint is read and
    // cleared. Also the main window's capture of a target at the play head.
    void updateAutomationPoint(Loop* loop, double bar, float value, bool& firstPoint);
    // "Edit Point...": the point near the pointer in a dialog.
    void editAutomationPoint(Loop* loop);
    // "Align Points to Snap": the edited curve resampled on the grid step.
    void alignAutomationPointsToSnap(Loop* loop);
    // Return: the selected loops become the typed number of bars long; false (the label
    // then says so) without a number in 0..200 or a selection, or when cancelled.
    bool applyTypedLengthToSelection();
    // Asks Hold, Stretch or Repeat for the typed resize of automation loops; Cancel
    // refuses. Replaceable (tests answer without a box).
    enum class AutomationResize { cancel, hold, stretch, repeat };
    using AutomationResizeQuestion = AutomationResize (*)();
    static AutomationResizeQuestion automationResizeQuestion;

    // File drops and the inserters (myqopenglwidgetdrop.cpp). A track index below 0 asks
    // for a new track "New"; the loop is a locked record loop at the bar.
    bool insertMidiFileLoop(int trackIndex, float bar, const QString& fileName);
    bool insertWavFileLoop(int trackIndex, float bar, const QString& fileName);
    bool insertMp3FileLoop(int trackIndex, float bar, const QString& fileName);
    void dragEnterEvent(QDragEnterEvent* event);
    void dragMoveEvent(QDragMoveEvent* event);
    void dropEvent(QDropEvent* event);
    // The least time between two drops taken.
    static constexpr int minimumDropIntervalMs = 1000;

    // A loop, marker or chain the model takes out or deletes leaves the view: its
    // selections, hover, current and drawn items and its selected track let go of it
    // (myqopenglwidgetforget.cpp; the window's forget path calls these).
    void forgetLoop(const Loop* loop);
    void forgetMarker(const EventMarker* marker);
    void forgetChain(const FxChain* chain);

    // The selection operations the gestures call.
    void selectOnlyLoop(Loop* loop);
    void clearLoopSelection();
    // Appends the loop to the selection, its bounds remembered as the drag origin.
    void selectLoopForDrag(Loop* loop);
    void clearMarkerSelection();
    // Loops, markers and the selected track all unselected.
    void clearSelection();
    // Makes the chain (or none) the selected track; refreshFirstRecordLoop lets the
    // program look for its first record loop again.
    void setSelectedChain(FxChain* chain, bool refreshFirstRecordLoop);
    // "Record n" with the smallest n no record loop of the selected track bears.
    QString getUniqueRecordName() const;
    // The record loop a play loop added at the bar plays: a selected record loop of the
    // selected track, else the nearest one ending a whole bar or more before the bar,
    // else the track's first record loop.
    Loop* getRecordLink(float bar) const;
    // A goto marker of the type from the loop's end back to its start (the selection's
    // span when the loop is in it), inserted with an undo record; null without a loop.
    EventMarker* addGotoMarker(const QString& name, Loop* loop, int lockAudioProcess,
                               int type = 8 /* EventMarker::gotoMarker */);

    // The context menus: each built anew with its entries wired to their actions (the
    // release runs it at the pointer; tests trigger an entry by its text). Null when
    // there is nothing to offer.
    std::unique_ptr<QMenu> buildLoopMenu(Loop* loop);
    std::unique_ptr<QMenu> buildMarkerMenu(EventMarker* marker);
    std::unique_ptr<QMenu> buildMarkerAreaMenu(double releaseBar, double pressBar);
    std::unique_ptr<QMenu> buildEmptyTrackMenu(double bar);
    std::unique_ptr<QMenu> buildTrackMenu(FxChain* chain);
    // Runs the menu at the pointer, in an event loop of its own: the song may change
    // before an entry is chosen, and an entry whose object went changes nothing.
    void execLoopContextMenu(Loop* loop);
    void showMarkerMenu(EventMarker* marker);
    void showTrackMenu(FxChain* chain);
    // Opens a file in the user's default program (external editing); replaceable.
    using FileOpener = bool (*)(const QString& path);
    static FileOpener fileOpener;
    // Asks for a file to save to (title, folder, filters, preselected filter); empty when
    // cancelled. Replaceable.
    using SaveFileQuestion = QString (*)(const QString& title, const QString& folder, const QString& filters,
                                         const QString& selectedFilter);
    static SaveFileQuestion saveFileQuestion;
    // The typed-number prefix: true with a number typed (into number); the typed text is
    // emptied either way, so the first command that asks consumes it.
    bool takeTypedNumber(float& number);
    void setTypedText(const QString& text);
    // A record or automation loop takes the name (asked when null; a record loop's must
    // be unique on its track); a play loop's alternative name is asked instead.
    void renameLoop(Loop* loop, const QString* name);
    void renameAlternativeName(Loop* loop);
    // Asks for a text (title, label, initial text); false when cancelled. Replaceable
    // (tests answer without a dialog).
    using TextQuestion = bool (*)(const QString& title, const QString& label, QString& text);
    static TextQuestion textQuestion;
    // Asks Yes or No; replaceable as above.
    using YesNoQuestion = bool (*)(const QString& title, const QString& text);
    static YesNoQuestion yesNoQuestion;
    // Whether the external editing is done (OK) or abandoned; replaceable.
    static YesNoQuestion editingDoneQuestion;
    // Shows a message without waiting; replaceable (tests collect the texts).
    using MessageNotice = void (*)(const QString& title, const QString& text);
    static MessageNotice messageNotice;
    // The menu of the area below the tracks.
    void showChainAreaMenu();

    // --- Frame clock ---

    // What a frame reads of the song in one short hold of engineMutex: the change counts
    // and the transport.
    struct TransportView {
        uint64_t changeCount = 0;
        uint64_t contentCount = 0;
        bool running = false;
        bool recording = false;
        bool countIn = false;
        double tick = 0.0;
        double startTick = 0.0;
        double tempo = 120.0;
        bool freeTempoArmed = false;
    };
    // One tick of the frame clock at nowNs (a monotonic clock): reads the song's change
    // counts and the transport under engineMutex (a few instructions, whatever the song's
    // size), moves the play head and the blinking captions, and asks for a frame when the
    // pacer wants one; returns whether it did. Nothing while the view is not on screen.
    bool frameTick(int64_t nowNs);
    // A signature of the view's own state that a frame shows (selection, hover, zoom,
    // scroll, settings); read from the view alone, without a lock.
    uint64_t viewSignature() const;
    // The key of the frame layer (the view's state, the song's change counts, the blink
    // phases the picture shows) and of the whole frame (the layer's, the play head's x and
    // what is drawn over it).
    uint64_t layerKey() const;
    uint64_t frameKey() const;
    // The layer's key but for the horizontal scroll: a picture that differs only by it is
    // scrolled instead of drawn again.
    uint64_t layerKeyBesidesScroll() const;
    uint64_t viewSignatureBesidesScroll() const;
    // The view's signature but for the horizontal zoom and scroll.
    uint64_t viewSignatureBesidesZoom() const;
    // The layer's key but for both zooms and scrolls (the horizontal ones, the track rows'
    // height and vertical scroll, the lyrics row's height and so the rows' top): a picture
    // that differs only by them is stretched and drawn again in bands over the next frames.
    uint64_t layerKeyBesidesZooms() const;
    uint64_t viewSignatureBesidesZooms() const;
    // A layer key of the view's key: the song's change counts and the blink phases added.
    uint64_t layerKeyOfView(uint64_t viewKey) const;
    // The time between two frames at the view's frame rate.
    double framePeriodMs() const;
    bool frameClockRunning() const { return frameClock.isActive(); }
    // Held, the frame clock stands whatever the view shows or takes (an export renders the
    // song many times faster than real time: no frame could follow it, and every tick reads
    // the song under engineMutex); let go, it wakes at once.
    void holdFrameClock(bool held);
    // How often the clock looks for changes while the view rests: nothing moves, no frame
    // was drawn and no input came for a moment.
    static constexpr int restingTickMs = 50;
    static constexpr int64_t livelyNs = 500'000'000;
    // How the clock ticks now: at the frame rate, resting, or not at all (unexposed).
    enum class FramePace { standing, resting, lively };
    FramePace framePace() const;

    // --- Painting ---

    // Assigns marker rows (sorting the song's markers by their ruler key) and sets the
    // marker area's height.
    void layoutMarkerRows();
    // The horizontal extent of a marker's symbol, name and destination.
    void markerExtent(const EventMarker* marker, int& left, int& right) const;
    // The pixel width of a lyric text in the lyrics font.
    int lyricsTextWidth(const QString& text, float& charWidth) const;
    // Sets the lyrics font at a size (on the painter when given), the two baselines and the
    // lyrics row height; returns the size set.
    float applyLyricsFont(QPainter* painter, float& charWidth, double pointSize);
    // The lyrics size for a zoom (pixels per bar): the sheet's size scaled by the zoom, made
    // smaller where a chord or word of the sheet would reach the next one of its line.
    double lyricsPointSize(double pixelsPerBar);
    // The play head's x as last drawn.
    int playheadX() const { return previousPlayheadX; }
    // The marker rows currently shown (the highest row when the area is expanded).
    int currentMarkerRegionLevel() const;

    // --- Helpers of the main window's commands and variables ---

    // The first loop of the selection, or null.
    Loop* getSelectedLoop() const;
    FxChain* getSelectedChain() const { return selectedChain; }
    // The text typed on the view before a command, split at ";" outside double quotes.
    QStringList typedTextFields() const;
    // The first loop of the type (0: any) on the chain's track whose span holds the
    // position in beats (start <= position <= end, compared in single precision), or null.
    Loop* findLoopAtPosition(const FxChain* chain, int loopType, double position) const;
    float getLyricsCharWidth() const { return lyricsCharWidth; }
    // Frames copy the still picture from the frame layer; off, every frame draws all
    // straight onto the window (which has no samples).
    bool frameLayering = true;
    // The samples a pixel of the still picture (the frame layer): its strokes and curves
    // are antialiased by them.
    static constexpr int pictureSamples = 4;
    // Counts changes of the pens, fonts and text sizes (part of the layer's key).
    uint32_t styleRevision = 0;
    // Counts the frames that mended only where the recent frames' play heads were, and the
    // reads of the window's pixels that checked it kept the frame before.
    uint64_t mendedFrames = 0;
    uint64_t windowChecks = 0;
    // Checks passed in a row after which mending frames check only every so many.
    static constexpr int checksBeforeTrust = 8;
    static constexpr int mendsBetweenChecks = 30;
    // Counts the layer's pictures made by scrolling the one before.
    uint64_t scrolledLayers = 0;
    // After a zoom, the time a drawing spends making loop pictures again beyond the first:
    // the loops left over show their former pictures stretched, and the next frames make
    // them (tests set 0: one picture a drawing).
    int64_t pictureBudgetNs = 4'000'000;
    // Counts the loop pictures drawn stretched.
    uint64_t stretchedPictures = 0;
    // After a horizontal zoom the layer's picture is stretched to the new scale at once and
    // drawn again in column bands, as many a frame as fit in this time (at least one; tests
    // set 0), until all of it is exact again; a scroll or zoom meanwhile stretches what it
    // shows and starts the bands anew.
    int64_t rebuildBudgetNs = 6'000'000;
    // The narrowest band (view pixels) a frame draws, and the first band's width before
    // the cost of a column is known.
    static constexpr int narrowestBand = 64;
    static constexpr int firstBand = 128;
    // Counts the layer's pictures stretched after a zoom, and the bands drawn since.
    uint64_t stretchedLayers = 0;
    uint64_t rebuiltBands = 0;
    // Whether bands of the stretched picture remain to be drawn.
    bool layerRebuildPending() const { return rebuildNextColumn < width(); }

    int swapInterval = 1;
    QString statusMessage;    // the last status text of a command (also in the window's status label)
    QElapsedTimer frameTimer; // the clock of the play-head follower
    PlayheadFollower follower;
    int gfxSubSampling = 64;
    float waveFullScale = 2.0f;
    float defaultBarLength = 1.0f;
    float cutQuantization = 0.0f;
    double smoothedOffsetX = 0.0;
    // The most scrolls a second of a view following the playing song, and whether the
    // scroll shown is such a paced one.
    static constexpr double followScrollsPerSecond = 30.0;
    bool scrollPaced = false;
    int savedChainHeight = -1;
    int savedVerticalOffset = -1;
    int savedZoomMode = 0;
    bool followPlayhead = true;
    float lyricsPixelsPerBar = 80.0f;
    // The lyrics row: chords above lyrics, each line as tall as its font's ascent and
    // descent; the baselines from the row's top. What the last frame drew there: each
    // chord's and word's box (ascent to descent, its advance wide).
    float chordsBaseline = 0.0f;
    float lyricsBaseline = 0.0f;
    struct LyricsBox {
        QRectF box;
        bool chord = false;
    };
    std::vector<LyricsBox> drawnLyricsBoxes;
    // The clipboard: copies that point at nothing of the song. A loop keeps the position
    // of its track among the song chains and the id of the record loop it plays, both
    // resolved at paste; a song reset since the copy empties it.
    struct CopiedLoop {
        std::unique_ptr<Loop> loop; // no track, no record link
        int trackPosition = -1;
        QString recordLinkId;
    };
    std::vector<CopiedLoop> copiedLoops;
    std::vector<std::unique_ptr<EventMarker>> copiedMarkers;
    uint32_t copiedSongResets = 0;
    float lyricsCharWidth = 1.0f;
    int hoveredOverlayButton = -1;
    QFont lyricsLineFont;
    QString editingLoopID; // automation loop and curve edited directly; empty when none
    QString editingCurveID;
    QBrush backgroundBrush;
    QFont chainNameFont, loopMessageFont, rulerFont, chainInfoFont, chainPositionFont, loopNameFont, markerNameFont;
    QPen barLinePen, selectedTrackPen, beatLinePen, subBeatLinePen, subSubBeatLinePen, barTextPen;
    QPen recordLoopPen, playLoopPen, automationActivePen, automationInactivePen, automationEditingPen;
    QPen overdubLoopPen, muteWhileRecordPen, muteWhileRecordAndPlayPen, lockedLoopPen, temporaryLockedLoopPen;
    QPen audioLockedLoopPen, midiLockedLoopPen, lyricsTextPen, chordsTextPen;
    Loop* hoveredLoop = nullptr;
    Loop* currentLoop = nullptr;
    EventMarker* hoveredMarker = nullptr;
    EventMarker* hoveredMarkerDestination = nullptr;
    EventMarker* currentMarker = nullptr;
    AutomationCurve* hoveredCurve = nullptr;
    int markerFontPixelSize = 11;
    int markerSmallSymbolSize = 7;
    FxChain* selectedChain = nullptr;
    FxChain* hoveredChain = nullptr;
    int selectedChainTop = 0;
    int jamBlinkFrame = -1;
    // Press and drag state of the gestures.
    double dragOriginStart = -1.0;
    double dragOriginEnd = 0.0;
    double pressX = -1.0, pressY = -1.0, dragDx = -1.0, dragDy = -1.0;
    int headerDragDy = 0;
    bool rubberBandActive = false;
    int mouseMode = 0;
    int hoverZone = 0; // a HoverZone
    QFont lyricsFont;
    QHash<QString, double> lyricsAdvances; // each text's advance per point of lyrics size
    int graphicsMode = 1;
    ViewSettings settings;
    // The export dialog's range, drawn while it is shown.
    bool exportRangeShown = false;
    double exportStartBar = 1.0;
    double exportEndBar = 1.0;
    bool markerAreaExpanded = false; // the pointer expands the marker area

    // Input state of the gestures (pressX, pressY, dragDx, dragDy, dragOriginStart and
    // dragOriginEnd above): -1 / false between gestures.
    QPointF pointer;                               // the pointer in window pixels, from the last event
    Qt::KeyboardModifiers inputModifiers;          // the modifiers of the last pointer or key event
    int pressTimeMs = 0;                           // engine clock at the press
    Qt::CursorShape pressCursor = Qt::ArrowCursor; // the kind of loop drag the press started
    double pressDisplayOffsetX = 0.0;
    double pressVerticalOffset = 0.0;
    double pressOffsetFromStart = 0.0; // bars from the pressed loop's start to the press
    double pressOffsetFromEnd = 0.0;
    bool pressedLoopWasSelected = false;
    bool dragStarted = false; // the drag opened its undo group
    bool loopChangedByDrag = false;
    Loop* loopBeingDrawn = nullptr; // the rectangle of a drawing drag, on the selected track
    QRect hoveredLoopRect;          // left, top, right, bottom as the hit test found them
    int pressHoverZone = 0;
    float hoverXFraction = 0.0f; // the pointer inside the hovered loop: 0 start .. 1 end
    float hoverYFraction = 0.0f; // 1 top of the automation lane .. 0 bottom
    double lastAutomationDragBar = -1.0;
    bool firstAutomationPoint = true;
    int previousDropTimeMs = -minimumDropIntervalMs; // time of day of the last drop event
    bool controlHeld = false;                        // the Control key's state as the application saw it
    bool controlSwitchedMode = false;                // holding Control switched the mode
    bool hasCopiedLoopsOrMarkers = false;
    bool hasSelectedMarkers = false;

public Q_SLOTS:
    void resizeEvent(QResizeEvent* event) override;
    void keepCursorInView(QPoint mousePos, bool allowVerticalScrolling = false);
    void showFullSong();
    void horizontalZoom(float scale, bool centeredOnMouse = true);
    double computeDisplayOffsetX();
    void initDisplayOffsetX();
    void zoomToggleModePressed() { verticalZoom(1, false); }
    void zoomLyrics(int direction);

    // The mouse modes (Select, Record, Play, Automation, Hand, Cut).
    void selectModePressed();
    void recordModePressed();
    void playModePressed();
    // Mode Automation; over the automation loop edited directly, toggles its capture
    // instead.
    void automationModePressed();
    void handModePressed();
    void cutModePressed();
    // With Control (or forced): Select and Hand swap, Record and Play swap.
    void toggleMouseMode(QKeyEvent* event, bool force = false);
    // Hand while Control is held, else Select.
    void updateCursor();
    // The Control key went down (held) or up: holding it switches the mode as
    // toggleMouseMode does, and releasing it switches back; a press over the automation
    // loop edited directly switches nothing (nor does its release).
    void controlKeyChanged(bool held);

    // Gestures (myqopenglwidgetpress.cpp, myqopenglwidgetrelease.cpp,
    // myqopenglwidgethover.cpp): a press starts one, moves with a button down drag, the
    // release completes it; moves without a button hover.
    void myMouseButtonPress(QMouseEvent* event);
    void myMouseButtonReleaseEvent(QMouseEvent* event);
    // The marker properties or the one-track zoom; event null: at the pointer.
    void myMouseButtonDblClick(QMouseEvent* event = nullptr);
    void myMouseMoveEvent(QMouseEvent* event);
    void myMouseHoverEvent(QEvent* event);
    // Asks for an audio or MIDI file and inserts it as a loop on the track (a new track
    // when trackIndex is below 0) at the bar.
    void insertLoopFromFile(int trackIndex, float bar);

    // ---- The view's commands ----
    // A command that arrives on another thread (a learned MIDI event) runs queued on the
    // GUI thread: the selection, the typed text, the clipboard and the message boxes
    // belong to it. lockAudioProcess: 0 when the caller holds engineMutex (or is the
    // audio thread), else the marker operations take it.

    // Loop and marker creation (myqopenglwidgetcreate.cpp).
    void addRecordLoopHere();
    void addPlayLoopHere();
    void addInfinityRecordLoopHere();
    void addInfinityPlayLoopHere();
    // A typed number in 0.05 .. 200 becomes the length of the add-here loops.
    void setDefaultBarLength();
    // A goto marker from the loop's end (or the selection's) back to its start, or the
    // one standing there removed; without a loop the selection or the hovered loop.
    void addOrRemoveGotoMarkerToLoop(Loop* loop = nullptr);
    // A Jam marker at the loop's start starting it in overdub, or the one there removed.
    void addOrRemoveOverdubJamMakerToLoop(Loop* loop = nullptr);

    // Jam mode (myqopenglwidgetjam.cpp).
    void cycleRepeatReserveResume(bool forceJam = true, int lockAudioProcess = 1, bool startInOverdubMode = false);
    void setNextStateToRecord();
    void setNextStateToOverdub();
    void setNextStateToLock();
    void setNextStateToResume(int lockAudioProcess = 1);
    void recordNow(bool trackOnly);
    void overdubNow(bool trackOnly = false);
    void lockJamLoopOrSelectedNow(bool trackOnly = false);
    void unlockJamOrSelectedLoopNow();
    void jamOutNow();
    void resetCycleRepeatReserveResumeState(bool deleteAllMarkers, int lockAudioProcess);
    void setTrackInJamMode(int lockAudioProcess);
    // Selects the loops of the selected track under the song position (record loops
    // only when asked, fully locked ones never); the first becomes currentLoop.
    int selectCurrentRecordLoops(double songTick, bool onlyRecordLoop);
    // Makes the chain (the first song chain when null) the selected track and moves an
    // active jam to its record loop under the play head.
    void prepareTrackForJamAfterSelectTrack(FxChain* fxChain, int lockAudioProcess = 1, bool lockLastImmediatly = true);

    // Selection and track navigation (myqopenglwidgetselection.cpp).
    void selectAll(bool includeLoops = true, bool includeMarkers = true);
    // The loops and markers at or before (after) the bar; a bar of 0 or less: the
    // pointer's, snapped.
    void selectAllAtLeft(bool includeLoops, bool includeMarkers, float bar = -1.0f);
    void selectAllAtRight(bool includeLoops, bool includeMarkers, float bar = -1.0f);
    // The selected track's loops starting at or before (after) the hovered loop's start.
    void selectAllLeft();
    void selectAllRight();
    void selectAllLoopsOnTrack(Track* track);
    void selectFirstRecordLoopCrossingTick();
    void selectNextRecordLoopCrossingTick();
    void selectRecordLoopCrossingTickOnSelectedTrack();
    void selectNextRecordLoop();
    // The rubber band in window pixels (Shift adds to the selection); while a curve is
    // edited directly, its points instead.
    void selectInRect(int x, int y, int dx, int dy);
    // The hovered loop's record loop and every loop that plays it.
    void selectLinkedLoops();
    // Toggles the selected track's loops under the play head.
    void selectLoop();
    void toggleSelectLoop(Loop* lp);
    void selectTrack(int trackNb, bool lockLastImmediatly = true);
    void nextTrack();
    void previousTrack();
    // The loop's rectangle in window pixels; false when it is not shown.
    bool loopCoordinateInPixels(Loop* loop, int& x0, int& y0, int& x1, int& y1);

    // Clipboard and structural edits (myqopenglwidgetclipboard.cpp).
    void copyLoopsAndMarkers(bool copyLink);
    // The command's copy: play loops keep their names, not their links.
    void copyLoopsAndMarkers() { copyLoopsAndMarkers(false); }
    // At the bar (below 0: the song's start bar), the loops moved by as many tracks as
    // the selected track lies from the first copied one.
    void pasteLoopsAndMarkers(float bar = -1.0f);
    void cutLoopsAndMarkers();
    void cutHere();
    Loop* cutAtSongStart();
    void cutHereAddPlay();
    void cutHereRemoveNext();
    void cutHereRemoveNextRecordAddPlay();
    void setCutQuantization();
    void deletePressed();
    void deleteLoopsAndMarkersPressed(bool doDeleteLoops, bool doDeleteMarkers, bool onlySelected = true,
                                      int markerType = 0);
    void mergeSelectedLoops();
    void clearSelectedLoopsOrActiveJamLoop(bool doNotAskForPermission = false);

    // Play-loop and marker properties (myqopenglwidgetproperties.cpp).
    void setPlayLoopDelay(Loop* loop, float delay);
    void setPlayLoopDelay();
    void setPlayLoopVelocity(Loop* loop, float velocity);
    void setPlayLoopVelocity();
    void toggleReversePlayLoop(Loop* loop);
    void toggleReversePlayLoop();
    // The hovered play loop plays, from its start, what lies under the play head.
    void setPlayloopOffsetBar();
    void toggleActiveGotoMarker();
    void disableOrResetAllGotoMarker();
    void showAdjustTextScaleDialog();
    void graphicsChangeModePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The frame clock stands while the view is not exposed and wakes when it is.
    void exposeEvent(QExposeEvent* event) override;
    void initializeGL() override;
    void resizeGL(int, int) override {}
    void paintGL() override;

private:
    // Gesture steps.
    void takePointer(const QEvent* event);
    void hover();
    void hoverOverLoop();
    void hoverOverAutomationLoop(const QRect& box);
    double firstRowTop() const;
    QRect loopRectangle(const Loop* loop, double rowTop) const;
    void openDragGroup();
    void panView();
    void dragLoop();
    void dragMarker();
    void dragDestination();
    void drawNewLoop(double bar);
    void drawAutomationStroke();
    void releaseLeft(double releaseBar);
    void completeDrawnLoop();
    void clickOnEmptySpace(double releaseBar);
    void clickInMarkerArea();
    void seekTo(double tick);
    void reorderTrackAtRelease();
    void releaseOnLoop();
    void releaseOnMarker();
    void recordDragUndo();
    void afterLeftRelease();
    void openContextMenu(double releaseBar);
    void endGesture();
    void toggleOneTrackZoom();
    void clickOnAutomationPoint();
    Loop* newLoopFromDrawing(Track* track) const;
    FxChain* chainForInsertion(int& trackIndex);
    Loop* addInsertedLoop(FxChain* chain, double start);
    bool fillFromStereoBuffer(Loop* loop, const AudioBuffer& source, int64_t sourceFrames);
    enum class AudioFileKind { wav, mp3 };
    bool insertAudioFileLoop(int trackIndex, float bar, const QString& fileName, AudioFileKind kind);

    // The Cut mode's release: the hovered loop cut at the bar on the selected track;
    // keepPlayback makes a play loop's second part go on playing what it played.
    void cutHoveredLoopAt(double bar, bool keepPlayback);
    void editLoopProperties();
    void showMarkerAreaMenu(double releaseBar, double pressBar);
    void showEmptyTrackMenu(double bar);

    // Selection steps (myqopenglwidgetselection.cpp).
    void updateStructureSelection();
    std::vector<Track*> shownTracks() const;
    // Appends the selectable markers (not temporary or internal) that are wanted, under
    // engineMutex.
    void selectMarkersWhere(const std::function<bool(const EventMarker*)>& wanted);
    void selectAllBeside(bool includeLoops, bool includeMarkers, float bar, bool atRight);
    void selectTrackLoopsBesideHovered(bool atRight);
    void selectNextRecordLoopStep();
    // The chain after this one in chains (the first after the last, and for none); a
    // chain not in chains stays.
    FxChain* chainAfter(FxChain* chain) const;
    // From start on, the first track with a record loop under the play head becomes the
    // selected track with that loop selected; start stays selected when none has one.
    void selectRecordLoopCrossingFrom(FxChain* start);
    void selectAutomationPointsInRect(double b1, double b2, double top, double bottom, bool adding);

    // Menu steps (myqopenglwidgetmenus.cpp).
    void addPlayLoopEntries(QMenu* menu, Loop* loop);
    void addLinkEntries(QMenu* menu, Loop* playLoop, const Track* track);
    void addRecordLoopEntries(QMenu* menu, Loop* loop);
    // False when the menu of the automation loop is complete.
    bool addAutomationLoopEntries(QMenu* menu, AutomationLoop* loop);
    void addCommonLoopEntries(QMenu* menu, Loop* loop);
    void relinkPlayLoop(Loop* playLoop, Loop* record);
    // The hovered loop shifted, or every selected loop when it is selected (one undo step).
    void shiftPitch(Loop* loop, float semitones);
    void deleteLoopFromMenu(Loop* loop);
    void selectTrackLoopsBeside(Loop* loop, bool atRight);
    bool writeLoopAudio(Loop* loop, const QString& path);
    bool writeLoopMidi(Loop* loop, const QString& path, bool withoutPolyphonicAftertouch);
    void saveLoopAudio(Loop* loop);
    void saveLoopMidi(Loop* loop);
    void editLoopAudioExternally(Loop* loop);
    void editLoopMidiExternally(Loop* loop, bool withoutPolyphonicAftertouch);
    void addMarkerFromArea(const QString& name, int type, double bar);
    void selectLoopsFromMarker(EventMarker* marker, bool toDestination);
    void resetSelectedMarkerPositions();

    // Clipboard steps (myqopenglwidgetclipboard.cpp).
    // Whether the clipboard holds something of the present song (a stale one is emptied).
    bool clipboardHasContent();
    void clearClipboard();
    int trackPosition(const Track* track) const;
    // A typed number becomes the cut quantization (0 when not positive), with a message.
    void takeCutQuantization();
    // The loop of the selected track under the play head (the start tick when
    // atSongStart) cut at the quantized bar: the second part, the cut loop in oldLoop.
    Loop* cutHere(Loop*& oldLoop, bool atSongStart);
    // A play loop over the bars linked to source, with an undo record.
    void addLinkedPlayLoop(Track* track, double start, double end, Loop* source);
    // In direct automation editing over the edited loop: the selected points go (with an
    // undo record); false when not editing there.
    bool removeSelectedAutomationPoints();
    void pasteLoopsAt(float offset);
    bool pasteMarkersAt(float offset);
    void recountRowsAndRelayout();

    // Jam steps (myqopenglwidgetjam.cpp): the selected track's record loop under the play
    // head; the jam loop unless trackOnly, else that loop; the temporary markers.
    Loop* loopUnderPlayhead() const;
    Loop* jamTarget(bool trackOnly) const;
    void deleteTemporaryJamMarkers(int lockAudioProcess);
    void addEndResumeMarker(const Loop* loop, int lockAudioProcess);
    void moveJamToCurrentLoop(int lockAudioProcess);
    // After another track was selected, an active jam moves to its record loop; under the
    // engine's lock, which the window's layout of the rack that follows need not hold.
    void moveJamAfterTrackChange(int lockAudioProcess, bool lockLastImmediatly);
    void armNextJamState(int32_t next);
    void jamNow(bool trackOnly, int32_t state);
    // Whether the call went into the GUI thread's queue because this thread is another.
    bool queuedForGuiThread(std::function<void()> call);
    // The selected track, the song's beats per bar and a play head at or after the song's
    // start: what the add-here commands need.
    bool canAddLoopHere() const;
    // The song's start bar (its start tick's bar).
    float songStartBar() const;
    // The message of a length set by a typed number: prefix, the length, " bar" or " bars".
    void showBarLengthStatus(const QString& prefix, float length);
    // Every selected play loop, else the selected track's first play loop under the play
    // head; what the play-loop property commands act on.
    std::vector<Loop*> playLoopsToEdit() const;

    // The play loop plays, from its start, what lies under the play head (while stopped;
    // "Playhead must be inside loop!" when it is outside the loop).
    void startPlayLoopAtPlayhead(Loop* loop);

    // Typed-number keys; returns the event's result.
    bool typedKeyPress(QKeyEvent* event);
    void showTypedText();
    // Starts (or restarts at a new frame rate) the frame clock at the frame rate.
    void startFrameClock();
    // Starts or stops the clock as the view is shown or hidden, at the pace it had.
    void updateFrameClock();
    // The transport and change counts, read in one short hold of engineMutex: the block
    // moves the transport while the view draws.
    TransportView readTransport() const;
    // The song's position in beats, read under engineMutex (the block moves it), for the
    // view's commands and gestures.
    double playPosition() const;
    // Moves what moves between frames: the blink counters and the play head.
    void prepareFrame(const TransportView& transport, int64_t nowNs);
    // Takes what a song file, a command or the engine left in the song's zoom, scroll and
    // shown position within what the view can draw, before a frame uses them.
    void keepViewWithinReach();
    // The play head's x of the next frame (with the jitter filter) and the start position's.
    int nextPlayheadX() const;
    int startPositionX() const;
    // Whether the picture changes from frame to frame (the transport runs, the play head
    // glides, a caption blinks or counts, a message shows), as the last tick and drawing
    // found it.
    bool pictureMoving() const;
    // Sets the clock's pace for what follows the tick at nowNs: the frame rate while the
    // picture moves or a moment after a change or input, a resting tick otherwise, none
    // while the view is not exposed.
    void paceFrameClock(int64_t nowNs, bool moving);
    // Input arrived: the clock ticks at the frame rate at once, so what it changes draws
    // without a resting tick's delay.
    void wakeFrameClock();

    // Frame steps (myqopenglwidgetframe.cpp).
    void readWindowSettings();
    void selectOnlyChain();
    void advancePlayhead(const TransportView& transport, int64_t nowNs);
    // The frame through the layer: the still picture drawn again when its key changed (or
    // forced), copied onto the window, the overlay over it; false without a layer.
    bool drawLayered(bool forced);
    // Everything but the overlay; the overlay: the play head and start position, the
    // export range, the selection rectangle, the lyrics play head and buttons, a header
    // being dragged, the messages.
    void drawScene(QPainter& painter);
    // After a scroll by a few pixels the layer moves its timeline's columns and draws only
    // what they do not cover: the columns that came into view, the left edge where loop
    // labels stay in view, and what does not scroll; false when it cannot.
    bool scrollLayer(uint64_t key);
    // After a zoom (or a scroll while bands remain) the layer stretches its timeline's
    // columns and its track rows (the headers with their rows, the ruler and lyrics row with
    // the columns) from the zooms, scrolls and rows' top it was drawn at to the present ones
    // and marks all of it for drawing again; false when it cannot (the layer is then drawn
    // whole).
    bool stretchLayer(uint64_t key, bool zoomed, bool rowsMoved);
    // Where the timeline's columns and the track rows of the layer's picture lie now.
    AxisStretch stretchedTimeline() const;
    AxisStretch stretchedTrackRows() const;
    // Draws the next bands of the picture being drawn again, within rebuildBudgetNs.
    void drawPendingBands(uint64_t key);
    // The width of the next band, with the time the frame has spent on bands so far.
    int nextBandWidth(int64_t spentNs) const;
    // Whether a loop's box and label (from left to right, view pixels) lie outside what a
    // scroll of the layer draws.
    bool outsideSceneClip(double left, double right) const;
    // The columns a drawing of the tracks shows: the timeline, within the scene's clip.
    std::pair<double, double> drawnColumns() const;
    // How far beyond the drawn columns a curve's points are kept: the stroke's square cap
    // and join of the point beyond stay outside them.
    static constexpr double curveSideReach = 8.0;
    void drawOverlay(QPainter& painter, int playheadX);
    // Damage-only frames: whether the window's back buffer holds one of the recent frames
    // and they all showed the layer's picture with only the play head over it, and where
    // each frame's overlay drew (what a later such frame mends from the layer).
    bool overlayIsPlayheadOnly() const;
    size_t framesWindowMayHold() const;
    bool windowHoldsRecentFrame(size_t held);
    // Reads the window's pixels at the newest recent frame's play head: whether it is there.
    bool windowShowsPlayhead(int x);
    void rememberOverlay(int playheadX);
    QRect toDevicePixels(const QRect& area) const;
    void drawGrid(QPainter& painter);
    void drawLyricsRow(QPainter& painter);
    void drawLyricsLines(QPainter& painter, double scale, double shift, int rowTop);
    QRectF lyricsButtonsCell() const;
    void lyricsButtonBoxes(QRectF& zoomOut, QRectF& zoomIn) const;
    void updateLyricsButtonsHover();
    void drawLyricsButtons(QPainter& painter);
    void drawTrackHeaders(QPainter& painter);
    void drawTrackHeader(QPainter& painter, const FxChain* chain, int y, int rowHeight, const QRect& clip);
    void drawHeaderDrag(QPainter& painter);
    void drawPlayheadAndStart(QPainter& painter, int playheadX);
    void drawExportRange(QPainter& painter);
    // Copies what the drawing reads of the markers under engineMutex: shownMarkers and
    // gotoMarkerBars.
    void copyShownMarkers();
    void drawMarkerRows(QPainter& painter);
    // What a marker's drawing reads of it, copied under engineMutex.
    struct ShownMarker {
        int row = 0;
        double bar = 1.0;
        double destination = 1.0;
        QColor color;
        bool selected = false;
        bool active = true;
        bool isGoto = false;
        QString caption;
    };
    void drawMarker(QPainter& painter, const ShownMarker& marker);
    void drawSelectionRectangle(QPainter& painter);
    void drawLyricsPlayhead(QPainter& painter, int playheadX);
    void drawMessageBox(QPainter& painter, const QRectF& box, const QString& text, double pointSize);
    void clipToTracksArea(QPainter& painter) const;
    // Clips to whole pixels: the OpenGL painter clips pixel-aligned rectangles with the
    // scissor test, others through the stencil buffer at a cost of a full-frame pass each.
    // (Within the scene's clip while a scroll draws a part of the layer.)
    void clipTo(QPainter& painter, const QRectF& area) const;
    bool isMarkerDrawn(const EventMarker* marker) const;
    int markerRegionLevel(const EventMarker* marker) const;

    // Loops (myqopenglwidgetloops.cpp). A loop as a frame draws it: its row, its left edge,
    // its width, the width of one pass of the material a play loop repeats, its pen.
    struct PlacedLoop {
        Loop* loop = nullptr;
        float rowTop = 0.0f;
        int x0 = 0; // in whole pixels
        double w = 0.0;
        double d = 0.0;
        QPen pen;
    };
    void drawTrackRows(QPainter& painter);
    // Whether a goto marker of the drawing's copy (copyShownMarkers) lies at the loop's end.
    bool endsAtGotoMarker(const Loop* loop) const;
    void drawLoop(QPainter& painter, FxChain* chain, Loop* loop, float rowTop);
    QPen loopStatePen(const Loop* loop, bool& showsOwnContent);
    void drawRepetitionTicks(QPainter& painter, const Loop* loop, int x0, double w, double d, float rowTop);
    void drawLoopFrame(QPainter& painter, Loop* loop, QRectF box);
    QString jamCaption(Loop* loop, bool& freeTempoHint);
    void drawFadesAndHandles(QPainter& painter, const Loop* loop, int x0, double w, float rowTop, float innerHeight);
    void drawAutomationCurves(QPainter& painter, const AutomationLoop* loop, int x0, double w, float rowTop);
    void drawLoopLabel(QPainter& painter, const FxChain* chain, const Loop* loop, const QString& label, int labelX,
                       int x0, double w, float rowTop);
    // The loop labels' texts laid out once in their font (QStaticText), with the font's
    // measures; labelFont makes the font current (a new one empties the texts).
    struct LabelText {
        QStaticText text;
        double width = 0.0;
    };
    struct LabelFont {
        QFont font;
        double exactAscent = 0.0;
        int ascent = 0;
        int height = 0;
        QHash<QString, LabelText> texts;
    };
    const LabelFont& labelFont(const QFont& font);
    const LabelText& labelText(const QString& text);

    // Loop pictures (myqopenglwidgetpictures.cpp). The part of a loop a picture holds, in
    // pixels from its left edge.
    struct PictureSpan {
        double from = 0.0;
        double to = 0.0;
    };
    PictureSpan pictureSpan(int x0, double w) const;
    uint64_t pictureShapeKey(const PlacedLoop& placed, const Loop* source) const;
    uint64_t pictureKey(const PlacedLoop& placed, uint64_t shapeKey) const;
    // The loop's picture, made again when its key changed, or stretched from the one made
    // for another zoom while this drawing has spent its time for making pictures.
    LoopPicture& pictureOf(const PlacedLoop& placed, Loop* source);
    bool mayStretch(const LoopPicture& picture, const PlacedLoop& placed, uint64_t shapeKey) const;
    void makePicture(LoopPicture& picture, const PlacedLoop& placed, Loop* source);
    // The lines of the picture into pictureLines.
    void makeWaveformLines(const PlacedLoop& placed, Loop* source);
    void makeMidiLines(const PlacedLoop& placed, const Loop* source);
    // The loop's waveform and MIDI: its picture at its place.
    void drawLoopContent(QPainter& painter, const PlacedLoop& placed, Loop* source);

    QLabel* informationLabel = nullptr;
    LoopPictures loopPictures;
    // The time the drawing under way spent making pictures, and how many it made.
    int64_t pictureMakingNs = 0;
    int picturesMade = 0;
    PictureLines pictureLines; // of the picture being made
    std::vector<QRectF> pictureRects;
    CoverageCanvas canvas;
    LabelFont labels;
    std::vector<ShownMarker> shownMarkers; // of the drawing under way
    std::vector<float> gotoMarkerBars;     // the active goto markers' bars of shownMarkers, sorted
    QColor loopNameBackgroundColor, loopNameTextColor;
    QTimer frameClock;
    bool frameClockHeld = false;
    int64_t lastActivityNs = 0; // the last frame drawn or input taken, on frameTimer's clock
    FramePacer pacer;
    TransportView frameTransport; // as the last tick read it
    bool framePrepared = false;   // the clock prepared the frame about to be drawn
    FrameLayer layer;
    int64_t layerDrawnNs = 0; // frameTimer time the layer was last drawn
    // What the last drawing of the layer found in it.
    struct LayerShows {
        bool blinkingCaptions = false;   // a pending jam state's caption blinks
        bool changingEveryFrame = false; // a jam caption counts its frames, a held note grows,
                                         // a stretched loop picture waits to be made again
        bool freeTempoHint = false;      // the free-tempo caption of the first record loop
    };
    LayerShows layerShows;
    // The layer's key but for the scroll, and but for both zooms and scrolls; its scroll
    // (whole pixels) and zoom (pixels a bar), when last drawn.
    uint64_t layerStillKey = 0;
    uint64_t layerOutlineKey = 0;
    double layerScrollX = 0.0;
    double layerPixelsPerBar = 0.0;
    // The track rows' height, vertical scroll and top the layer was drawn at.
    int layerChainHeight = 0;
    double layerVerticalOffset = 0.0;
    int layerTracksTop = 0;
    // The picture drawn again in bands after a stretch: its key and the next band's left
    // column (width() or more when none remains); the time a column took in the last band.
    uint64_t rebuildKey = 0;
    int rebuildNextColumn = std::numeric_limits<int>::max();
    double rebuildNsPerColumn = 0.0;
    // What a drawing of the layer draws: null for all of it, a part of the view while a
    // scroll draws what the moved columns do not cover.
    QRect sceneClip;
    // The widest loop label box the layer drew (view pixels): how far right of the timeline's
    // left edge the labels of loops starting before it reach.
    double labelReach = 0.0;
    // How far left of the timeline's right edge a bar number's presence depends on it.
    static constexpr int rulerNumberReach = 48;
    // The frames last drawn through the layer, oldest first: the layer's picture each one
    // showed, the window's size, its play head and where its overlay drew (view pixels;
    // none when it drew more than the play head).
    struct DrawnOverlay {
        uint64_t layerSerial = 0;
        QSize windowSize;
        int playheadX = 0;
        std::vector<QRect> areas;
    };
    // How many recent frames a back buffer may hold (triple buffering at most).
    static constexpr size_t recentFrames = 3;
    std::deque<DrawnOverlay> drawnOverlays;
    // The checks of the window's frames passed in a row, and the mends since the last one.
    int windowChecksPassed = 0;
    // The context rasterizes in software (Mesa's llvmpipe or softpipe): its window's back
    // buffer is one image that each swap copies to the screen, so it holds the last frame.
    bool softwareRenderer = false;
    int uncheckedMends = 0;
    int previousPlayheadX = 0; // for the play head's jitter filter
    float previousLyricsRowHeight = -1.0f;
    int automationBlinkCounter = 0; // frames, for the blink of the automation loop edited
    int highestMarkerRow = 0;
    bool pointerInside = false;      // between the pointer's enter and leave events
    bool lyricsButtonsShown = false; // the pointer is over the lyrics row's header cell
};
