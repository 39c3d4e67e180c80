// The main configuration file "MyConf.xml": the settings of the main window that start-up
// and shutdown carry from one run to the next, and the host-name file beside it.
#include "mainwindow/windowtarno2.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "app/numberfunctions.h"
#include "app/programversion.h"
#include "app/textclassification.h"
#include "commands/shortcutentry.h"
#include "engine/audioportlist.h"
#include "files/xmlelementcopy.h"
#include "files/xmlfile.h"
#include "looperview/myqopenglwidget.h"
#include "looperview/timelinegeometry.h"
#include "lyrics/chordsviewer.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "midi/midilearn.h"
#include "model/enginelocks.h"
#include "preferences/colorpalette.h"
#include "remote/dialoginterfacebrowser.h"
#include "widgets/dialogchoosecolor.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScrollArea>
#include <QSplitter>
#include <QSysInfo>

#include <climits>

namespace {

// Files older than this wrote a refresh rate that is not to be trusted.
const std::string firstTrustedRefreshRateVersion = "3.9.1";

// The attributes and elements this build reads; the others are kept and written back.
const std::initializer_list<const char*> rootAttributeNames{"version",
                                                            "type",
                                                            "firstVersion",
                                                            "checkForNewerVersionAtStartup",
                                                            "showTutorialAtStartup",
                                                            "clearAllLoopsAtStartRecordBar1",
                                                            "autoSaveSnapshotAtEndOfSong",
                                                            "midiNoteTransparency",
                                                            "clearJamLoopsWhenStartAtOrBefore",
                                                            "activateGotoMarkersAtStartRecordBar1",
                                                            "includeResumeInJameModeCycle",
                                                            "showLoopNameInsideLoop",
                                                            "forceTrackColorForLinkedLoopToOtherTrack",
                                                            "loopNameBackground",
                                                            "useRecycleBin",
                                                            "showResetASIOInUI",
                                                            "disableScreenSaver",
                                                            "volumeSliderMaxScale",
                                                            "maxNbOfTracks",
                                                            "maxNbOfLoops",
                                                            "nbOfScripts",
                                                            "nbOfInterfaces",
                                                            "nbOfExecutions",
                                                            "nbOfInterfaceExecutions",
                                                            "persistentChainsActiveWhenLoadingSong",
                                                            "persistentChainsActiveWhenSongIsEmpty",
                                                            "persistentInputBussesAlwaysActive",
                                                            "persistentOutputBussesAlwaysActive",
                                                            "songChainsActive",
                                                            "persistentChainsActive",
                                                            "persistentChainsEditorVisible",
                                                            "showOscMessages",
                                                            "chordsViewerImagesDir",
                                                            "chordsViewerImagesSuffix",
                                                            "metronomeAllSongsVolumeBeforeMute",
                                                            "maximizedState",
                                                            "trackSharingIsEnabled",
                                                            "consoleCommandIsEnabled",
                                                            "interfaceBrowserTabIndex",
                                                            "scrollOption",
                                                            "shiftScrollOption",
                                                            "ctrlScrollOption",
                                                            "altScrollOption",
                                                            "lastModifiedFirst"};
// These names must match what the readers of the Preferences element consume. A name that is read
// but missing here would be collected as unknown by readConf and handed to appendXmlAttributes at
// the end of writePreferences, on top of the value already written under that name. A name listed
// here but no longer written would silently vanish from the file at the next save.
const std::initializer_list<const char*> preferencesAttributeNames{"wantedRefreshRate",
                                                                   "gfxSubSampling",
                                                                   "maxAmpValueDisplay",
                                                                   "autoSavePeriod",
                                                                   "audioInputDisplay",
                                                                   "consoleVisibility",
                                                                   "scriptButtonBarVisibility",
                                                                   "dialogButtonWindowVisibility",
                                                                   "dialogButtonWindowX",
                                                                   "dialogButtonWindowY",
                                                                   "consoleHeight",
                                                                   "nbOfTrackInBank",
                                                                   "maxNbOfTrackBanks",
                                                                   "preferencesWindowWidth",
                                                                   "preferencesWindowHeight",
                                                                   "snappingResolution",
                                                                   "treeBrowserVSplitterSizes",
                                                                   "mainVerticalSplitterSizes",
                                                                   "horizontalSplitterSizes",
                                                                   "structureAndTabViewsSplitterSizes",
                                                                   "windowWidth",
                                                                   "windowHeight",
                                                                   "treeWidgetItemFontSize",
                                                                   "chainNameFontSize",
                                                                   "loopMessageFontSize",
                                                                   "chainInfoFontSize",
                                                                   "chainPositionFontSize",
                                                                   "loopNameFontSize",
                                                                   "markerNameFontSize",
                                                                   "songFilenameFontSize",
                                                                   "treeWidgetItemFontSizeChangeEnabled",
                                                                   "chainNameFontSizeChangeEnabled",
                                                                   "loopMessageFontSizeChangeEnabled",
                                                                   "chainInfoFontSizeChangeEnabled",
                                                                   "chainPositionFontSizeChangeEnabled",
                                                                   "loopNameFontSizeChangeEnabled",
                                                                   "markerNameFontSizeChangeEnabled",
                                                                   "songFileNameFontSizeChangeEnabled",
                                                                   "markerRegionBehavior",
                                                                   "metronomeAllSongsVolume",
                                                                   "defaultZoomPixelsPerBar",
                                                                   "maxZoomPixelsPerBar",
                                                                   "lyricsZoomPixelsPerBar",
                                                                   "audioIOShownInAlphabeticOrder",
                                                                   "customColor0",
                                                                   "customColor1",
                                                                   "customColor2",
                                                                   "customColor3",
                                                                   "customColor4",
                                                                   "customColor5"};

// The index is the slot in DialogChooseColor::customColors, so the order ties each stored colour
// to its slot. The array is sized by customColorCount: raising that count without adding names
// here leaves null pointers at the end, which readColorSlots and writePreferences would pass on as
// attribute names. The same names also belong in preferencesAttributeNames.
const char* const colorSlotNames[DialogChooseColor::customColorCount] = {
    "customColor0", "customColor1", "customColor2", "customColor3", "customColor4", "customColor5"};

// A colour name needs more than five characters ("#rrggbb"); shorter ones are no colour.
constexpr int shortestColorName = 6;
// Neither dimension of the stored window size may be this small or smaller.
constexpr int smallestWindowSide = 100;

// Tells an absent attribute from one that is there with any text, even an empty one. The readers
// use it where a setting also changes a widget, so that a file without the attribute leaves the
// widget alone.
bool isPresent(const XmlNode* node, const char* name)
{
    return node->first_attribute(name) != nullptr;
}

// The cast stores a flag as the integer 1 or 0. That form also suits realFlag, which takes 1 as
// 1.0 and so as true.
void writeFlag(XmlDocument& document, XmlNode* node, const char* name, bool value)
{
    setXmlAttribute(document, node, name, int(value));
}

// Widening a float to a double is exact, so the number handed on is the setting's own value.
void writeReal(XmlDocument& document, XmlNode* node, const char* name, float value)
{
    setXmlAttribute(document, node, name, double(value));
}

} // namespace

