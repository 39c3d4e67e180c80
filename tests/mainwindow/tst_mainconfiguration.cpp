/*
 * Checks how the main window's configuration file MyConf.xml is read and saved, including
 * defaults, damaged files and content the program does not know. A table describes one setting per
 * row, with a getter, a setter and the expected texts, and three data-driven tests walk it for the
 * default, the saved form and the value read back. The other tests write a small XML text, call
 * readConf() and compare fields, widgets and log lines. A new window on a shared temporary folder
 * serves each test row, and since its destructor can save there too, cleanup order matters.
 */
#include "app/myvolumeslider.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"

#include "datafolder.h"
#include "logdrain.h"
#include "testfiles.h"
#include "testmain.h"

#include "looperview/myqopenglwidget.h"
#include "mainwindow/customtabwidget.h"
#include "model/enginelocks.h"
#include "widgets/dialogchoosecolor.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QMutexLocker>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Window = WindowTarno2;

// One setting of the file: where it is stored, how the test reads and sets it, its
// default, the text a set value is written as and what reading that text gives.
struct ConfSetting {
    // Serves three purposes: the name searched for in the saved text, the name written into the
    // test file and the name of the test row.
    const char* attribute;
    // Decides which side of "<Preferences" the attribute must be on. A setting saved on the wrong
    // side counts as missing.
    bool inPreferences;
    // Returns text whatever the type of the setting, so that one comparison serves all rows. A
    // getter may join two flags, for example "11" for a visible tab and its checked menu action.
    std::function<QString(Window&)> get;
    std::function<void(Window&)> set; // to the sample value
    // Null and empty differ here: the default of firstVersion is "", which is not null and is
    // therefore compared, while QString() skips the comparison.
    QString defaultValue;             // null: the form decides
    QString written;                  // the sample value as saved
    // Differs from the written text where reading changes the value: nbOfExecutions is saved as 9
    // and read as 10, because a read counts one more execution.
    QString readBack;                 // what reading "written" gives
    // "toggled": the flag opposite to the window's own; "both": that flag twice, for a
    // widget and its menu action; "splitter:<name>": the sizes of that splitter.
};

// Gives flags the form they have in the file, so the same text serves for comparing a field and
// for comparing a saved attribute.
QString flagText(bool value)
{
    return value ? "1" : "0";
}

// Always gives six decimals, as the saved file does: 2.5 becomes "2.500000". A shorter format here
// would make the rows for real numbers fail when they are compared with the saved text.
QString realText(double value)
{
    return QString::asprintf("%f", value);
}

// Needs a bool member of the window with exactly the attribute's name, since the name is both
// turned into text and used as the member. The sample is the opposite of the default, so a save or
// a read that does nothing cannot pass.
#define FLAG(where, name, def)                                                                                         \
    ConfSetting                                                                                                        \
    {                                                                                                                  \
#name, where, [](Window & w) { return flagText(w.name); }, [](Window & w) { w.name = !(def); }, flagText(def), \
                                                                                                     flagText(!(def)), \
                                                                                                     flagText(!(def))  \
    }
// The sample has to differ from the default, otherwise the row would pass even when the attribute
// is ignored. Default, sample and saved text all go through QString::number().
#define INT(where, name, def, sample)                                                                                  \
    ConfSetting                                                                                                        \
    {                                                                                                                  \
#name, where,                                                                                                  \
            [](Window & w) { return QString::number(w.name); }, [](Window                                              \
                                                                   & w) { w.name = sample; }, QString::number(def),    \
                                                                                           QString::number(sample),    \
                                                                                           QString::number(sample)     \
    }
// Choose samples that a float holds exactly, such as 0.25 or 10.5. The same value then gives the
// same six decimals from the sample and from the member.
#define REAL(where, name, def, sample)                                                                                 \
    ConfSetting                                                                                                        \
    {                                                                                                                  \
#name, where, [](Window & w) { return realText(w.name); }, [](Window & w) { w.name = sample; }, realText(def), \
                                                                                                     realText(sample), \
                                                                                                     realText(sample)  \
    }
// The sample is put into the XML as it stands by the read test, so it must not hold characters
// that XML needs escaped, such as a quote or an ampersand.
#define TEXT(where, name, def, sample)                                                                                 \
    ConfSetting                                                                                                        \
    {                                                                                                                  \
#name, where, [](Window & w) { return w.name; }, [](Window & w) { w.name = sample; }, def, sample, sample      \
    }

// These two names stand for the inPreferences value in the table: root for attributes of the
// Cadenzio element, preferences for those of its Preferences element.
constexpr bool root = false;
constexpr bool preferences = true;

