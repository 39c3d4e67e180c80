// The General tab: the program-wide settings not tied to a device, a plug-in, a shortcut
// or a colour, in a scroll area of group boxes.
#include "preferences/dialogpreferencesform.h"

#include "app/formbuilding.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace Ui {

namespace {

// Adds the items in list order, so an item's position in the braces is its index in the box.
// Inserting or reordering items shifts the index of those after them, which matters to any code
// that stores or compares indexes.
QComboBox* comboBox(const char* objectName, std::initializer_list<const char*> items)
{
    auto* box = named<QComboBox>(objectName);
    for (const char* item : items)
        box->addItem(DialogPreferences::text(item));
    return box;
}

// The tool tip is optional: without the third argument it is null and the box is left without one.
QCheckBox* checkBox(const char* objectName, const char* label, const char* toolTip = nullptr)
{
    auto* box = named<QCheckBox>(objectName, DialogPreferences::text(label));
    if (toolTip)
        box->setToolTip(DialogPreferences::text(toolTip));
    return box;
}

// A plain text field with a tool tip. It sets no validator or starting value, so reading the text
// as a number is up to the caller.
QLineEdit* zoomField(const char* objectName, const char* toolTip)
{
    auto* field = named<QLineEdit>(objectName);
    field->setToolTip(DialogPreferences::text(toolTip));
    return field;
}

// A horizontal slider with both bounds inclusive. A new QSlider stands at 0, so setRange with a
// minimum of 1 also moves its value to 1.
QSlider* slider(const char* objectName, int minimum, int maximum)
{
    auto* control = named<QSlider>(objectName, Qt::Horizontal);
    control->setRange(minimum, maximum);
    return control;
}

// A group box of rows: a widget alone spans the row, a label with a widget makes two columns.
QGroupBox* group(const char* objectName, const char* title,
                 std::initializer_list<std::pair<const char*, QWidget*>> rows)
{
    auto* box = named<QGroupBox>(objectName, DialogPreferences::text(title));
    // Installed on the box by its constructor, so each widget passed in rows becomes a child of
    // the box. A widget must therefore appear in one group only.
    auto* layout = new QFormLayout(box);
    for (const auto& [label, widget] : rows) {
        // The test is on the pointer, not on the text: nullptr gives a row across both columns,
        // while an empty string would still make a label column.
        if (label)
            layout->addRow(DialogPreferences::text(label), widget);
        else
            layout->addRow(widget);
    }
    return box;
}

// A form row takes a single field widget, so the slider and the label beside it are wrapped in one
// holder. Setting the layout on the holder makes it the parent of both.
QWidget* withLabel(QWidget* control, QLabel* label)
{
    auto* holder = new QWidget;
    auto* layout = rowOf({control, label});
    // The style's default margins would indent the control and make its row taller than the
    // others; without them it lines up with the fields above and below.
    layout->setContentsMargins(0, 0, 0, 0);
    holder->setLayout(layout);
    return holder;
}

} // namespace