// Reads the attributes of one element; an attribute whose text is no number is logged,
// leaves its setting as it was and marks the file damaged, so that exit keeps it for the
// user to mend.
class ConfAttributeReader {
public:
    // Only references and a plain pointer are kept: the path, the damage flag and the document
    // that owns the node must all outlive the reader. Both readers in this file are locals of
    // functions that run while readConf still holds the document.
    ConfAttributeReader(const QString& source, const XmlNode* node, bool& damaged)
        : source(source)
        , node(node)
        , damaged(damaged)
    {
    }

    // Needed beside number() and flag() because those two return nothing: a caller cannot tell
    // from them whether the attribute was there at all.
    bool present(const char* name) const { return isPresent(node, name); }
    // Any text is acceptable as text, so this is the one reader here that cannot mark the file
    // damaged.
    void text(const char* name, QString& value) const { readXmlText(node, name, value); }
    template <typename Number>
    void number(const char* name, Number& value) const
    {
        // The flag is only ever raised here, never lowered, so one bad attribute keeps the file
        // marked however many good ones follow. Since value is passed by reference, callers put
        // the default or the current setting in it beforehand.
        if (!readXmlNumber(source, node, name, value))
            damaged = true;
    }
    void flag(const char* name, bool& value) const
    {
        // Same rule as for numbers: a failed read raises the shared damage flag and the reading
        // goes on with the next attribute.
        if (!readXmlFlag(source, node, name, value))
            damaged = true;
    }
    // A flag written as a real number: any value other than 0 is true.
    void realFlag(const char* name, bool& value) const
    {
        // The current setting goes in as 1.0 or 0.0, so a read that changes nothing gives the same
        // flag back: true becomes 1.0, which is not 0 and so is true again. A stored 0.5 gives
        // true, a stored 0 gives false.
        double number = value ? 1.0 : 0.0;
        // The "this->" is required: the local variable number hides the member function of the
        // same name.
        this->number(name, number);
        value = number != 0.0;
    }

private:
    // The path of the file being read, passed along with every number and flag so that a message
    // can name the file.
    const QString& source;
    const XmlNode* node;
    // Bound to the window's confFileDamaged by both readers, so the root's and the preferences'
    // bad attributes end in one flag.
    bool& damaged;
};

// --- Reading ---

bool WindowTarno2::readConf(const QString& path)
{
    // The document and its buffer are declared here, not inside a helper, because every node
    // pointer used below depends on them. Whatever must survive this function has to be copied
    // out, as the unknown content is.
    XmlDocument document;
    std::vector<char> buffer;
    // Three outcomes matter: a missing or empty file is only reported, a damaged one sets
    // confFileDamaged, and a parsed one is read further. The size limit configurationFileBytes is
    // the same one that readHostNameFile uses.
    const XmlFileState state = readXmlFile(path.toStdString(), buffer, document, configurationFileBytes);
    if (state == XmlFileState::NotFoundOrEmpty)
        logMessage(QStringLiteral("No configuration in %1: every setting keeps its default.").arg(path));
    // Starts afresh with every read. The value may still turn true later, when a file that parses
    // well holds an attribute whose text is no number.
    confFileDamaged = state == XmlFileState::Damaged;
    // Emptied before the early returns, so that after a failed read saveConf cannot write back
    // unknown content that came from a file read earlier.
    confUnknownContent = {};
    if (state != XmlFileState::Parsed)
        return false;
    // A file can parse and still hold no element. This counts as a failed read, but the script
    // links are still processed, with a null node in place of the preferences.
    const XmlNode* root = document.first_node();
    if (!root) {
        readScriptLinks(nullptr, false);
        return false;
    }
    // The root comes first because it supplies confFileVersion: readDisplaySettings compares it to
    // decide whether the refresh rate counts, and readScriptLinks receives it as an argument.
    readRootSettings(path, root);
    readRecentProjects(root);
    const XmlNode* preferences = root->first_node("Preferences");
    // A root without preferences is still a successful read: the root settings and the recent
    // projects have been taken over by now, and the preferences keep the values they had.
    if (!preferences) {
        readScriptLinks(nullptr, false);
        return true;
    }
    // One reader serves the three methods that follow, so a bad number in any of them raises the
    // same confFileDamaged.
    const ConfAttributeReader attributes(path, preferences, confFileDamaged);
    readDisplaySettings(attributes);
    readLayoutSettings(attributes);
    readFontSettings(attributes);
    readColorSlots(preferences);
    readScriptLinks(preferences, false, confFileVersion);
    createTrackShortcuts();
    readUserShortcuts(preferences, false);
    // Taken from the element as it was read, before the document goes out of scope. saveConf
    // appends these to what it writes, which lets settings this build does not know survive a
    // round trip through it.
    confUnknownContent.preferencesAttributes = unknownXmlAttributes(preferences, preferencesAttributeNames);
    // The two named elements are excluded because saveConf writes the script links and user
    // shortcuts anew; keeping copies of them here would put them in the file twice.
    confUnknownContent.preferencesElements = unknownXmlElements(preferences, {"MidiAssigned", "UserShortcut"});
    return true;
}

