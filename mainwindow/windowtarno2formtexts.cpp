// The texts of the main window's form: titles, labels, tooltips and the remote-control
// addresses, each looked up in the translations under the context "WindowTarno2".
#include "mainwindow/windowtarno2form.h"

#include "app/myvolumeslider.h"
#include "mainwindow/customtabwidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QTreeWidget>

#include <initializer_list>

namespace {

// The context has to stay equal to the one in the QT_TRANSLATE_NOOP entries of the tables below,
// or their lookups miss. Without a matching translation the source text itself comes back, so the
// form falls back to English instead of going blank.
QString tr(const char* text)
{
    return QCoreApplication::translate("WindowTarno2", text);
}

// Rich text of translated paragraphs, as the form's tooltips are written.
QString richText(std::initializer_list<QString> paragraphs)
{
    // The html element makes Qt treat the string as rich text, and a rich tool tip wraps long
    // lines where a plain one stays on a single line. The paragraphs arrive already translated and
    // go in unescaped, so the span and br tags that callers build into them take effect.
    QString html = QStringLiteral("<html><head/><body>");
    // An empty paragraph still gets a line break inside, which keeps it visible as a blank line.
    for (const QString& paragraph : paragraphs)
        html += paragraph.isEmpty() ? QStringLiteral("<p><br/></p>") : QStringLiteral("<p>%1</p>").arg(paragraph);
    return html + QStringLiteral("</body></html>");
}

// A braced list made only of literals picks this overload, which does the translating. One QString
// in the list switches to the other overload, where a bare literal would go in untranslated, so
// callers there wrap each text in tr() themselves.
QString richText(std::initializer_list<const char*> paragraphs)
{
    QString html = QStringLiteral("<html><head/><body>");
    // The first character is tested before the lookup, so an empty literal gives a blank line and
    // is never sent to the translators. A null pointer is not allowed here, unlike in the rows of
    // a texts table.
    for (const char* paragraph : paragraphs)
        html += *paragraph ? QStringLiteral("<p>%1</p>").arg(tr(paragraph)) : QStringLiteral("<p><br/></p>");
    return html + QStringLiteral("</body></html>");
}

// A label's, button's or group's own text.
void setShownText(QWidget* widget, const QString& text)
{
    // Push buttons, check boxes and radio buttons derive from QAbstractButton, so one cast covers
    // them. A widget that matches none of the three casts, such as a QLCDNumber or a line edit, is
    // left as it is and its text is dropped silently.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
}

// One row of a texts table: a null text or tooltip is left alone, an empty one is set
// empty.
struct WidgetTexts {
    // Used without a check when a tool tip is set, so the widget has to be created before its
    // table is applied.
    QWidget* widget;
    // The source text, not the translation: QT_TRANSLATE_NOOP only marks the literal for
    // extraction and returns it unchanged. The lookup happens in applyTexts, so it follows
    // whichever translator is installed at that moment.
    const char* text;
    const char* toolTip;
};

void applyTexts(std::initializer_list<WidgetTexts> rows)
{
    for (const WidgetTexts& row : rows) {
        // The pointer is tested, not the content. The undo button's empty text passes and clears
        // the button, while the null tool tip in the row of groupBox leaves that group's tool tip
        // untouched.
        if (row.text)
            setShownText(row.widget, tr(row.text));
        if (row.toolTip)
            row.widget->setToolTip(tr(row.toolTip));
    }
}

// Ordinary spaces at the edge of a paragraph collapse in rich text; non-breaking ones survive and
// keep a margin on both sides of the two inactive-chains messages.
const QString inactiveSpacing = QStringLiteral("&nbsp;&nbsp;&nbsp;");

} // namespace

namespace Ui {

// The form's widgets have to exist already, since the parts below use their pointers unchecked.
// Running it again after a change of translator renews the texts, but also puts live displays back
// to their starting values: the time to 00:00.00, the main volume label to 0 dB, the bank button
// to B-1, with the search filter and both information labels emptied.
void WindowTarno2::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(tr("Cadenzio"));
    retranslateActions();
    retranslatePanes();
    retranslateToolColumn();
    retranslateTransportAndBrowser();
    setOscAddresses();
}