// The table is built once, at the first call, and stays unchanged. A row number handed out by
// everySetting_data() therefore still means the same setting when the test function looks it up.
const std::vector<ConfSetting>& confSettings()
{
    static const std::vector<ConfSetting> settings{
        TEXT(root, firstVersion, "", "3.1.0"),
        FLAG(root, checkForNewerVersionAtStartup, true),
        FLAG(root, showTutorialAtStartup, true),
        FLAG(root, clearAllLoopsAtStartRecordBar1, true),
        FLAG(root, autoSaveSnapshotAtEndOfSong, false),
        FLAG(root, midiNoteTransparency, true),
        FLAG(root, clearJamLoopsWhenStartAtOrBefore, true),
        FLAG(root, activateGotoMarkersAtStartRecordBar1, true),
        FLAG(root, includeResumeInJameModeCycle, false),
        FLAG(root, showLoopNameInsideLoop, true),
        FLAG(root, forceTrackColorForLinkedLoopToOtherTrack, true),
        INT(root, loopNameBackground, 1, 2),
        FLAG(root, useRecycleBin, false),
        FLAG(root, showResetASIOInUI, false),
        FLAG(root, disableScreenSaver, true),
        REAL(root, volumeSliderMaxScale, 2.0f, 4.0f),
        INT(root, maxNbOfTracks, 0, 12),
        INT(root, maxNbOfLoops, 0, 44),
        INT(root, nbOfScripts, 0, 3),
        INT(root, nbOfInterfaces, 0, 2),
        {"nbOfExecutions", root, [](Window& w) { return QString::number(w.nbOfExecutions); },
         [](Window& w) { w.nbOfExecutions = 9; }, "0", "9", "10"},
        INT(root, nbOfInterfaceExecutions, 0, 3),
        FLAG(root, persistentChainsActiveWhenLoadingSong, false),
        FLAG(root, persistentChainsActiveWhenSongIsEmpty, false),
        FLAG(root, persistentInputBussesAlwaysActive, false),
        FLAG(root, persistentOutputBussesAlwaysActive, false),
        FLAG(root, songChainsActive, true),
        FLAG(root, persistentChainsActive, false),
        {"persistentChainsEditorVisible", root,
         [](Window& w) {
             // The tab's flag comes first because the tests take the window's own state from the
             // first character. The setter changes only the tab, while a read must bring the menu
             // action along too, hence "both" as the expected result.
             return flagText(w.ui->tabWidgetMain->isTabVisible(2))
                    + flagText(w.ui->actionPersistentl_chain_editor->isChecked());
         },
         [](Window& w) { w.ui->tabWidgetMain->setTabVisible(2, !w.ui->tabWidgetMain->isTabVisible(2)); }, QString(),
         "toggled", "both"},
        FLAG(root, showOscMessages, false),
        TEXT(root, chordsViewerImagesDir, ".", QString::fromUtf8("/srv/photos é")),
        TEXT(root, chordsViewerImagesSuffix, "jpg", "png"),
        REAL(root, metronomeAllSongsVolumeBeforeMute, 1.0f, 0.5f),
        {"maximizedState", root, [](Window& w) { return flagText(w.maximizedState); },
         [](Window& w) { w.setWindowState(Qt::WindowMaximized); }, "0", "1", "1"},
        FLAG(root, trackSharingIsEnabled, false),
        FLAG(root, consoleCommandIsEnabled, false),
        INT(root, interfaceBrowserTabIndex, 0, 2),
        INT(root, scrollOption, 0, 3),
        INT(root, shiftScrollOption, 1, 0),
        INT(root, ctrlScrollOption, 2, 1),
        INT(root, altScrollOption, 3, 2),
        {"lastModifiedFirst", root, [](Window& w) { return flagText(w.ui->checkBoxLastModifiedFirst->isChecked()); },
         [](Window& w) { w.ui->checkBoxLastModifiedFirst->toggle(); }, QString(), "toggled", "toggled"},

        {"wantedRefreshRate", preferences, [](Window& w) { return realText(w.songInfo.refreshRate); },
         [](Window& w) { w.songInfo.refreshRate = 29.6; }, realText(60.0), "30", realText(30.0)},
        INT(preferences, gfxSubSampling, 64, 16),
        REAL(preferences, maxAmpValueDisplay, 0.0f, -6.0f),
        REAL(preferences, autoSavePeriod, 5.0f, 2.5f),
        INT(preferences, audioInputDisplay, 1, 3),
        {"consoleVisibility", preferences,
         [](Window& w) {
             // isHidden() looks at the widget's own state. isVisible() would also be false while a
             // parent is not shown, which would make the second flag depend on the window being on
             // screen.
             return flagText(w.ui->actionConsole->isChecked()) + flagText(!w.ui->consoleAera->isHidden());
         },
         [](Window& w) { w.ui->actionConsole->toggle(); }, QString(), "toggled", "both"},
        {"scriptButtonBarVisibility", preferences,
         [](Window& w) {
             // Joins the menu action and the frame it controls, as for the console: after a read
             // both characters must have changed, for example from "11" to "00".
             return flagText(w.ui->actionScript_buttons->isChecked())
                    + flagText(!w.ui->verticalFrameForScript->isHidden());
         },
         [](Window& w) { w.ui->actionScript_buttons->toggle(); }, QString(), "toggled", "both"},
        FLAG(preferences, dialogButtonWindowVisibility, false),
        INT(preferences, nbOfTrackInBank, 8, 4),
        INT(preferences, maxNbOfTrackBanks, 3, 5),
        INT(preferences, preferencesWindowWidth, -1, 800),
        INT(preferences, preferencesWindowHeight, -1, 600),
        {"snappingResolution", preferences, [](Window& w) { return QString::number(w.looperView->snappingResolution); },
         [](Window& w) { w.looperView->setSnappingResolution(5); }, "0", "5", "5"},
        {"treeBrowserVSplitterSizes", preferences, [](Window& w) { return w.treeBrowserVSplitterSizes; },
         [](Window&) {}, "", "splitter:treeBrowserVSplitter", "10, 20"},
        {"mainVerticalSplitterSizes", preferences, [](Window& w) { return w.mainVerticalSplitterSizes; },
         [](Window&) {}, "", "splitter:mainVerticalSplitter", "30, 40"},
        {"horizontalSplitterSizes", preferences, [](Window& w) { return w.horizontalSplitterSizes; }, [](Window&) {},
         "", "splitter:horizontalSplitter", "50, 60, 70"},
        {"structureAndTabViewsSplitterSizes", preferences,
         [](Window& w) { return w.structureAndTabViewsSplitterSizes; }, [](Window&) {}, "",
         "splitter:structureAndTabViewsSplitter", "80, 90"},
        REAL(preferences, treeWidgetItemFontSize, 8.0f, 11.0f),
        REAL(preferences, chainNameFontSize, 10.0f, 12.0f),
        REAL(preferences, loopMessageFontSize, 18.0f, 16.0f),
        REAL(preferences, chainInfoFontSize, 9.0f, 10.5f),
        REAL(preferences, chainPositionFontSize, 9.0f, 7.0f),
        REAL(preferences, loopNameFontSize, 12.0f, 13.0f),
        REAL(preferences, markerNameFontSize, 9.0f, 8.0f),
        REAL(preferences, songFilenameFontSize, 12.0f, 14.0f),
        FLAG(preferences, treeWidgetItemFontSizeChangeEnabled, true),
        FLAG(preferences, chainNameFontSizeChangeEnabled, true),
        FLAG(preferences, loopMessageFontSizeChangeEnabled, true),
        FLAG(preferences, chainInfoFontSizeChangeEnabled, true),
        FLAG(preferences, chainPositionFontSizeChangeEnabled, true),
        FLAG(preferences, loopNameFontSizeChangeEnabled, true),
        FLAG(preferences, markerNameFontSizeChangeEnabled, true),
        FLAG(preferences, songFileNameFontSizeChangeEnabled, true),
        INT(preferences, markerRegionBehavior, 1, 2),
        REAL(preferences, metronomeAllSongsVolume, 1.0f, 0.25f),
        INT(preferences, defaultZoomPixelsPerBar, 450, 300),
        INT(preferences, maxZoomPixelsPerBar, 1000, 2000),
        INT(preferences, lyricsZoomPixelsPerBar, 450, 500),
        {"audioIOShownInAlphabeticOrder", preferences,
         [](Window& w) { return flagText(w.asioDeviceManager.audioIOShownInAlphabeticOrder); },
         [](Window& w) { w.asioDeviceManager.audioIOShownInAlphabeticOrder = false; }, "1", "0", "0"},
        {"customColor0", preferences, [](Window&) { return DialogChooseColor::customColors[0]; },
         [](Window&) { DialogChooseColor::customColors[0] = "#102030"; }, "#232323", "#102030", "#102030"},
        {"customColor5", preferences, [](Window&) { return DialogChooseColor::customColors[5]; },
         [](Window&) { DialogChooseColor::customColors[5] = "#a0b0c0"; }, "#232323", "#a0b0c0", "#a0b0c0"},
    };
    return settings;
}

