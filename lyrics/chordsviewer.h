#pragma once

#include "app/myqdialog.h"
#include "files/xmlelementcopy.h"
#include "files/xmlfile.h"
#include "lyrics/linedata.h"
#include "lyrics/sheetdocument.h"
#include "lyrics/songformat.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QSet>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdint>
#include <map>
#include <vector>

class BarsArea;
class ChordsViewer;
class EventMarker;
class MyQTextEdit;
class QAbstractButton;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;
class Song;
struct SectionPlacement;
class SongFormatDialog;

// Notices pastes: the next contents change after one gives the pasted lines their kinds.
class DocumentObserver : public QObject {
    Q_OBJECT

public:
    DocumentObserver(QTextDocument* document, ChordsViewer* viewer);

    bool pasteDetected = false;

public Q_SLOTS:
    void onPasteDetected() { pasteDetected = true; }
    void onContentsChange(int position, int charsRemoved, int charsAdded);

private:
    QTextDocument* document;
    ChordsViewer* viewer;
};

// The song's chord sheet: one rich-text document of titles, author lines, chord lines,
// lyric lines, comments carrying section tags, tablature, bar lines and images, shown in
// up to three columns. Each line's kind is its colour and weight and is kept with the
// line in MyUserData together with the bars its chords and words fall on. Comment lines
// with a bracketed tag make section markers in the song. The song format settings are
// the inherited SongFormatSettings. GUI thread.
class ChordsViewer : public MyQDialog, public SongFormatSettings {
    Q_OBJECT

    SectionMarkerLinks sectionLinks; // declared before the document, whose lines use it

public:
    struct KindStyle {
        QColor color;
        QFont::Weight weight;
    };
    static constexpr double noBar = 1e9;

    explicit ChordsViewer(QWidget* parent = nullptr);
    ~ChordsViewer() override;

    // The song whose markers the sheet's sections are; null for none. Markers of the
    // previous song are forgotten, not touched.
    void setSong(Song* song) { sectionLinks.setSong(song); }
    Song* song() const { return sectionLinks.song(); }
    // A marker was deleted elsewhere: its line forgets it.
    void forgetMarker(const EventMarker* marker) { sectionLinks.forget(marker); }

    // ---- Lines ----
    // The text and data of a line (block index); false when it does not exist; data is null
    // for a line without any.
    bool lineText(int index, QString& text, const MyUserData*& data) const;
    // The stored kind of a line, else its detected one; -1 when the line does not exist.
    int lineType(int index) const;
    // The kind the line's colour (and, for grey, its place) tells; 0 when none.
    static int detectedKind(const QTextBlock& block);
    static KindStyle kindStyle(int kind);
    static MyUserData* lineDataOf(const QTextBlock& block);

    // ---- Bars ----
    void computeBars(bool lock);
    bool chordAtBar(double bar, QString& text) const;
    bool applySymbol(const QString& text, double& bar, double step, double& halfDuration, bool& visible) const;
    void extendSongEndToLyrics();
    float findTightestSpacing() const;
    // Counts the changes of the line data, so the looper view draws its lyrics row again.
    uint64_t lineDataRevision() const { return lineDataChanges; }
    void noteLineDataChanged() { ++lineDataChanges; }

    // ---- Formatting ----
    void formatLine(const QTextBlock& block, QTextCursor* cursor, const QColor& color, int weight);
    void applyLineKind(int kind, const QTextBlock& block, QTextCursor* cursor);
    void reformatAllLines();
    void applyKindToSelection(int kind);
    void refreshDocument();
    void applyPointSizeToAll();
    void transposeAllChordLines(int semitones);
    // Shows html as the sheet; a sheet SheetDocument::refusalToShow refuses is kept as
    // unshownHtml instead.
    void setHtml(const QString& html);

    // ---- Format settings ----
    bool readDefaultSongFormat(const QString& path);
    void applySongFormat();
    void fillSongFormatDialog();

    // ---- The song document ----
    void newDocument();
    void readSongChords(const XmlNode* root);
    // Null, logged, for a sheet larger than a song can show when it opens again: the song
    // is then not saved, rather than saved with a sheet it would drop.
    XmlNode* writeSongChords(XmlDocument& document);

    // ---- Editing aids and script entry points ----
    void addSongLine(const QString& text, int kind);
    void insertExampleSong();
    bool insertImageFile(const QString& path);
    void insertImage();
    bool getSongSymbol(int index, QString& text, double& duration, bool& visible) const;
    void setSongSymbol(int index, const QString& text, double duration, bool visible);
    void setBarBetweenChords(double value);
    void setFirstChordBar(double value);
    void setTextScale(double value);
    void showTextContextMenu(const QPoint& point, MyQTextEdit* editor);
    // The image actions of the context menu on the images of a line.
    enum class ImageAction { adjustToWidth, adjustToHeight, originalSize };
    void resizeLineImages(const QTextBlock& block, ImageAction action);

    // ---- Play head and cursor ----
    void moveCursorToStart(bool notify);
    void moveCursorToPlayhead(bool notify);
    void setPlayheadToCursor(const QPoint* point = nullptr, const MyUserData* data = nullptr,
                             MyQTextEdit* editor = nullptr);
    bool locateSongPosition(int kind, int& line, int& column, float& distance) const;
    // The bar the cursor's line and column give (Chords and Lyrics: the token starting
    // left of the cursor), or the line's section or first bar; false when none.
    static bool barAtCursor(const QTextCursor& cursor, const MyUserData* data, double& bar);