void WindowTarno2::retranslatePanes()
{
    // A row with a null text here carries just a tool tip. Tool tips made of several paragraphs or
    // of computed pieces do not fit a row, which holds one literal, and are set after the table.
    applyTexts({
        {structureGroupBox, QT_TRANSLATE_NOOP("WindowTarno2", "Song's structure"), nullptr},
        {chainAeraScroll, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Chain editor view")},
        {chainAeraScrollPersistent, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Persistent Chain editor view")},
        {groupBox, QT_TRANSLATE_NOOP("WindowTarno2", "Chains Monitoring "), nullptr},
        {onlySongChainsOn, QT_TRANSLATE_NOOP("WindowTarno2", "Only Song chains are On"), nullptr},
        {onlyPersistentChainsOn, QT_TRANSLATE_NOOP("WindowTarno2", "Only Persistent chains are On"), nullptr},
        {bothChainsOn, QT_TRANSLATE_NOOP("WindowTarno2", "Both Song chains and Persistent chains are On"), nullptr},
        {groupBox_2, QT_TRANSLATE_NOOP("WindowTarno2", "Exceptions"), nullptr},
        {persistentInputBussesAlwaysActive, QT_TRANSLATE_NOOP("WindowTarno2", "Persistent Input Busses Always Active"),
         nullptr},
        {persistentOutputBussesAlwaysActive,
         QT_TRANSLATE_NOOP("WindowTarno2", "Persistent Output/Master Busses Always Active"), nullptr},
        {persistentChainsActiveWhenSongIsEmpty,
         QT_TRANSLATE_NOOP("WindowTarno2", "Persistent chains are On when song is empty"), nullptr},
        {persistentChainsActiveWhenLoadingSong,
         QT_TRANSLATE_NOOP("WindowTarno2", "Persistent chains are On while loading a song"), nullptr},
        {loadPersistentChainsPushButton, QT_TRANSLATE_NOOP("WindowTarno2", "Load Persistent Chains..."), nullptr},
        {savePersistentChainsPushButton, QT_TRANSLATE_NOOP("WindowTarno2", "Save Persistent Chains..."), nullptr},
        {clearPersistentChainsPushButton, QT_TRANSLATE_NOOP("WindowTarno2", "Clear Persistent Chains..."), nullptr},
        {consoleAera, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Console view")},
        {verticalFrameForScript, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Add custom script buttons here")},
        {openGLWidget, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Looper view")},
        {horizontalScrollBar, nullptr,
         QT_TRANSLATE_NOOP("WindowTarno2",
                           "Horizontal scrollbar \u2014 drag the handle to move the view left or right.")},
        {pluginTreeWidget, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Plugin browser")},
        {chainTreeWidget, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Chain browser")},
        {songTreeWidget, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Song browser")},
        {hidePlayListButton, QT_TRANSLATE_NOOP("WindowTarno2", "Hide Playlist"), nullptr},
    });
    structureTreeWidget->setToolTip(richText({QT_TRANSLATE_NOOP("WindowTarno2", "Display the Song's structure"),
                                              QT_TRANSLATE_NOOP("WindowTarno2", "See help page for details")}));
    // A tab's caption belongs to the tab widget and not to the page, so setShownText cannot reach
    // it. Looking the index up by page keeps each caption on its own page even if the tabs are
    // reordered.
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabChainEditor), tr("Chain editor"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tabLooper2), tr("Looper"));
    tabWidgetMain->setTabText(tabWidgetMain->indexOf(tab), tr("Persistent chain editor"));
    tabWidgetMain->setToolTip(tr("Select between Chain editor view, Looper view and persistent chain editor"));
    // Padding and sentence are joined into one string first, which gives a single paragraph;
    // passed as three list entries they would be stacked as three.
    chainEditorMessageLabel->setText(
        richText({inactiveSpacing + tr("Song's chains are inactive! Press Rewind, Play or Record to activate!")
                  + inactiveSpacing}));
    // The spaces that end the source text are part of the lookup key, so trimming them would lose
    // the existing translations. The visible margin comes from the padding.
    persistentChainEditorMessageLabel->setText(
        richText({inactiveSpacing + tr("Persistent chains are inactive!   ") + inactiveSpacing}));
    // Each letter is used twice: looked up for the face of the button, and inserted as it stands
    // into the tool tip.
    const std::pair<QPushButton*, const char*> presets[] = {
        {pushButtonPresetA, QT_TRANSLATE_NOOP("WindowTarno2", "A")},
        {pushButtonPresetB, QT_TRANSLATE_NOOP("WindowTarno2", "B")},
        {pushButtonPresetC, QT_TRANSLATE_NOOP("WindowTarno2", "C")},
        {pushButtonPresetD, QT_TRANSLATE_NOOP("WindowTarno2", "D")},
    };
    for (const auto& [button, letter] : presets) {
        button->setText(tr(letter));
        // For pushButtonPresetB the first paragraph starts "Preset B: Right-click to set/delete".
        // A translation has to keep the %1 marker, as the letter has no other way into the text.
        button->setToolTip(
            richText({tr("Preset %1: Right-click to set/delete, left-click to recall. ").arg(QLatin1String(letter)),
                      tr("Saves solo, mute, volume, pan and monitoring modes settings.")}));
    }
    // Built as rich text so that it can wrap, unlike the horizontal bar's tool tip, which is a
    // plain row of the table.
    verticalScrollBar->setToolTip(richText(
        {QT_TRANSLATE_NOOP("WindowTarno2", "Vertical scrollbar \u2014 drag the handle to move the view up or down.")}));
    // The program reads its playlists from the data folder's "Playlists".
    playListTreeWidget->setToolTip(
        richText({tr("Playlists must be created outside Cadenzio and saved in ")
                  + QStringLiteral("<span style=\" font-style:italic;\">%1</span>").arg(tr("{User Documents}"))
                  + tr("/Cadenzio/Playlists/*.txt")}));
    // QMainWindow lists its tool bars by window title in its context menu, so this text can be
    // seen even while the bar is docked.
    toolBar->setWindowTitle(tr("toolBar"));
}

void WindowTarno2::retranslateToolColumn()
{
    // Undo, redo and the two vertical zoom buttons get an empty text, which clears whatever
    // caption they had. The three rows with a null tool tip, automation, snapping and lyrics zoom,
    // receive theirs as rich text right after the table.
    applyTexts({
        {selectModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "S"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Enable the Select mode - click on a loop to select/move/resize, click "
                                           "outside a loop to set song position")},
        {recordModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "R"),
         QT_TRANSLATE_NOOP("WindowTarno2",
                           "Enable record mode - click and drag on the arrangement view to draw a record loop")},
        {playModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "P"),
         QT_TRANSLATE_NOOP("WindowTarno2",
                           "Enable play mode - click and drag on the arrangement view to draw a play loop")},
        {automationModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "X"), nullptr},
        {handModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "H"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Enable hand mode - click and drag on the looper view to move the view")},
        {cutModeButton, QT_TRANSLATE_NOOP("WindowTarno2", "C"),
         QT_TRANSLATE_NOOP("WindowTarno2",
                           "Enable cut mode - click on a loop to split into 2 loops, data will be kept")},
        {undoButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Undo last action")},
        {redoButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Redo last undone action ")},
        {zommPlusButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Vertically zoom")},
        {verticalZoomToggleButton, QT_TRANSLATE_NOOP("WindowTarno2", "T"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Toggle between a vertically fit or unfit view")},
        {zoomHorizontalToggleButton, QT_TRANSLATE_NOOP("WindowTarno2", "F2"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Toggle between a horizontal zoom and horizontal full view")},
        {zoomMinusButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Vertically unzoom")},
        {pushButtonSnapingResolution, QT_TRANSLATE_NOOP("WindowTarno2", "Snap"), nullptr},
        {toggleLyricsZoom, QT_TRANSLATE_NOOP("WindowTarno2", "F3"), nullptr},
    });
    automationModeButton->setToolTip(richText({QT_TRANSLATE_NOOP(
        "WindowTarno2",
        "Enable automation mode - click and drag on the arrangement view to draw an automation loop")}));
    // Four literals make four paragraphs, so "or" stands on a line of its own between the two ways
    // of choosing a resolution.
    pushButtonSnapingResolution->setToolTip(
        richText({QT_TRANSLATE_NOOP("WindowTarno2", "Snapping Resolution"),
                  QT_TRANSLATE_NOOP("WindowTarno2", "Click to browse through the different resolutions"),
                  QT_TRANSLATE_NOOP("WindowTarno2", "or"),
                  QT_TRANSLATE_NOOP("WindowTarno2", "Right-Click to choose a specific one")}));
    // The breaks are added between separately translated pieces, which keeps markup out of the
    // translators' strings. The result is one paragraph of three lines, and being a QString it
    // goes through the overload that does not translate again.
    toggleLyricsZoom->setToolTip(
        richText({tr("Lyrics and Chords Zoom - If activated, the lyrics and chords will always be zoomed ")
                  + QStringLiteral("<br/>") + tr("even if the loops are unzoomed. ") + QStringLiteral("<br/>")
                  + tr("Warning, the lyrics and chords will be in sync at the playhead position only! ")}));
}

void WindowTarno2::retranslateTransportAndBrowser()
{
    // Equal source texts share one translation within a context: "R" serves label_3 and the record
    // mode button, "P" label_2 and the play mode button, "A" both font buttons and the first
    // preset. A different wording for one of them needs a different source text. In "L&&C" the
    // doubled ampersand shows as a single one; alone it would turn the C into a keyboard mnemonic.
    applyTexts({
        {labelCPU, QT_TRANSLATE_NOOP("WindowTarno2", "CPU"), nullptr},
        {cpuMaxProgressLabel, QT_TRANSLATE_NOOP("WindowTarno2", "CPUMax"), nullptr},
        {midiPanicButton, QT_TRANSLATE_NOOP("WindowTarno2", "MIDI Panic"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Stops all MIDI notes")},
        {pushButtonResetAsioDriver, QT_TRANSLATE_NOOP("WindowTarno2", "Reset\nASIO"), nullptr},
        {pushButtonChords, QT_TRANSLATE_NOOP("WindowTarno2", "L&&C"), nullptr},
        {pushButtonTrackBanks, QT_TRANSLATE_NOOP("WindowTarno2", "B-1"), nullptr},
        {stopScriptPushButton, QT_TRANSLATE_NOOP("WindowTarno2", "Stop\nScripts"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Stop all \"non permanent\" scripts")},
        {barLcdNumber, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Bar")},
        {beatLcdNumber, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Tick")},
        {labelStandardTime, QT_TRANSLATE_NOOP("WindowTarno2", "00:00.00"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Standard Time")},
        {rewindAllButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Stop and Rewind to beginning of song")},
        {rewindButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Stop and Go to last position selected")},
        {stopButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Stop")},
        {playPauseButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Toggle Play/Pause")},
        {recordButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Toggle Record/Pause")},
        {tempoLcdNumber, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Tempo")},
        {numeLED, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Song signature")},
        {denoLED, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Song signature")},
        {metronomeButton, "", QT_TRANSLATE_NOOP("WindowTarno2", "Metronome, press to change settings")},
        {metronomeAlwasyOnButton, QT_TRANSLATE_NOOP("WindowTarno2", "On"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Metronome always on")},
        {metronomeMuteButton, QT_TRANSLATE_NOOP("WindowTarno2", "M"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Metronome mute")},
        {label_3, QT_TRANSLATE_NOOP("WindowTarno2", "R"), nullptr},
        {label_2, QT_TRANSLATE_NOOP("WindowTarno2", "P"), nullptr},
        {mainVolumeSlider, nullptr, QT_TRANSLATE_NOOP("WindowTarno2", "Main volume")},
        {labelMainVolume, QT_TRANSLATE_NOOP("WindowTarno2", "0 dB"),
         QT_TRANSLATE_NOOP("WindowTarno2", "Main gain value")},
        {labelInformation, "", nullptr},
        {labelInformation2, "", nullptr},
        {filterLabel, QT_TRANSLATE_NOOP("WindowTarno2", "Search: "), nullptr},
        {checkBoxLastModifiedFirst, QT_TRANSLATE_NOOP("WindowTarno2", "Last"), nullptr},
        {pushButtonSmallerFont, QT_TRANSLATE_NOOP("WindowTarno2", "A"), nullptr},
        {pushButtonBiggerFont, QT_TRANSLATE_NOOP("WindowTarno2", "A"), nullptr},
    });
    // Translated once and shared by two tool tips. The left click it describes is served by the
    // window's eventFilter, which opens the console when the button is released over the CPU
    // label, the usage bar or the maximum label, so text and filter have to change together.
    const QString cpuConsole = tr("Left-Click: Show the Plugin CPU Usage Console");
    cpuProgressBar->setToolTip(richText({tr("CPU usage meter"), cpuConsole}));
    cpuMaxProgressLabel->setToolTip(richText({tr("Max cpu usage. "), cpuConsole, tr("Right-click : Reset the value")}));
    pushButtonChords->setToolTip(richText({QT_TRANSLATE_NOOP("WindowTarno2", "Show Lyrics and Chords Editor")}));
    // The empty second entry adds a blank line below the explanation.
    pushButtonTrackBanks->setToolTip(richText(
        {QT_TRANSLATE_NOOP("WindowTarno2",
                           "Track Banks are used to allow the user to interact directly with tracks even if the "
                           "number of tracks is greater than the number of shortcuts or controls. "),
         ""}));
    metronomeVolumeSlider->setToolTip(
        richText({QT_TRANSLATE_NOOP("WindowTarno2", "Metronome volume. This value is applied to all songs.")}));
    // Set directly because setShownText has no case for line edits. It discards any filter the
    // user has typed.
    lineEditSearchFilter->setText(QString());
    lineEditSearchFilter->setToolTip(
        richText({QT_TRANSLATE_NOOP("WindowTarno2", "Filter applies to the browsers below. ")}));
    checkBoxLastModifiedFirst->setToolTip(richText({QT_TRANSLATE_NOOP(
        "WindowTarno2", "If checked, Chains, Songs, and Playlists will be listed by their last modified date (most "
                        "recent first). If unchecked, they will be listed in alphabetical order. This setting does "
                        "not affect the Plugin list.")}));
    // One sentence for both font buttons, whose captions are the same letter; the first paragraph
    // of each tool tip is what tells them apart.
    const QString affected = tr("Right-click to select affected text items");
    pushButtonSmallerFont->setToolTip(richText({tr("Decrease Text Font Size "), affected}));
    pushButtonBiggerFont->setToolTip(richText({tr("Increase Text Font Size "), affected}));
}

// Addresses are identifiers and not shown texts, so they bypass the translation and stay the same
// in every language. Renaming one breaks the remote layouts and scripts that use it.
void WindowTarno2::setOscAddresses()
{
    // The address often differs from the member's name: toggleLyricsZoom answers to "binocular",
    // playPauseButton to "play" and metronomeButton to "showSongConfiguration". Each widget and
    // each address appears once; a widget listed twice would keep just the later address.
    const std::pair<QWidget*, const char*> addresses[] = {
        {frameButton, "toolFrame"},
        {undoButton, "undo"},
        {recordModeButton, "recordMode"},
        {zommPlusButton, "zoomIn"},
        {verticalZoomToggleButton, "toggleZoomVertical"},
        {cutModeButton, "cutMode"},
        {handModeButton, "handMode"},
        {pushButtonSnapingResolution, "changeSnap"},
        {playModeButton, "playMode"},
        {redoButton, "redo"},
        {selectModeButton, "selectMode"},
        {toggleLyricsZoom, "binocular"},
        {zoomMinusButton, "zoomOut"},
        {zoomHorizontalToggleButton, "toggleZoomHorizontal"},
        {automationModeButton, "automationMode"},
        {scriptWidget, "scriptWidget"},
        {midiPanicButton, "midiPanic"},
        {pushButtonChords, "showLCEditor"},
        {pushButtonTrackBanks, "changeBank"},
        {stopScriptPushButton, "stopScripts"},
        {rewindAllButton, "rewindAll"},
        {rewindButton, "rewind"},
        {stopButton, "stop"},
        {playPauseButton, "play"},
        {recordButton, "record"},
        {metronomeButton, "showSongConfiguration"},
        {metronomeVolumeSlider, "metronomeVolume"},
        {metronomeAlwasyOnButton, "metronomeOn"},
        {metronomeMuteButton, "metronomeMute"},
        {mainVolumeSlider, "mainVolume"},
        {hidePlayListButton, "hidePlaylist"},
    };
    // The address is stored as a dynamic property on the widget itself, so code that knows nothing
    // of this form can read it from any QWidget by the property's name.
    for (const auto& [widget, address] : addresses)
        widget->setProperty("oscAddress", QVariant(QString::fromLatin1(address)));
}

} // namespace Ui