#undef FLAG
#undef INT
#undef REAL
#undef TEXT

// The value of attribute in the saved text, or a null text when it is not there.
QString savedAttribute(const QByteArray& saved, const char* attribute)
{
    // The leading space keeps a longer name with the same ending from matching, and the =" at the
    // end keeps out longer names with the same start: persistentChainsActive must not find
    // persistentChainsActiveWhenLoadingSong.
    const QByteArray key = QByteArray(" ") + attribute + "=\"";
    const qsizetype start = saved.indexOf(key);
    // A null text tells a missing attribute apart from one that is present with another value. The
    // caller tests it with isNull() before comparing.
    if (start < 0)
        return QString();
    // The value runs from behind the opening quote to the next quote. For nbOfExecutions="9" the
    // key has 17 characters with its space, and one character is left to return. XML entities are
    // not decoded.
    const qsizetype from = start + key.size();
    return QString::fromUtf8(saved.mid(from, saved.indexOf('"', from) - from));
}

} // namespace

// Qt Test calls init() before and cleanup() after each data row, so rows do not share a window.
// The folder, however, lives as long as the test object, and so do the static values that a read
// changes.
class TestMainConfiguration : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: the window's destructor may
    // still write its configuration into this folder.
    QTemporaryDir folder;
    // Held by pointer so that a test can destroy the window early and then look at what its
    // destructor did to the file.
    std::unique_ptr<WindowTarno2> window;

    // The same path the window uses when it saves from its destructor, so a file written here by a
    // test is also the one at stake on exit.
    QString conf() const { return folder.filePath("MyConf.xml"); }