    // Returns the documentChanged pass's state (called by the song after it rewrote lines).
    void documentChanged();

    SheetDocument document; // the sheet, one block per line, shown by all columns
    // A song's sheet too large to show: written back as it was read, so that saving the song
    // never puts another sheet in the place of a full one. Set through showUnshownSheet.
    QString unshownHtml;
    QString imagesDir = QStringLiteral(".");
    QString imagesSuffix = QStringLiteral("jpg");
    // The default song format file, in the configuration folder (the main window sets it).
    QString defaultFormatPath = QStringLiteral("MyDefaultSongFormat.xml");
    QString songTitle = QStringLiteral("New");
    QString songAuthor;
    float pointSize = 12.0f;
    int nbColumn = 1;
    bool lastWasSymbol = false;
    int lastCursorLine = -1;
    bool autoFormatEnabled = false;
    SongFormatDialog* songFormatDialog = nullptr;
    MyQTextEdit* lastActiveTextEdit = nullptr;
    DocumentObserver* observer = nullptr;

    // The form.
    MyQTextEdit* textEdit = nullptr;
    MyQTextEdit* textEditCenter = nullptr;
    MyQTextEdit* textEditRight = nullptr;
    BarsArea* widgetBarArea = nullptr;
    QWidget* widgetTools = nullptr;
    QCheckBox* checkBoxAllBars = nullptr;
    QRadioButton* radioButton = nullptr;
    QRadioButton* radioButton_2 = nullptr;
    QRadioButton* radioButton_3 = nullptr;
    std::map<int, QPushButton*> kindButtons; // Title .. Tab

public Q_SLOTS:
    void on_formatButton_clicked();
    void on_pushButtonTitle_clicked();
    void on_pushButtonAuthor_clicked();
    void on_pushButtonChords_clicked() { applyKindToSelectionUnformatted(LineChords); }
    void on_pushButtonLyrics_clicked() { applyKindToSelectionUnformatted(LineLyrics); }
    void on_pushButtonComment_clicked() { applyKindToSelectionUnformatted(LineComment); }
    void on_pushButtonTab_clicked() { applyKindToSelectionUnformatted(LineTab); }
    void on_pushButtonPlayheadToCursor_clicked() { setPlayheadToCursor(); }
    void on_pushButtonCursorToPlayhead_clicked() { moveCursorToPlayhead(true); }
    void on_checkBoxAllBars_stateChanged(int state);
    void on_pushButtonInsertExample_clicked();
    void on_radioButton_clicked() { showColumns(1); }
    void on_radioButton_2_clicked() { showColumns(2); }
    void on_radioButton_3_clicked() { showColumns(3); }
    void on_configureLooper_clicked();
    void on_insertImagePushButton_clicked() { insertImage(); }
    void on_saveButton_clicked();
    void on_pushButtonTransposeDown_clicked() { transposeButton(-1); }
    void on_pushButtonTransposeUp_clicked() { transposeButton(1); }
    void on_pushButtonDecreaseFont_clicked();
    void on_pushButtonIncreaseFont_clicked();
    void on_pushButtonClose_clicked() { close(); }
    void on_textEdit_customContextMenuRequested(const QPoint& point);
    void on_textEditCenter_customContextMenuRequested(const QPoint& point);
    void on_textEditRight_customContextMenuRequested(const QPoint& point);
    void updateLastActiveTextEdit();

public:
    void showColumns(int count);
    void highlightKindButton(int line);
    int firstSelectedLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets unshownHtml (empty: the sheet is shown), the editors read-only while it is set.
    void showUnshownSheet(const QString& html);
    // Whether a sheet is kept unshown; then logs that refused (the edit) is not done.
    bool keepsUnshownSheet(const QString& refused) const;
    // Keeps autoFormatEnabled off for its lifetime and restores what it was.
    class AutoFormatPause;

    void buildForm();
    void applyKindToSelectionUnformatted(int kind);
    void applyTitleOrAuthor(int kind);
    void transposeButton(int semitones);
    void splitSeparatorLines();
    void bookkeepTitleAndAuthor(int kind, const QTextBlock& block);
    void takeTitleOrAuthor(int kind, const QString& text);
    void refreshMainWindowTitle();
    void computeChordAndLyricPair(MyUserData* chords, MyUserData* lyrics, const QTextBlock& chordBlock,
                                  const QTextBlock& lyricBlock, double& chordBar, double& lyricBar,
                                  double lastValidBar);
    // A section line: the running bars, and where its marker goes (added to sections).
    void computeSection(const QTextBlock& block, MyUserData* data, double& chordBar, double& lyricBar,
                        float& pendingSectionStart, std::vector<SectionPlacement>& sections);
    // Writes the section markers of a mapping pass to the song and links the new ones.
    void placeSections(std::vector<SectionPlacement>& sections);
    // Logs why a section line's numbers or bar were refused, once for each text of the line:
    // the bars are computed again at every edit.
    void logSectionRefusal(const QString& line, const QString& why);
    void readSongChordsElement(const XmlNode* element);
    void restoreButtonPalettes(int except);

    uint64_t lineDataChanges = 0;
    bool documentChangeInProgress = false;
    QSet<QString> loggedSectionRefusals;
    std::map<QWidget*, QPalette> savedPalettes;
    // What this build does not know of the song's SongChords element, written back as read.
    std::vector<XmlElementCopy::Attribute> unknownAttributes;
    std::vector<XmlElementCopy> unknownElements;
};