// Each read is given the current setting to overwrite, so an unusable attribute leaves that
// setting as it was. Most settings are only stored; those that a widget or another object must
// follow are passed on right after they are read, and that step has to stay behind its read.
void WindowTarno2::readRootSettings(const QString& path, const XmlNode* root)
{
    const ConfAttributeReader read(path, root, confFileDamaged);
    // Kept in a member because it is needed after this method: for the missing firstVersion below,
    // for the refresh rate and for the script links.
    read.text("version", confFileVersion);
    read.text("firstVersion", firstVersion);
    read.flag("checkForNewerVersionAtStartup", checkForNewerVersionAtStartup);
    read.flag("showTutorialAtStartup", showTutorialAtStartup);
    read.flag("clearAllLoopsAtStartRecordBar1", clearAllLoopsAtStartRecordBar1);
    read.flag("autoSaveSnapshotAtEndOfSong", autoSaveSnapshotAtEndOfSong);
    read.flag("midiNoteTransparency", midiNoteTransparency);
    read.flag("clearJamLoopsWhenStartAtOrBefore", clearJamLoopsWhenStartAtOrBefore);
    read.flag("activateGotoMarkersAtStartRecordBar1", activateGotoMarkersAtStartRecordBar1);
    read.flag("includeResumeInJameModeCycle", includeResumeInJameModeCycle);
    read.flag("showLoopNameInsideLoop", showLoopNameInsideLoop);
    read.flag("forceTrackColorForLinkedLoopToOtherTrack", forceTrackColorForLinkedLoopToOtherTrack);
    read.number("loopNameBackground", loopNameBackground);
    read.flag("useRecycleBin", useRecycleBin);
    read.flag("showResetASIOInUI", showResetASIOInUI);
    // Called whether or not the attribute was in the file, so the button agrees with the default
    // as well.
    setResetAsioButtonVisible(showResetASIOInUI);
    // Goes through a local and setKeepSystemAwake instead of writing the member directly, so the
    // setting is not changed without the call that acts on it. Without the attribute no call is
    // made.
    if (read.present("disableScreenSaver")) {
        bool keepAwake = disableScreenSaver;
        read.flag("disableScreenSaver", keepAwake);
        setKeepSystemAwake(keepAwake);
    }
    read.number("volumeSliderMaxScale", volumeSliderMaxScale);
    // A static call: the limit is set for the slider class and not for one slider, and it is set
    // from the default too when the file names no scale.
    MyVolumeSlider::setMaxGain(volumeSliderMaxScale);
    read.number("maxNbOfTracks", maxNbOfTracks);
    read.number("maxNbOfLoops", maxNbOfLoops);
    read.number("nbOfScripts", nbOfScripts);
    read.number("nbOfInterfaces", nbOfInterfaces);
    read.number("nbOfExecutions", nbOfExecutions);
    // Each call of this method counts one execution: a stored 41 becomes 42, and writeRootSettings
    // later saves the 42. The count stops at INT_MAX because adding to that would overflow a
    // signed integer, which is undefined in C++.
    if (nbOfExecutions < INT_MAX)
        ++nbOfExecutions;
    // Unlike the count above, this one is only carried over here and not raised.
    read.number("nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    qDebug("nbOfExecutions = %d nbOfInterfaceExecutions = %d", nbOfExecutions, nbOfInterfaceExecutions);
    read.flag("persistentChainsActiveWhenLoadingSong", persistentChainsActiveWhenLoadingSong);
    read.flag("persistentChainsActiveWhenSongIsEmpty", persistentChainsActiveWhenSongIsEmpty);
    read.flag("persistentInputBussesAlwaysActive", persistentInputBussesAlwaysActive);
    read.flag("persistentOutputBussesAlwaysActive", persistentOutputBussesAlwaysActive);
    read.flag("songChainsActive", songChainsActive);
    read.flag("persistentChainsActive", persistentChainsActive);
    read.flag("showOscMessages", showOscMessages);
    if (read.present("persistentChainsEditorVisible")) {
        // The tab's present state is the starting value, so an unreadable attribute changes
        // nothing. Index 2 must stay the tab of the persistent chains: writeRootSettings asks for
        // the same index, and getChainsOfCurrentTab compares the current tab with it. The menu
        // action is ticked to match, since hiding a tab from code does not touch it.
        bool visible = ui->tabWidgetMain->isTabVisible(2);
        read.flag("persistentChainsEditorVisible", visible);
        ui->tabWidgetMain->setTabVisible(2, visible);
        ui->actionPersistentl_chain_editor->setChecked(visible);
    }
    read.text("chordsViewerImagesDir", chordsViewerImagesDir);
    read.text("chordsViewerImagesSuffix", chordsViewerImagesSuffix);
    read.number("metronomeAllSongsVolumeBeforeMute", metronomeAllSongsVolumeBeforeMute);
    // Only stored here, not applied. What is saved later comes from isMaximized(), not from this
    // member.
    read.flag("maximizedState", maximizedState);
    read.flag("trackSharingIsEnabled", trackSharingIsEnabled);
    read.flag("consoleCommandIsEnabled", consoleCommandIsEnabled);
    // Applied in every case, so the input follows the default when the attribute is absent.
    errorConsole.setCommandInputVisible(consoleCommandIsEnabled);
    // The check box itself holds this setting, with no member behind it; the local starts from the
    // box so that a bad attribute leaves the tick as it is. readFontSettings runs the box's
    // handler once more later.
    if (read.present("lastModifiedFirst")) {
        bool lastModifiedFirst = ui->checkBoxLastModifiedFirst->isChecked();
        read.flag("lastModifiedFirst", lastModifiedFirst);
        ui->checkBoxLastModifiedFirst->setChecked(lastModifiedFirst);
    }
    read.number("interfaceBrowserTabIndex", interfaceBrowserTabIndex);
    // The index stays in the member even when there is no browser yet, and is saved from there. An
    // absent attribute leaves the browser on its current tab.
    if (read.present("interfaceBrowserTabIndex") && interfaceBrowser)
        interfaceBrowser->setCurrentTab(interfaceBrowserTabIndex);
    read.number("scrollOption", scrollOption);
    read.number("shiftScrollOption", shiftScrollOption);
    read.number("ctrlScrollOption", ctrlScrollOption);
    read.number("altScrollOption", altScrollOption);
    // The viewer is optional. The directory and suffix also live in members of the window, which
    // are what writeRootSettings saves, so they are not lost when there is no viewer.
    if (chordsViewer) {
        chordsViewer->imagesDir = chordsViewerImagesDir;
        chordsViewer->imagesSuffix = chordsViewerImagesSuffix;
    }
    // A file without a firstVersion is taken to have begun with the version that wrote it: a
    // version of "3.8.0" alone gives a firstVersion of "3.8.0". It must follow both reads, and it
    // holds from then on because the result is saved. With both absent it stays empty.
    if (firstVersion.isEmpty())
        firstVersion = confFileVersion;
    // Everything outside the lists is kept for writing back. The two elements named on the next
    // line are left out because saveConf builds them itself from recentProjects and the current
    // preferences.
    confUnknownContent.rootAttributes = unknownXmlAttributes(root, rootAttributeNames);
    confUnknownContent.rootElements = unknownXmlElements(root, {"RecentProjects", "Preferences"});
}

// Without a RecentProjects element neither the list nor the menu is touched, since the method
// returns before the menu update.
void WindowTarno2::readRecentProjects(const XmlNode* root)
{
    const XmlNode* projects = root->first_node("RecentProjects");
    if (!projects)
        return;
    // Entries are handed on in file order, which is the order in which saveConf wrote
    // recentProjects. One without a FileName is passed over and does not end the loop.
    for (const XmlNode* project = projects->first_node("RecentProject"); project;
         project = project->next_sibling("RecentProject")) {
        if (const XmlAttribute* fileName = project->first_attribute("FileName"))
            addToRecentProjects(xmlAttributeText(fileName), true);
    }
    // Done once after the loop, when the list is complete.
    updateRecentProjectMenu();
}

// The refresh rate of a file older than 3.9.1 (or of no version) is 60 whatever it says.
void WindowTarno2::readDisplaySettings(const ConfAttributeReader& read)
{
    // Set before the read, so a file without the attribute gives 0 and not the value held before.
    // audioInputDisplay is treated the same way with 1, while autoSavePeriod keeps its current
    // value.
    maxAmpValueDisplay = 0.0f;
    read.number("maxAmpValueDisplay", maxAmpValueDisplay);
    read.number("autoSavePeriod", autoSavePeriod);
    // Only a request: songInfo.refreshRate takes what setFrameRateDivider returns for it, and that
    // result is what writePreferences saves. A file without the attribute asks for 60.
    double refreshRate = 60.0;
    read.number("wantedRefreshRate", refreshRate);
    // The value used when the attribute is absent, so the view is then set to 64 even if it held
    // something else.
    int subSampling = 64;
    read.number("gfxSubSampling", subSampling);
    audioInputDisplay = 1;
    read.number("audioInputDisplay", audioInputDisplay);
    // Checked after the attribute was read, so bad text in it still marks the file damaged. A file
    // of version 3.8.0 that says 75 ends with 60; one of version 3.9.1 keeps its 75.
    if (versionNumber(confFileVersion.toStdString()) < versionNumber(firstTrustedRefreshRateVersion))
        refreshRate = 60.0;
    // A rate of 0 or less (a hand-edited file) stands for the screen's own rate.
    songInfo.refreshRate =
        looperView->setFrameRateDivider(refreshRate > 0.0 ? refreshRate : songInfo.screenRefreshRate);
    // Zero and negative values are ignored, and then the member and the view both keep what they
    // had. The two are set together so that the value saved later is the one the view uses.
    if (subSampling > 0) {
        gfxSubSampling = subSampling;
        looperView->setGfxSubSampling(subSampling);
    }
    // The setting is in decibels and the view wants a linear amplitude. The default of 0 dB is a
    // gain of 1, which gives a full scale of 2.0. The line must follow the read of
    // maxAmpValueDisplay and runs for the default too.
    looperView->setAmplitudeFullScale(2.0f * float(dbToGain(maxAmpValueDisplay)));
}

// Settings that live in widgets are read into a local that starts with the widget's present state
// and are then applied, but only when the attribute is present. This keeps an older or partial
// file from resetting the layout. Plain numbers and texts go straight into members.
void WindowTarno2::readLayoutSettings(const ConfAttributeReader& read)
{
    // The action's tick and the area's visibility are set together. writePreferences saves the
    // tick alone, so changing only the visibility would be forgotten at the next start.
    if (read.present("consoleVisibility")) {
        bool visible = ui->actionConsole->isChecked();
        read.flag("consoleVisibility", visible);
        ui->consoleAera->setVisible(visible);
        ui->actionConsole->setChecked(visible);
    }
    // Same pairing as for the console: the frame is shown or hidden and the action is ticked to
    // match, because the action is what gets saved.
    if (read.present("scriptButtonBarVisibility")) {
        bool visible = ui->actionScript_buttons->isChecked();
        read.flag("scriptButtonBarVisibility", visible);
        ui->verticalFrameForScript->setVisible(visible);
        ui->actionScript_buttons->setChecked(visible);
    }
    readButtonsWindowPlace(read);
    // Only the height is replaced; position and width are those the area has at this moment.
    if (read.present("consoleHeight")) {
        int height = ui->consoleAera->height();
        read.number("consoleHeight", height);
        QRect geometry = ui->consoleAera->geometry();
        geometry.setHeight(height);
        ui->consoleAera->setGeometry(geometry);
    }
    read.number("nbOfTrackInBank", nbOfTrackInBank);
    read.number("maxNbOfTrackBanks", maxNbOfTrackBanks);
    // Comes after both bank numbers and runs even when neither was in the file, so the current
    // bank is selected again under the sizes now in force.
    selectTrackBank(currentTrackBank);
    // The view owns this value, so it is read from there and set through the view's setter. The
    // button is updated afterwards because it has to show the new resolution.
    if (read.present("snappingResolution")) {
        int resolution = looperView->snappingResolution;
        read.number("snappingResolution", resolution);
        looperView->setSnappingResolution(resolution);
        updateSnapingResolutionButton();
    }
    read.number("preferencesWindowWidth", preferencesWindowWidth);
    read.number("preferencesWindowHeight", preferencesWindowHeight);
    // The four splitter texts are only stored here. writePreferences does not save these members
    // but asks the splitters for their sizes at that time.
    read.text("treeBrowserVSplitterSizes", treeBrowserVSplitterSizes);
    read.text("mainVerticalSplitterSizes", mainVerticalSplitterSizes);
    read.text("horizontalSplitterSizes", horizontalSplitterSizes);
    read.text("structureAndTabViewsSplitterSizes", structureAndTabViewsSplitterSizes);
    // Zero stands for absent, so a file lacking either number never resizes the window. Both sides
    // must pass: 1200 by 100 is refused, 101 by 101 is accepted.
    int windowWidth = 0;
    int windowHeight = 0;
    read.number("windowWidth", windowWidth);
    read.number("windowHeight", windowHeight);
    if (windowWidth > smallestWindowSide && windowHeight > smallestWindowSide)
        resize(windowWidth, windowHeight);
    // Goes through the setter instead of the member, so whatever depends on the volume is told of
    // it. The local starts from the present volume, which a bad attribute therefore leaves as it
    // is.
    if (read.present("metronomeAllSongsVolume")) {
        float volume = metronomeAllSongsVolume;
        read.number("metronomeAllSongsVolume", volume);
        setMetronomeAllSongsVolume(volume, true);
    }
}

// The script buttons window comes back where it was, when it was open.
void WindowTarno2::readButtonsWindowPlace(const ConfAttributeReader& read)
{
    // A file that does not mention the window leaves both the flag and the window untouched.
    if (!read.present("dialogButtonWindowVisibility"))
        return;
    read.flag("dialogButtonWindowVisibility", dialogButtonWindowVisibility);
    // A window saved as closed needs nothing more: it is neither shown nor moved.
    if (!dialogButtonWindowVisibility)
        return;
    buttonsWindow.show();
    // Both coordinates are required, since one alone would combine a stored value with one from
    // elsewhere. Without them the window is shown wherever it happens to be.
    if (read.present("dialogButtonWindowX") && read.present("dialogButtonWindowY")) {
        read.number("dialogButtonWindowX", dialogButtonWindowX);
        read.number("dialogButtonWindowY", dialogButtonWindowY);
        buttonsWindow.move(dialogButtonWindowX, dialogButtonWindowY);
    }
}

// Without a chain name size (files from before the sizes were separate) every size
// follows the tree items' size, except the chain positions'.
void WindowTarno2::readFontSettings(const ConfAttributeReader& read)
{
    // Must be read before the fallback below, which derives the other sizes from it.
    read.number("treeWidgetItemFontSize", treeWidgetItemFontSize);
    read.number("songFilenameFontSize", songFilenameFontSize);
    // This one attribute decides for the whole group: when it is present, any other size missing
    // from the file keeps its current value and is not derived.
    if (read.present("chainNameFontSize")) {
        read.number("chainNameFontSize", chainNameFontSize);
        read.number("loopMessageFontSize", loopMessageFontSize);
        read.number("chainInfoFontSize", chainInfoFontSize);
        read.number("chainPositionFontSize", chainPositionFontSize);
        read.number("loopNameFontSize", loopNameFontSize);
        read.number("markerNameFontSize", markerNameFontSize);
    } else {
        // The factor is one eighth, so the sizes below are stated for a tree size of 8: names and
        // messages 10, chain information 18, loops and markers 9. A tree size of 16 doubles them
        // to 20, 36 and 18.
        const float base = treeWidgetItemFontSize * 0.125f;
        chainNameFontSize = loopMessageFontSize = base * 10.0f;
        chainInfoFontSize = base * 18.0f;
        loopNameFontSize = markerNameFontSize = base * 9.0f;
    }
    // These switches accept any real number. writeFontSettings stores them as 1 or 0, which reads
    // back as the same flag.
    read.realFlag("treeWidgetItemFontSizeChangeEnabled", treeWidgetItemFontSizeChangeEnabled);
    read.realFlag("chainNameFontSizeChangeEnabled", chainNameFontSizeChangeEnabled);
    read.realFlag("loopMessageFontSizeChangeEnabled", loopMessageFontSizeChangeEnabled);
    read.realFlag("chainInfoFontSizeChangeEnabled", chainInfoFontSizeChangeEnabled);
    read.realFlag("chainPositionFontSizeChangeEnabled", chainPositionFontSizeChangeEnabled);
    read.realFlag("loopNameFontSizeChangeEnabled", loopNameFontSizeChangeEnabled);
    read.realFlag("markerNameFontSizeChangeEnabled", markerNameFontSizeChangeEnabled);
    read.realFlag("songFileNameFontSizeChangeEnabled", songFileNameFontSizeChangeEnabled);
    read.number("markerRegionBehavior", markerRegionBehavior);
    // Placed after all the sizes are final, whether read or derived; called earlier, the view
    // would take up the old ones.
    looperView->applyTextSizes();
    ui->tabWidgetMain->repaint();
    // Calling the handler directly runs it even when readRootSettings did not change the tick, a
    // case in which Qt sends no stateChanged signal.
    on_checkBoxLastModifiedFirst_stateChanged(ui->checkBoxLastModifiedFirst->checkState());
    read.number("defaultZoomPixelsPerBar", defaultZoomPixelsPerBar);
    read.number("maxZoomPixelsPerBar", maxZoomPixelsPerBar);
    read.flag("audioIOShownInAlphabeticOrder", asioDeviceManager.audioIOShownInAlphabeticOrder);
    read.number("lyricsZoomPixelsPerBar", lyricsZoomPixelsPerBar);
    // Must come after all three zoom values have been read, because they are limited together; a
    // value read later would escape the limits.
    limitZoomSettings(defaultZoomPixelsPerBar, maxZoomPixelsPerBar, lyricsZoomPixelsPerBar);
}

// The string is new for every slot, so a missing attribute cannot inherit the colour of the slot
// before it. A slot is overwritten only by a text of six characters or more: "#ff8000" is taken,
// while "#ff0" or an empty text leaves the colour already there. The length is the only thing
// checked.
void WindowTarno2::readColorSlots(const XmlNode* preferences)
{
    for (int slot = 0; slot < DialogChooseColor::customColorCount; ++slot) {
        QString color;
        readXmlText(preferences, colorSlotNames[slot], color);
        if (color.size() >= shortestColorName)
            DialogChooseColor::customColors[size_t(slot)] = color;
    }
}

// --- Writing ---

bool WindowTarno2::saveConf(const QString& path)
{
    // QDir::filePath returns an absolute path unchanged and places a relative one inside
    // confFolder, so callers may pass either a bare file name or a full path.
    const QString file = QDir(confFolder).filePath(path);
    // Checked before anything is written, so a missing folder costs one message and leaves no
    // host-name file behind either. The folder is not created.
    if (!QFileInfo(QFileInfo(file).absolutePath()).isDir()) {
        logMessage(QStringLiteral("Cannot save %1: its folder does not exist").arg(file), true);
        return false;
    }
    // Its result is not used: failing to record the host name does not stop the configuration from
    // being saved.
    writeHostNameFile(file);
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ConfigurationFile");
    // Writes the known root attributes and then the unknown ones; the elements under the root
    // follow in the order of the steps below.
    writeRootSettings(document, root);
    XmlNode* projects = appendElement(document, root, "RecentProjects");
    // An empty list still leaves an empty RecentProjects element in the file, which
    // readRecentProjects goes through without adding anything.
    for (const QString& project : recentProjects)
        setXmlAttribute(document, appendElement(document, projects, "RecentProject"), "FileName", project);
    XmlNode* preferences = appendElement(document, root, "Preferences");
    writePreferences(document, preferences);
    writeScriptLinksAndUserShortcuts(preferences, document, false);
    // The elements that readConf did not recognise go back under the parent they came from: these
    // under the preferences, the next group under the root.
    for (const XmlElementCopy& element : confUnknownContent.preferencesElements)
        element.appendTo(document, preferences);
    for (const XmlElementCopy& element : confUnknownContent.rootElements)
        element.appendTo(document, root);
    // The document is complete only at this point. A failed write is passed to the caller as
    // false, and no setting in memory has been changed by the attempt.
    if (writeXmlFile(file, document))
        return true;
    qDebug("Error saving conf file %s", qUtf8Printable(file));
    return false;
}

// Each name must be spelled as in readRootSettings and be listed in rootAttributeNames, otherwise
// the value is saved but not found again. Most values come from members; the tab's visibility, the
// maximized state and the check box are asked of the widgets, which the user may have changed
// since start-up.
void WindowTarno2::writeRootSettings(XmlDocument& document, XmlNode* root) const
{
    setXmlAttribute(document, root, "firstVersion", firstVersion);
    writeFlag(document, root, "checkForNewerVersionAtStartup", checkForNewerVersionAtStartup);
    writeFlag(document, root, "showTutorialAtStartup", showTutorialAtStartup);
    writeFlag(document, root, "clearAllLoopsAtStartRecordBar1", clearAllLoopsAtStartRecordBar1);
    writeFlag(document, root, "autoSaveSnapshotAtEndOfSong", autoSaveSnapshotAtEndOfSong);
    writeFlag(document, root, "midiNoteTransparency", midiNoteTransparency);
    writeFlag(document, root, "clearJamLoopsWhenStartAtOrBefore", clearJamLoopsWhenStartAtOrBefore);
    writeFlag(document, root, "activateGotoMarkersAtStartRecordBar1", activateGotoMarkersAtStartRecordBar1);
    writeFlag(document, root, "includeResumeInJameModeCycle", includeResumeInJameModeCycle);
    writeFlag(document, root, "showLoopNameInsideLoop", showLoopNameInsideLoop);
    writeFlag(document, root, "forceTrackColorForLinkedLoopToOtherTrack", forceTrackColorForLinkedLoopToOtherTrack);
    setXmlAttribute(document, root, "loopNameBackground", loopNameBackground);
    writeFlag(document, root, "useRecycleBin", useRecycleBin);
    writeFlag(document, root, "showResetASIOInUI", showResetASIOInUI);
    writeFlag(document, root, "disableScreenSaver", disableScreenSaver);
    writeReal(document, root, "volumeSliderMaxScale", volumeSliderMaxScale);
    setXmlAttribute(document, root, "maxNbOfTracks", maxNbOfTracks);
    setXmlAttribute(document, root, "maxNbOfLoops", maxNbOfLoops);
    setXmlAttribute(document, root, "nbOfScripts", nbOfScripts);
    setXmlAttribute(document, root, "nbOfInterfaces", nbOfInterfaces);
    // Already includes the present run, since readRootSettings raised it after reading.
    setXmlAttribute(document, root, "nbOfExecutions", nbOfExecutions);
    setXmlAttribute(document, root, "nbOfInterfaceExecutions", nbOfInterfaceExecutions);
    writeFlag(document, root, "persistentChainsActiveWhenLoadingSong", persistentChainsActiveWhenLoadingSong);
    writeFlag(document, root, "persistentChainsActiveWhenSongIsEmpty", persistentChainsActiveWhenSongIsEmpty);
    writeFlag(document, root, "persistentInputBussesAlwaysActive", persistentInputBussesAlwaysActive);
    writeFlag(document, root, "persistentOutputBussesAlwaysActive", persistentOutputBussesAlwaysActive);
    writeFlag(document, root, "songChainsActive", songChainsActive);
    writeFlag(document, root, "persistentChainsActive", persistentChainsActive);
    // Taken from the tab and not from the menu action; index 2 is the one readRootSettings shows
    // or hides.
    writeFlag(document, root, "persistentChainsEditorVisible", ui->tabWidgetMain->isTabVisible(2));
    writeFlag(document, root, "showOscMessages", showOscMessages);
    setXmlAttribute(document, root, "chordsViewerImagesDir", chordsViewerImagesDir);
    setXmlAttribute(document, root, "chordsViewerImagesSuffix", chordsViewerImagesSuffix);
    writeReal(document, root, "metronomeAllSongsVolumeBeforeMute", metronomeAllSongsVolumeBeforeMute);
    // The state at the moment of saving, not the maximizedState read at start-up.
    writeFlag(document, root, "maximizedState", isMaximized());
    writeFlag(document, root, "trackSharingIsEnabled", trackSharingIsEnabled);
    writeFlag(document, root, "consoleCommandIsEnabled", consoleCommandIsEnabled);
    setXmlAttribute(document, root, "interfaceBrowserTabIndex", interfaceBrowserTabIndex);
    setXmlAttribute(document, root, "scrollOption", scrollOption);
    setXmlAttribute(document, root, "shiftScrollOption", shiftScrollOption);
    setXmlAttribute(document, root, "ctrlScrollOption", ctrlScrollOption);
    setXmlAttribute(document, root, "altScrollOption", altScrollOption);
    writeFlag(document, root, "lastModifiedFirst", ui->checkBoxLastModifiedFirst->isChecked());
    // Attributes from the file that this build does not know. They cannot collide with those above
    // as long as every name written above is in rootAttributeNames.
    appendXmlAttributes(document, root, confUnknownContent.rootAttributes);
}

// The counterpart of the display, layout, font and colour readers. What the user can change by
// hand, such as splitters, window size and console height, is measured now instead of being taken
// from the members filled at start-up.
void WindowTarno2::writePreferences(XmlDocument& document, XmlNode* preferences) const
{
    // Adding a half before the cut to an integer rounds a positive rate to the nearest whole
    // number: 59.94 becomes 60 and 59.4 becomes 59. A fractional rate therefore does not survive a
    // save exactly.
    setXmlAttribute(document, preferences, "wantedRefreshRate", int(songInfo.refreshRate + 0.5));
    setXmlAttribute(document, preferences, "gfxSubSampling", gfxSubSampling);
    writeReal(document, preferences, "maxAmpValueDisplay", maxAmpValueDisplay);
    writeReal(document, preferences, "autoSavePeriod", autoSavePeriod);
    setXmlAttribute(document, preferences, "audioInputDisplay", audioInputDisplay);
    // The tick of the action is saved, not the area's visibility, because a widget also counts as
    // invisible while its window is hidden.
    writeFlag(document, preferences, "consoleVisibility", ui->actionConsole->isChecked());
    writeFlag(document, preferences, "scriptButtonBarVisibility", ui->actionScript_buttons->isChecked());
    writeFlag(document, preferences, "dialogButtonWindowVisibility", dialogButtonWindowVisibility);
    setXmlAttribute(document, preferences, "dialogButtonWindowX", dialogButtonWindowX);
    setXmlAttribute(document, preferences, "dialogButtonWindowY", dialogButtonWindowY);
    setXmlAttribute(document, preferences, "consoleHeight", ui->consoleAera->height());
    setXmlAttribute(document, preferences, "nbOfTrackInBank", nbOfTrackInBank);
    setXmlAttribute(document, preferences, "maxNbOfTrackBanks", maxNbOfTrackBanks);
    setXmlAttribute(document, preferences, "preferencesWindowWidth", preferencesWindowWidth);
    setXmlAttribute(document, preferences, "preferencesWindowHeight", preferencesWindowHeight);
    // Without a view the attribute is left out, and the next read then leaves the view's own
    // resolution in place.
    if (looperView)
        setXmlAttribute(document, preferences, "snappingResolution", looperView->snappingResolution);
    // Taken from the live splitters, as are the three that follow; the member strings of the same
    // names only carry what was read from the file.
    setXmlAttribute(document, preferences, "treeBrowserVSplitterSizes",
                    splitterSizesToString(ui->treeBrowserVSplitter));
    setXmlAttribute(document, preferences, "mainVerticalSplitterSizes",
                    splitterSizesToString(ui->mainVerticalSplitter));
    setXmlAttribute(document, preferences, "horizontalSplitterSizes", splitterSizesToString(ui->horizontalSplitter));
    setXmlAttribute(document, preferences, "structureAndTabViewsSplitterSizes",
                    splitterSizesToString(ui->structureAndTabViewsSplitter));
    setXmlAttribute(document, preferences, "windowWidth", width());
    setXmlAttribute(document, preferences, "windowHeight", height());
    writeFontSettings(document, preferences);
    setXmlAttribute(document, preferences, "markerRegionBehavior", markerRegionBehavior);
    writeReal(document, preferences, "metronomeAllSongsVolume", metronomeAllSongsVolume);
    setXmlAttribute(document, preferences, "defaultZoomPixelsPerBar", defaultZoomPixelsPerBar);
    setXmlAttribute(document, preferences, "maxZoomPixelsPerBar", maxZoomPixelsPerBar);
    setXmlAttribute(document, preferences, "lyricsZoomPixelsPerBar", lyricsZoomPixelsPerBar);
    writeFlag(document, preferences, "audioIOShownInAlphabeticOrder", asioDeviceManager.audioIOShownInAlphabeticOrder);
    // Every slot is written, even one without a colour. A text under six characters is ignored by
    // readColorSlots, so it does no harm to the slot when read back.
    for (int slot = 0; slot < DialogChooseColor::customColorCount; ++slot)
        setXmlAttribute(document, preferences, colorSlotNames[slot], DialogChooseColor::customColors[size_t(slot)]);
    // Last, after all known attributes, and kept apart from them by preferencesAttributeNames.
    appendXmlAttributes(document, preferences, confUnknownContent.preferencesAttributes);
}

// chainNameFontSize is written every time, so a file saved here takes the branch of separate sizes
// in readFontSettings and its sizes are no longer derived from the tree items' size.
void WindowTarno2::writeFontSettings(XmlDocument& document, XmlNode* preferences) const
{
    writeReal(document, preferences, "treeWidgetItemFontSize", treeWidgetItemFontSize);
    writeReal(document, preferences, "chainNameFontSize", chainNameFontSize);
    writeReal(document, preferences, "loopMessageFontSize", loopMessageFontSize);
    writeReal(document, preferences, "chainInfoFontSize", chainInfoFontSize);
    writeReal(document, preferences, "chainPositionFontSize", chainPositionFontSize);
    writeReal(document, preferences, "loopNameFontSize", loopNameFontSize);
    writeReal(document, preferences, "markerNameFontSize", markerNameFontSize);
    writeReal(document, preferences, "songFilenameFontSize", songFilenameFontSize);
    // Written as 1 or 0 although they are read with realFlag, which accepts both this form and a
    // real number.
    writeFlag(document, preferences, "treeWidgetItemFontSizeChangeEnabled", treeWidgetItemFontSizeChangeEnabled);
    writeFlag(document, preferences, "chainNameFontSizeChangeEnabled", chainNameFontSizeChangeEnabled);
    writeFlag(document, preferences, "loopMessageFontSizeChangeEnabled", loopMessageFontSizeChangeEnabled);
    writeFlag(document, preferences, "chainInfoFontSizeChangeEnabled", chainInfoFontSizeChangeEnabled);
    writeFlag(document, preferences, "chainPositionFontSizeChangeEnabled", chainPositionFontSizeChangeEnabled);
    writeFlag(document, preferences, "loopNameFontSizeChangeEnabled", loopNameFontSizeChangeEnabled);
    writeFlag(document, preferences, "markerNameFontSizeChangeEnabled", markerNameFontSizeChangeEnabled);
    writeFlag(document, preferences, "songFileNameFontSizeChangeEnabled", songFileNameFontSizeChangeEnabled);
}

// --- The host-name file and the configuration folder ---

// The machine that saved the configuration beside path: the "hostName" of the folder's
// "MyHostName.xml"; empty for a missing, empty or damaged file.
QString WindowTarno2::readHostNameFile(const QString& path) const
{
    // The path names a file, not a folder: absolutePath drops the last part, and the host-name
    // file is looked for in what remains. A path without its file name would thus search one
    // folder too high.
    const QString folder = QFileInfo(QString::fromStdString(resolvePath(path.toStdString()))).absolutePath();
    XmlDocument document;
    std::vector<char> buffer;
    if (readXmlFile(QDir(folder).filePath(QStringLiteral("MyHostName.xml")).toStdString(), buffer, document,
                    configurationFileBytes)
        != XmlFileState::Parsed)
        return QString();
    // Stays empty when the file parses but has no root, so the caller sees the same result as for
    // a missing file.
    QString hostName;
    if (const XmlNode* root = document.first_node())
        readXmlText(root, "hostName", hostName);
    return hostName;
}

bool WindowTarno2::writeHostNameFile(const QString& path) const
{
    // Everything up to and including the last slash is kept: "/a/b/MyConf.xml" gives
    // "/a/b/MyHostName.xml". Without a slash the name stands alone and the file goes to the
    // current directory. Only the forward slash is looked for, which is the separator Qt uses in
    // its paths on every platform.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString file = (slash < 0 ? QString() : path.left(slash + 1)) + QStringLiteral("MyHostName.xml");
    XmlDocument document;
    XmlNode* root = appendCadenzioRoot(document, "ConfigurationFile");
    // The name is that of the machine running now, so each save replaces the previous one and
    // readHostNameFile reports the last machine that saved here.
    setXmlAttribute(document, root, "hostName", QSysInfo::machineHostName());
    if (writeXmlFile(file, document))
        return true;
    qDebug("Error saving host name file %s", qUtf8Printable(file));
    return false;
}

// Each writer reports its own failure; the next file is written in any case.
void WindowTarno2::saveAllConfFiles()
{
    // One check for all the files: a missing folder gives a single message here instead of one
    // failure from each writer.
    const QDir folder(confFolder);
    if (!folder.exists()) {
        logMessage(QStringLiteral("The configuration folder %1 does not exist: no configuration file is saved")
                       .arg(confFolder),
                   true);
        return;
    }
    pluginCatalogue.writePluginList(folder.filePath(QStringLiteral("MyPluginList.xml")));
    pluginCatalogue.writePathList(folder.filePath(QStringLiteral("MyPathList.xml")));
    // A driver the program took for want of the user's choice is recorded as none chosen.
    writeAudioPortFile(asioDeviceManager, folder.filePath(QStringLiteral("MyAsioList.xml")),
                       audioDriverChosenAtStart ? QString() : asioDeviceManager.currentDriverName);
    // Also writes the host-name file, through saveConf. The path built here is a full one when
    // confFolder is absolute, and saveConf then uses it unchanged.
    saveConf(folder.filePath(QStringLiteral("MyConf.xml")));
    colorPalette.write(folder.filePath(QStringLiteral("MyColorPalette.xml")));
    // Has to run before the MIDI list is written, so that the file holds the refreshed links.
    refreshMidiDeviceLinks();
    writeMidiDeviceList(folder.filePath(QStringLiteral("MyMidiList.xml")));
}

// An unknown name or an unchanged value ends the method early, which spares rewriting every
// configuration file for nothing. Only the first record found under the name is compared.
void WindowTarno2::setPluginSidechainState(const QString& name, int32_t value)
{
    const PluginRecord* first = pluginCatalogue.findByName(name, 0);
    if (!first || first->Sidechain == value)
        return;
    // The change is made by name, not through the record found above, which serves only for the
    // comparison.
    pluginCatalogue.setSidechain(name, value);
    // Saves the whole set at once, not only the plug-in list, so the other settings changed so far
    // in this run reach the disk too.
    saveAllConfFiles();
}

QString WindowTarno2::defaultChainColor() const
{
    // The colour's name has the form "#rrggbb" and the first character is cut off, so callers get
    // "ff8000" for "#ff8000". Code that needs a colour name again must put the "#" back.
    return colorPalette.color(QStringLiteral("Default Chain Color")).name().mid(1);
}