// First makes all the settings widgets, mostly into members, then sorts them into group boxes
// stacked in a scroll area. tabGeneral must exist beforehand and have no layout. The members have
// to be assigned before the groups are built, since group copies the pointers out of its list.
void DialogPreferences::buildGeneralPage()
{
    // Index 0 is "Never" and the intervals follow at uneven steps, so an index has to be mapped to
    // a time one by one: 1 is 15 seconds, 3 is 1 minute, 4 is 5 minutes.
    autoSaveComboBox = comboBox("autoSaveComboBox", {"Never", "15 seconds", "30 seconds", "1 minute", "5 minutes",
                                                     "10 minutes", "15 minutes", "30 minutes", "60 minutes"});
    autoSaveSnapshotCheckBox =
        checkBox("autoSaveSnapshotCheckBox", "Auto save snapshot after recording from measure 1 to end of last loop",
                 "<html><body>The snapshot is saved when the song stops after, or at the end of, the last loop, if the "
                 "recording started at measure 1.<br/>The song must have been saved at least once.</body></html>");
    // The items rise by 6 dB from 0, so the value is the index times 6: index 3 is 18 dB.
    comboBoxVolumeSliderMaxScale =
        comboBox("comboBoxVolumeSliderMaxScale", {"0 dB", "6 dB", "12 dB", "18 dB", "24 dB"});
    checkBoxShowNameInsideLoop =
        checkBox("checkBoxShowNameInsideLoop", "Loop Name Inside Loop ",
                 "<html><body>Ticked: loop names are shown inside the loop rectangle.<br/>Unticked: above "
                 "it.</body></html>");
    comboBoxLoopNameChoice = comboBox("comboBoxLoopNameChoice",
                                      {"No background (text only)", "Gray Backgound (or user color) and white text ",
                                       "Track Color (background and text)"});
    checkBoxForceTrackColorForLinkedLoopToOtherTrack = checkBox(
        "checkBoxForceTrackColorForLinkedLoopToOtherTrack", "Force Target Track Color for Cross-Links",
        "<html><body>Loops linked to a different track ignore the local gray setting and take the color of the "
        "target track.</body></html>");
    // Four positions, 1 to 4. The label beside the slider starts empty, and nothing in this method
    // connects the two.
    refreshRateSlider = slider("refreshRateSlider", 1, 4);
    refreshRateLabel = named<QLabel>("refreshRateLabel");
    lineEditMaxZoom = zoomField("lineEditMaxZoom",
                                "<html><body>Maximum looper zoom in pixels per bar. With a looper view 1000 pixels "
                                "wide (track names excluded), 2000 lets you zoom until half a bar is visible. "
                                "Default: 1000.</body></html>");
    displaySubSamplingSlider = slider("displaySubSamplingSlider", 1, 1024);
    // Arrow keys and page clicks both move by 50, since Qt's defaults of 1 and 10 would be slow
    // over a range up to 1024. From 1 the slider goes to 51, then 101; from 1001 the next step
    // stops at 1024.
    displaySubSamplingSlider->setSingleStep(50);
    displaySubSamplingSlider->setPageStep(50);
    subSamplingLabel = named<QLabel>("subSamplingLabel");
    // The defaults named in the tool tips keep the rule stated here: 450 is below the maximum zoom
    // of 1000.
    lineEditDefaultZoom =
        zoomField("lineEditDefaultZoom", "<html><body>The zoom the F2 key uses to toggle between the whole song and a "
                                         "default zoomed view. It must be lower than the maximum zoom. Default: "
                                         "450.</body></html>");
    checkBoxDisableScreenSaver = checkBox("checkBoxDisableScreenSaver", "Disable screen sleep and screensaver");
    // Runs from loud to quiet, the opposite of the volume slider's list, and in uneven steps:
    // index 0 is 12 dB, index 2 is 3 dB, index 3 is 0 dB. The index cannot be turned into decibels
    // with one factor.
    maxAmpComboBox =
        comboBox("maxAmpComboBox", {"12 dB", "6 dB", "3 dB", "0 dB", "-3 dB", "-6 dB", "-12 dB", "-18 db"});
    maxAmpComboBox->setToolTip(text("Change the vertical scale of the loops for the audio data."));
    midiTransparencyCheckBox = checkBox("midiTransparencyCheckBox", "MIDI note transparency (based on velocity)");
    lineEditLyricsZoom = zoomField("lineEditLyricsZoom",
                                   "<html><body>The zoom used while the lyrics and chords zoom is active (binocular "
                                   "button or F3 key). It may be higher than the maximum zoom. Default: "
                                   "450.</body></html>");
    // Index 0 is left, 1 is right and 2 is both.
    audioInputDisplayComboBox = comboBox("audioInputDisplayComboBox",
                                         {"Left only", "Right only", "Both (Right will be lighter and under Left)"});
    // The four scroll boxes are made without items, unlike the boxes above, so they must be filled
    // before a choice can be selected in them.
    comboBoxScroll = named<QComboBox>("comboBoxScroll");
    comboBoxShiftScroll = named<QComboBox>("comboBoxShiftScroll");
    comboBoxCtrlScroll = named<QComboBox>("comboBoxCtrlScroll");
    comboBoxAltScroll = named<QComboBox>("comboBoxAltScroll");
    pushButtonResetMouse = named<QPushButton>("pushButtonResetMouse", text("Reset to default"));
    checkBoxClearAllLoopsAtStartRecordBar1 = checkBox(
        "checkBoxClearAllLoopsAtStartRecordBar1", "Clear all audio and MIDI loops when recording begins at bar 1",
        "<html><body>When unticked, MIDI events are cleared at the beginning of each loop when recording, "
        "while audio is recorded over the old data.</body></html>");
    checkBoxClearJamLoopsWhenStartAtOrBefore =
        checkBox("checkBoxClearJamLoopsWhenStartAtOrBefore",
                 "Clear jam loops when record starts at or before beginning of jam loops");
    checkBoxIncludeResume = checkBox("checkBoxIncludeResume", "Include Resume action in Jam mode cycle (cycles will be "
                                                              ":  Record - Overdub - Lock - Resume)");
    checkBoxActivateAllGotoMarkersAtStartRecordBar1 = checkBox(
        "checkBoxActivateAllGotoMarkersAtStartRecordBar1", "Activate all Goto Markers when recording begins at bar 1");
    checkBoxEnableConsoleCommandInput =
        checkBox("checkBoxEnableConsoleCommandInput", "Enable user script command input in Error/Log console");
    checkBoxTrackSharing = checkBox("checkBoxTrackSharing", "Enable track sharing feature across songs");

    // Built by hand because group would put each caption and box on a row of its own, while here
    // four pairs and the reset button share one row.
    auto* mouse = named<QGroupBox>("groupBox_2", text("Mouse (or pad)"));
    mouse->setLayout(rowOf({new QLabel(text("Scroll: ")), comboBoxScroll, new QLabel(text("Shift-Scroll")),
                            comboBoxShiftScroll, new QLabel(text("Ctrl-Scroll: ")), comboBoxCtrlScroll,
                            new QLabel(text("Alt-Scroll: ")), comboBoxAltScroll, pushButtonResetMouse}));
    // The widget that scrolls. Its vertical layout shows the groups in the order of the addWidget
    // calls below.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Shows both kinds of row: the combo box gets a caption in the first column, while the check
    // box carries its own text and spans the row.
    layout->addWidget(group("groupBox_9", "Files",
                            {{"Auto save frequency:  ", autoSaveComboBox}, {nullptr, autoSaveSnapshotCheckBox}}));
    layout->addWidget(group("groupBox_12", "Audio", {{"Volume slider maximal value", comboBoxVolumeSliderMaxScale}}));
    // The sliders go in through withLabel, so each keeps its value label at its side within the
    // same form row.
    layout->addWidget(
        group("groupBox_3", "Graphics",
              {{nullptr, checkBoxShowNameInsideLoop},
               {"Loop Name Color: ", comboBoxLoopNameChoice},
               {nullptr, checkBoxForceTrackColorForLinkedLoopToOtherTrack},
               {"Refresh rate  (Cadenzio must be restarted): ", withLabel(refreshRateSlider, refreshRateLabel)},
               {"Max zoom (pixels/bar):", lineEditMaxZoom},
               {"Audio display sampling (lower is better but more demanding) : ",
                withLabel(displaySubSamplingSlider, subSamplingLabel)},
               {"Default zoom (pixels/bar):", lineEditDefaultZoom},
               {nullptr, checkBoxDisableScreenSaver},
               {"Loop amplitude max value :", maxAmpComboBox},
               {nullptr, midiTransparencyCheckBox},
               {"Lyrics zoom (pixels/bar):", lineEditLyricsZoom},
               {"Audio Input Display:", audioInputDisplayComboBox}}));
    // The order of the calls places the mouse box between Graphics and Looper.
    layout->addWidget(mouse);
    layout->addWidget(group("groupBox_6", "Looper",
                            {{nullptr, checkBoxClearAllLoopsAtStartRecordBar1},
                             {nullptr, checkBoxClearJamLoopsWhenStartAtOrBefore},
                             {nullptr, checkBoxIncludeResume}}));
    layout->addWidget(group("groupBox_7", "Markers", {{nullptr, checkBoxActivateAllGotoMarkersAtStartRecordBar1}}));
    layout->addWidget(group("groupBox_16", "Advanced Features (you know what you are doing!)",
                            {{nullptr, checkBoxEnableConsoleCommandInput}, {nullptr, checkBoxTrackSharing}}));
    auto* scroll = named<QScrollArea>("scrollAreaGeneral");
    // The content follows the width of the viewport and scrolls when its minimum size no longer
    // fits. Without this it would stay at its own size and leave a wide dialog partly empty.
    scroll->setWidgetResizable(true);
    // Called once the content has its layout and groups, as Qt requires for them to show. The
    // scroll area owns the content from here on.
    scroll->setWidget(content);
    auto* page = new QVBoxLayout(tabGeneral);
    page->addWidget(scroll);
}

} // namespace Ui