private Q_SLOTS:
    // The window gets the temporary folder as its configuration folder, which keeps its own saving
    // away from a real configuration. The engine is started before any file is read, and the tests
    // that make a second window keep to the same order.
    void init()
    {
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        window->startEngine();
    }
    void cleanup()
    {
        // The window goes first because its destructor can write the file again. Removing the file
        // before that would leave it behind for the next row, where aMissingFile and first-save
        // tests expect none.
        window.reset();
        QFile::remove(conf());
        // The largest gain and the colour slots are static and outlive the window. Without
        // restoring them, a read of volumeSliderMaxScale or customColor3 would carry over into
        // later tests that expect the defaults.
        MyVolumeSlider::setMaxGain(2.0f);
        DialogChooseColor::customColors.fill("#232323");
    }

    // Reads a complete stored file rather than a text made here, and looks beyond the fields at
    // what the values must change elsewhere, such as the slider's limit and the console's check
    // box.
    void readsTheSettingsOfAStart()
    {
        QVERIFY(window->readConf(CADENZIO_TEST_DATA "/startup/MyConf.xml"));
        QCOMPARE(window->confFileVersion, QString("3.9.0"));
        QCOMPARE(window->firstVersion, QString("3.9.0"));
        QVERIFY(!window->checkForNewerVersionAtStartup);
        QVERIFY(window->showTutorialAtStartup);
        QCOMPARE(window->volumeSliderMaxScale, 4.0f);
        // The setting must also reach the limit shared by the volume sliders, not only the
        // window's field.
        QCOMPARE(MyVolumeSlider::maxGain(), 4.0f);
        QCOMPARE(window->maxNbOfTracks, 12);
        QCOMPARE(window->nbOfExecutions, 5);
        QCOMPARE(window->nbOfInterfaceExecutions, 2);
        QVERIFY(window->consoleCommandIsEnabled);
        // The search goes by type alone, so a second check box in the console could change which
        // one is tested.
        QVERIFY(!window->errorConsole.findChild<QCheckBox*>()->isHidden());
        QCOMPARE(window->treeWidgetItemFontSize, 11.0f);
    }

    void theCommandInputIsHiddenByDefault()
    {
        // A root element with nothing but a version is a valid file. The settings keep their
        // defaults, but the read still counts as an execution, so 0 becomes 1.
        writeFile(conf(), "<Cadenzio version=\"3.10.2\"/>");
        QVERIFY(window->readConf(conf()));
        QVERIFY(window->errorConsole.findChild<QCheckBox*>()->isHidden());
        QCOMPARE(window->nbOfExecutions, 1);
    }

    // Changes many settings at once and takes them through the file into a second window. This
    // finds settings that disturb one another, which the row-by-row tests cannot see.
    void whatIsSavedIsReadBack()
    {
        window->firstVersion = "3.1.0";
        window->checkForNewerVersionAtStartup = false;
        window->showTutorialAtStartup = false;
        window->volumeSliderMaxScale = 2.5f;
        window->maxNbOfLoops = 44;
        window->nbOfScripts = 3;
        window->nbOfInterfaces = 2;
        window->nbOfExecutions = 9;
        window->consoleCommandIsEnabled = true;
        window->treeWidgetItemFontSize = 13.5f;
        window->useRecycleBin = false;
        window->showResetASIOInUI = true;
        window->asioDeviceManager.audioIOShownInAlphabeticOrder = false;
        QVERIFY(window->saveConf(conf()));
        const QByteArray saved = fileContent(conf());
        QVERIFY(saved.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(saved.contains("type=\"ConfigurationFile\""));
        QVERIFY(saved.contains("volumeSliderMaxScale=\"2.500000\""));

        // A second window with its own defaults does the reading. Reading back into the first one
        // would prove nothing, since its fields already hold the values.
        WindowTarno2 next(qApp, folder.path() + "/");
        next.startEngine();
        QVERIFY(next.readConf(conf()));
        QCOMPARE(next.firstVersion, QString("3.1.0"));
        QVERIFY(!next.checkForNewerVersionAtStartup);
        QVERIFY(!next.showTutorialAtStartup);
        QCOMPARE(next.volumeSliderMaxScale, 2.5f);
        QCOMPARE(next.maxNbOfLoops, 44);
        QCOMPARE(next.nbOfScripts, 3);
        QCOMPARE(next.nbOfInterfaces, 2);
        // 9 was saved, and reading adds the execution now running.
        QCOMPARE(next.nbOfExecutions, 10);
        QVERIFY(next.consoleCommandIsEnabled);
        QCOMPARE(next.treeWidgetItemFontSize, 13.5f);
        QVERIFY(!next.useRecycleBin);
        QVERIFY(next.showResetASIOInUI);
        QVERIFY(!next.asioDeviceManager.audioIOShownInAlphabeticOrder);
        // The reset button has to follow the setting that was read, so the widget is checked as
        // well as the field.
        QVERIFY(!next.ui->pushButtonResetAsioDriver->isHidden());
        // The first window never read a file, so the version found here is the one that saving
        // wrote: that of the running build.
        QCOMPARE(next.confFileVersion, QString(CADENZIO_VERSION_TEXT));
    }

    // A missing file is not a damaged one: readConf() returns false and one plain log line is
    // given, without the "ERROR: " prefix. The execution count stays 0 because nothing was read.
    void aMissingFileKeepsTheDefaults()
    {
        QVERIFY(!window->readConf(folder.filePath("none.xml")));
        QCOMPARE(window->nbOfExecutions, 0);
        QVERIFY(window->checkForNewerVersionAtStartup);
        QCOMPARE(drainLogLines(window.get()), QStringList{"No configuration in " + folder.filePath("none.xml")
                                                          + ": every setting keeps its default."});
    }

    // The expected execution count is always one above the number accepted from the file. Rows
    // that set no count, or an unusable one, start from the default 0 and end at 1.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<int>("executions");
        QTest::addColumn<bool>("tutorial");
        QTest::addColumn<bool>("logged");
        // Leading blanks and trailing letters are tolerated without a log line: " 12abc" is read
        // as 12, and the count becomes 13.
        QTest::newRow("leading number") << QByteArray("nbOfExecutions=\" 12abc\"") << 13 << true << false;
        QTest::newRow("any non-zero flag") << QByteArray("showTutorialAtStartup=\"2\"") << 1 << true << false;
        QTest::newRow("zero flag") << QByteArray("showTutorialAtStartup=\"0\"") << 1 << false << false;
        // The second attribute shows that one bad number does not stop the reading: the tutorial
        // flag is still taken as 0.
        QTest::newRow("no number") << QByteArray("nbOfExecutions=\"many\" showTutorialAtStartup=\"0\"") << 1 << false
                                   << true;
        // 99999999999 does not fit an int, whose largest value is 2147483647. It is treated like a
        // text without a number: the default stays and the attribute is logged.
        QTest::newRow("too large") << QByteArray("nbOfExecutions=\"99999999999\"") << 1 << true << true;
    }
    void numbers()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(int, executions);
        QFETCH(bool, tutorial);
        QFETCH(bool, logged);
        writeFile(conf(), "<Cadenzio version=\"3.10.2\" " + attributes + "/>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->nbOfExecutions, executions);
        QCOMPARE(window->showTutorialAtStartup, tutorial);
        const QStringList lines = drainLogLines(window.get());
        // The number of lines is checked in both cases, so a log line for a tolerated value fails
        // the test as well.
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY(lines.first().startsWith("ERROR: " + conf() + ": attribute nbOfExecutions=\""));
    }

    // rootRead separates two kinds of damage: a file that is not well-formed XML, where readConf()
    // returns false, and a readable one with a bad value, where it returns true.
    void aDamagedFileIsLoggedAndKept_data()
    {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<bool>("rootRead");
        QTest::addColumn<QString>("logged");
        QTest::newRow("cut short") << QByteArray("<Cadenzio nbOfExecutions=\"3\"") << false
                                   << "ERROR: Cannot read XML file ";
        // The length is given because the bytes contain zeros. Without it the array would end at
        // the first zero, after 8 of the 18 bytes.
        QTest::newRow("binary garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) << false
                                        << "ERROR: Cannot read XML file ";
        // This root element is well formed, so the read succeeds and maxNbOfLoops merely keeps its
        // default of 0. The file still counts as damaged.
        QTest::newRow("a bad number") << QByteArray("<Cadenzio nbOfExecutions=\"3\" maxNbOfLoops=\"x\"/>") << true
                                      << "ERROR: " + conf() + ": attribute maxNbOfLoops=";
    }
    // The program goes on with the defaults, and exit leaves the file for the user to mend.
    void aDamagedFileIsLoggedAndKept()
    {
        QFETCH(QByteArray, damaged);
        QFETCH(bool, rootRead);
        QFETCH(QString, logged);
        writeFile(conf(), damaged);
        QCOMPARE(window->readConf(conf()), rootRead);
        // Separate from the return value: the flag must be set even when the root element could be
        // read, since a save would replace the bad value the user may want to mend.
        QVERIFY(window->confFileDamaged);
        QCOMPARE(window->maxNbOfLoops, 0);
        const QStringList lines = drainLogLines(window.get());
        QVERIFY(!lines.isEmpty());
        // Only the first line is compared, as the reader may log more after it.
        QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
        // The window is destroyed here and not in cleanup(), because its destructor is what could
        // overwrite the file. The comparison after it then covers the exit as well.
        window.reset();
        QCOMPARE(fileContent(conf()), damaged);
    }

    // Hands over the row number instead of the setting, which would need a registered meta type to
    // be a test column. The read and save tests reuse the same rows.
    void everySetting_data()
    {
        QTest::addColumn<int>("row");
        for (size_t row = 0; row < confSettings().size(); ++row)
            QTest::newRow(confSettings()[row].attribute) << int(row);
    }

    // A fresh window holds the default.
    void everySetting()
    {
        QFETCH(int, row);
        const ConfSetting& setting = confSettings()[size_t(row)];
        // Settings whose start value comes from the form have a null default and are passed over
        // here.
        if (!setting.defaultValue.isNull())
            QCOMPARE(setting.get(*window), setting.defaultValue);
    }

    void everySettingIsSaved_data() { everySetting_data(); }
    // The sample value is written where it belongs, in its form.
    void everySettingIsSaved()
    {
        QFETCH(int, row);
        const ConfSetting& setting = confSettings()[size_t(row)];
        // Taken before the setter runs, because "toggled" rows have no fixed sample: the expected
        // text is the opposite of this state.
        const QString before = setting.get(*window);
        setting.set(*window);
        QVERIFY(window->saveConf(conf()));
        const QByteArray saved = fileContent(conf());
        // The position must be above 0, as the root element comes first. It is also the cut
        // between the two parts searched below.
        const qsizetype preferencesAt = saved.indexOf("<Preferences");
        QVERIFY(preferencesAt > 0);
        // Searching only one part makes the place count too. A preference written as a root
        // attribute would be found in the whole text, but not in the part from "<Preferences" on.
        const QByteArray part = setting.inPreferences ? saved.mid(preferencesAt) : saved.left(preferencesAt);
        const QString written = savedAttribute(part, setting.attribute);
        QVERIFY2(!written.isNull(), setting.attribute);
        // For a getter with two flags only the first counts, so "11" expects "0". Splitter sizes
        // depend on the layout and are therefore taken from the living splitter; mid(9) skips the
        // nine characters of "splitter:" and leaves its object name.
        if (setting.written == "toggled")
            QCOMPARE(written, flagText(!before.startsWith('1')));
        else if (setting.written.startsWith("splitter:"))
            QCOMPARE(written,
                     WindowTarno2::splitterSizesToString(window->findChild<QSplitter*>(setting.written.mid(9))));
        else
            QCOMPARE(written, setting.written);
    }

    void everySettingIsRead_data() { everySetting_data(); }
    // Reading the written text gives the sample value, and nothing is logged.
    void everySettingIsRead()
    {
        QFETCH(int, row);
        const ConfSetting& setting = confSettings()[size_t(row)];
        // Needed before the file is read, since "toggled" and "both" are worked out from the state
        // the window had at first.
        const QString before = setting.get(*window);
        QString written = setting.written;
        // The markers are turned into real texts. A toggled flag is written as the opposite of the
        // current one, so that the read has something to change, and a splitter row writes its
        // fixed sizes, such as "10, 20".
        if (written == "toggled")
            written = flagText(!before.startsWith('1'));
        else if (written.startsWith("splitter:"))
            written = setting.readBack;
        const QByteArray attribute = QByteArray(setting.attribute) + "=\"" + written.toUtf8() + "\"";
        // Without a chain name size every size follows the tree items': keep it present.
        const QByteArray fontSizes =
            qstrcmp(setting.attribute, "chainNameFontSize") ? " chainNameFontSize=\"10.0\"" : "";
        // The current version is given because wantedRefreshRate is ignored in files without one
        // or from before 3.9.1; its row would then still read 60.
        const QByteArray version = "version=\"" CADENZIO_VERSION_TEXT "\"";
        // The extra chain name size is left out of the row that tests that very attribute, since
        // an attribute given twice is not well-formed XML. Root settings need no Preferences
        // element at all.
        writeFile(conf(), setting.inPreferences
                              ? "<Cadenzio " + version + "><Preferences " + attribute + fontSizes + "/></Cadenzio>"
                              : "<Cadenzio " + version + " " + attribute + "/>");
        QVERIFY(window->readConf(conf()));
        // Follows the same markers as the written text. With "both", a window that started with
        // "11" must give "00": the widget and its action have to change together.
        QString expected = setting.readBack;
        if (expected == "toggled")
            expected = flagText(!before.startsWith('1'));
        else if (expected == "both") // the widget and its menu action follow the flag
            expected = QString(2, before.startsWith('1') ? '0' : '1');
        QCOMPARE(setting.get(*window), expected);
        // An empty log shows that the texts this program writes are accepted by its own reader
        // without complaint.
        QCOMPARE(drainLogLines(window.get()), QStringList());
    }

    // The wanted rate counts only from 3.9.1 on. A beta such as 3.9.1b2 ranks before 3.9.1, and a
    // file without a version is treated as old; in both cases 60 stays.
    void refreshRateByVersion_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("wanted");
        QTest::addColumn<double>("rate");
        QTest::newRow("3.9.0") << QByteArray("version=\"3.9.0\"") << QByteArray("30") << 60.0;
        QTest::newRow("a beta of 3.9.1") << QByteArray("version=\"3.9.1b2\"") << QByteArray("30") << 60.0;
        QTest::newRow("no version") << QByteArray() << QByteArray("30") << 60.0;
        QTest::newRow("3.9.1") << QByteArray("version=\"3.9.1\"") << QByteArray("30") << 30.0;
        QTest::newRow("rate 0 changes nothing") << QByteArray("version=\"3.9.1\"") << QByteArray("0") << 60.0;
        // 60 / 25 gives 2.4, which is no whole divisor. The expected rate is 60 / 3 = 20, not 60 /
        // 2 = 30.
        QTest::newRow("a rate the screen cannot divide to")
            << QByteArray("version=\"3.9.1\"") << QByteArray("25") << 20.0;
    }
    void refreshRateByVersion()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, wanted);
        QFETCH(double, rate);
        // With an empty version the tag is "<Cadenzio >", which is still well-formed XML.
        writeFile(conf(), "<Cadenzio " + version + "><Preferences wantedRefreshRate=\"" + wanted + "\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->songInfo.refreshRate, rate);
    }

    // A value of 0 is refused without failing the read. The window and the looper view each hold
    // this value, so both must still have the default 64.
    void theSubSamplingNeedsAPositiveValue()
    {
        writeFile(conf(), "<Cadenzio><Preferences gfxSubSampling=\"0\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->gfxSubSampling, 64);
        QCOMPARE(window->looperView->gfxSubSampling, 64);
    }

    // Files from before the sizes were separate give every size from the tree items'.
    void fontSizesFollowTheTreeItemsWithoutAChainNameSize()
    {
        // The file does give sizes for the chain position and the loop name, 7 and 30, but they
        // are ignored because chainNameFontSize is missing: the results are 9 and 18, worked out
        // from the tree items' 16.
        writeFile(conf(), "<Cadenzio><Preferences treeWidgetItemFontSize=\"16\" chainPositionFontSize=\"7\" "
                          "loopNameFontSize=\"30\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->treeWidgetItemFontSize, 16.0f);
        QCOMPARE(window->chainNameFontSize, 20.0f);
        QCOMPARE(window->loopMessageFontSize, 20.0f);
        QCOMPARE(window->chainInfoFontSize, 36.0f);
        QCOMPARE(window->loopNameFontSize, 18.0f);
        QCOMPARE(window->markerNameFontSize, 18.0f);
        QCOMPARE(window->chainPositionFontSize, 9.0f);
    }

    // Width and height are accepted only together and only when both are above 100. The limit
    // itself is excluded, so 100 on either side leaves the window as it was.
    void theWindowIsResizedOnlyAboveAHundred_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<bool>("resized");
        QTest::newRow("both above") << QByteArray("windowWidth=\"701\" windowHeight=\"501\"") << true;
        QTest::newRow("height missing") << QByteArray("windowWidth=\"1200\"") << false;
        QTest::newRow("width 100") << QByteArray("windowWidth=\"100\" windowHeight=\"501\"") << false;
        QTest::newRow("height 100") << QByteArray("windowWidth=\"701\" windowHeight=\"100\"") << false;
    }
    void theWindowIsResizedOnlyAboveAHundred()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(bool, resized);
        // A known size is set first, so that an unchanged window can be recognised afterwards.
        window->resize(640, 480);
        writeFile(conf(), "<Cadenzio><Preferences " + attributes + "/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->size(), resized ? QSize(701, 501) : QSize(640, 480));
    }

    // The rule goes by length, not by whether the text is a colour: "maroon" has six characters
    // and is stored, while "blue" and "#abcd" are too short and leave the slot at its default.
    void colourSlotsNeedMoreThanFiveCharacters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("slot");
        QTest::newRow("a colour") << "#0a0b0c"
                                  << "#0a0b0c";
        QTest::newRow("six characters") << "maroon"
                                        << "maroon";
        QTest::newRow("five characters") << "#abcd"
                                         << "#232323";
        QTest::newRow("a short name") << "blue"
                                      << "#232323";
    }
    void colourSlotsNeedMoreThanFiveCharacters()
    {
        QFETCH(QString, value);
        QFETCH(QString, slot);
        // Slot 3 belongs to a static list shared by all windows, which is why cleanup() fills it
        // again.
        writeFile(conf(), "<Cadenzio><Preferences customColor3=\"" + value.toUtf8() + "\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(DialogChooseColor::customColors[3], slot);
    }

    // Only the X coordinate is given. The window is shown all the same, but the lone X is not
    // taken over and stays 0.
    void theButtonsWindowNeedsBothCoordinates()
    {
        writeFile(conf(), "<Cadenzio><Preferences dialogButtonWindowVisibility=\"1\" dialogButtonWindowX=\"400\"/>"
                          "</Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QVERIFY(window->buttonsWindow.isVisible());
        QCOMPARE(window->dialogButtonWindowX, 0);
        window->buttonsWindow.hide();
    }

    // The list keeps its order through a save and a read; an entry without a file name
    // is skipped.
    void recentProjects()
    {
        // The second of the three entries has no file name, so two remain. The relative path must
        // come back exactly as written, not as an absolute one.
        writeFile(conf(), "<Cadenzio><RecentProjects><RecentProject FileName=\"./Songs/b.xml\"/><RecentProject/>"
                          "<RecentProject FileName=\"/music/a.xml\"/></RecentProjects></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->recentProjects, (QStringList{"./Songs/b.xml", "/music/a.xml"}));
        QVERIFY(window->saveConf(conf()));
        WindowTarno2 next(qApp, folder.path() + "/");
        next.startEngine();
        QVERIFY(next.readConf(conf()));
        QCOMPARE(next.recentProjects, (QStringList{"./Songs/b.xml", "/music/a.xml"}));
    }

    // A newer version's settings survive this build's save.
    void whatThisBuildDoesNotReadIsKept()
    {
        // Mixes known and unknown content on both levels: attributes and elements at the root, and
        // the same inside Preferences, including a shortcut with the unknown number 999999.
        writeFile(conf(), "<Cadenzio version=\"9.0\" futureRootSetting=\"7\" nbOfExecutions=\"1\">"
                          "<RecentProjects/><FutureElement a=\"1\"><Child b=\"2\">text</Child></FutureElement>"
                          "<Preferences futurePreference=\"x y\" autoSavePeriod=\"3\">"
                          "<MidiAssigned Kind=\"command\" Id=\"12\"/>"
                          "<UserShortcut shortcutId=\"999999\" activeKey=\"Ctrl+Q\"/>"
                          "<FuturePreferenceElement c=\"3\"/></Preferences></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        // The MIDI assignment is understood and becomes an entry of the list. It is therefore
        // written anew on saving, with MidiSameChannel added, and not copied like the unknown
        // elements.
        QCOMPARE(window->midiAssignments.size(), size_t(1));
        QVERIFY(window->saveConf(conf()));
        const QByteArray saved = fileContent(conf());
        // Unknown parts must reappear as they were, nested text included, while known ones take
        // the program's own form: autoSavePeriod="3" becomes "3.000000".
        for (const char* kept : {"futureRootSetting=\"7\"", "<FutureElement a=\"1\">", "<Child b=\"2\">text</Child>",
                                 "futurePreference=\"x y\"", "MidiSameChannel=\"1\" Kind=\"command\" Id=\"12\"/>",
                                 "<UserShortcut shortcutId=\"999999\" activeKey=\"Ctrl+Q\"/>",
                                 "<FuturePreferenceElement c=\"3\"/>", "autoSavePeriod=\"3.000000\""})
            QVERIFY2(saved.contains(kept), kept);
        // Exactly one occurrence is allowed, so the kept attribute is not written twice.
        QCOMPARE(saved.count("futureRootSetting"), 1);
        // Unknown content has to return to its own level. In the wrong place a newer version would
        // not find it.
        const qsizetype preferencesAt = saved.indexOf("<Preferences");
        QVERIFY(saved.indexOf("<FuturePreferenceElement") > preferencesAt);
        QVERIFY(saved.indexOf("futureRootSetting") < preferencesAt);
    }

    void theExecutionCountSaturates()
    {
        // The largest int. Adding the usual one would overflow, which is undefined for signed
        // numbers, so the count stays where it is through both the read and the save.
        writeFile(conf(), "<Cadenzio nbOfExecutions=\"2147483647\"/>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->nbOfExecutions, 2147483647);
        QVERIFY(window->saveConf(conf()));
        QCOMPARE(savedAttribute(fileContent(conf()), "nbOfExecutions"), QString("2147483647"));
    }

    void theFirstSaveWritesNoExecutionYet()
    {
        // No file exists yet, so the read fails and the count stays 0. That 0 is saved, and the
        // second window is the first to count: 0 + 1 = 1.
        QVERIFY(!window->readConf(conf()));
        QVERIFY(window->saveConf(conf()));
        QCOMPARE(savedAttribute(fileContent(conf()), "nbOfExecutions"), QString("0"));
        WindowTarno2 second(qApp, folder.path() + "/");
        second.startEngine();
        QVERIFY(second.readConf(conf()));
        QCOMPARE(second.nbOfExecutions, 1);
    }

    // The MIDI input thread walks the assignments under engineMutex while the file is read
    // again and again: it always finds a whole list.
    void assignmentsAreSwappedUnderTheEngineLock()
    {
        // Three entries with the numbers 1 to 3 let the walker check both the length of the list
        // and the content of its entries.
        writeFile(conf(), "<Cadenzio><Preferences><MidiAssigned MidiLearnIndex=\"1\"/>"
                          "<MidiAssigned MidiLearnIndex=\"2\"/><MidiAssigned MidiLearnIndex=\"3\"/>"
                          "</Preferences></Cadenzio>");
        std::atomic<bool> done{false};
        // Counts wrong lengths and wrong entries alike. The walker only counts, and the comparison
        // is left to the test's own thread.
        std::atomic<int> partialLists{0};
        std::thread walker([&] {
            while (!done) {
                // The lock covers the length and the loop together, so both see the same list. It
                // is released after each round, which gives readConf() a chance to put in the next
                // list.
                QMutexLocker locker(&engineMutex);
                const size_t count = window->midiAssignments.size();
                // 0 is allowed because the walker may run before the first read has finished. Any
                // other length than 3 is a list seen half built.
                if (count != 0 && count != 3)
                    ++partialLists;
                for (const MidiAssignment& assignment : window->midiAssignments) {
                    if (assignment.eventId < 1 || assignment.eventId > 3)
                        ++partialLists;
                }
            }
        });
        // The results are not checked inside the loop: a failed check would leave the function
        // with the thread still running, and destroying a joinable std::thread ends the program.
        for (int read = 0; read < 200; ++read)
            window->readConf(conf());
        // Has to come before join(), since the walker leaves its loop only when it sees this flag.
        done = true;
        walker.join();
        QCOMPARE(partialLists.load(), 0);
        // After 200 reads there are still 3 entries, not 600: a read replaces the list and does
        // not append to it.
        QCOMPARE(window->midiAssignments.size(), size_t(3));
    }

    void theDestructorSavesIntoTheConfigurationFolder()
    {
        // An unusual value that no file supplied, so finding it proves that the file was written
        // by this window's destructor.
        window->nbOfExecutions = 42;
        const CurrentFolderElsewhere elsewhere;
        // Destroyed here because cleanup() would remove the file before it could be looked at.
        window.reset();
        QVERIFY(fileContent(conf()).contains("nbOfExecutions=\"42\""));
    }
};

// The class is declared in this source file and uses Q_OBJECT, so the generated moc code has to be
// included below for the program to link.
CADENZIO_TEST_MAIN(TestMainConfiguration)
#include "tst_mainconfiguration.moc"
