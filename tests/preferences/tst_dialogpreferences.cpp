/*
 * Tests the preferences dialog through a real main window whose files lie in a temporary folder. A
 * test sets members of the window, opens the dialog, changes widgets found by object name and
 * clicks the dialog's own buttons; it then checks the window's members, the repainted icons and
 * the XML files that were written. A fresh window is built before a test and destroyed after it,
 * while the global colour palette, the volume slider's gain and the message log outlive it and are
 * reset by hand. The dialog must be opened before a widget is looked up, because lookups go
 * through the window's dialog pointer.
 */
#include "preferences/dialogpreferences.h"

#include "app/messagelog.h"
#include "app/myvolumeslider.h"
#include "files/xmlfile.h"
#include "looperview/myqopenglwidget.h"
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "model/song.h"
#include "preferences/colorpalette.h"
#include "preferences/counter.h"

#include "formfields.h"
#include "messageboxes.h"
#include "testfiles.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// The attributes of an element of a configuration file, by name.
QMap<QString, QString> attributesOf(const QString& path, const char* element)
{
    QMap<QString, QString> attributes;
    XmlDocument document;
    std::vector<char> buffer;
    // A file that cannot be read or parsed gives an empty map, not a failure. A later value() then
    // returns an empty string, so a comparison with a non-empty expected value still fails.
    if (readXmlFile(path.toStdString(), buffer, document, 1 << 24) != XmlFileState::Parsed)
        return attributes;
    // A null element asks for the attributes of the root itself, a name for those of the root's
    // first child so called. When there is no such child, node becomes null, the loop below does
    // not run and the map stays empty.
    const XmlNode* node = document.first_node();
    if (node && element)
        node = node->first_node(element);
    for (const XmlAttribute* attribute = node ? node->first_attribute() : nullptr; attribute;
         attribute = attribute->next_attribute())
        attributes.insert(QString::fromUtf8(attribute->name(), qsizetype(attribute->name_size())),
                          xmlAttributeText(attribute));
    return attributes;
}

// The image of a button's icon as the button shows it.
QImage iconImage(const QPushButton* button)
{
    // The pixmap is asked for at the button's size and converted to one fixed format, so that two
    // images taken at different times can be compared with == and searched pixel by pixel.
    return button->icon().pixmap(button->size()).toImage().convertToFormat(QImage::Format_ARGB32);
}

// One pixel of exactly this colour is enough. Blended edge pixels do not count, and alpha is
// compared too, so the colour passed in must be opaque to match the solid part of an icon.
bool hasPixel(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == color)
                return true;
        }
    }
    return false;
}

// The column must have an item in every row: item() returns null for an empty cell, and for one
// that only holds a cell widget.
QStringList columnTexts(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column)->text());
    return texts;
}

// The font table's row of a label.
int fontRow(const QTableWidget* table, const QString& label)
{
    // Searching by label keeps the tests independent of the row order. A missing label gives -1,
    // for which item() returns null, so a renamed label has to be changed in the tests as well.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == label)
            return row;
    }
    return -1;
}

// The colour table's row of a colour name.
int colorRow(const QTableWidget* table, const QString& name)
{
    // The whole name must match. With the filter "Play Loop" the table also lists "Mute While
    // Record And Play Loop", and a search for a part of the name could pick that row.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == name)
            return row;
    }
    return -1;
}

// Accepts the next colour chooser with the colour once it shows.
void chooseNextColor(const QColor& color)
{
    // Call this before the click that opens the chooser: the click does not return until the
    // chooser is closed, so the answer has to come from a timer that fires in the chooser's own
    // event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, color] {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        // The chooser is not up yet, so the timer keeps running and looks again 10 ms later.
        if (!chooser)
            return;
        chooser->setCurrentColor(color);
        chooser->accept();
        // The timer is still emitting its signal here, so it is deleted later from the event loop
        // instead of at once.
        timer->deleteLater();
    });
    timer->start(10);
}

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration, except initTestCase,
// init, cleanup and the slots ending in _data, which serve the others. init and cleanup run around
// each data row too, so rows do not share a window. Helpers belong in the private section above,
// or they would be run as tests.
class TestDialogPreferences : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so it is destroyed after it. The folder is shared by all tests:
    // what a test writes there stays until cleanup or the test itself removes it.
    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;

    // Takes the same slot as the menu action. A second call returns the dialog that exists
    // already, with the edits that were left in its widgets.
    DialogPreferences* open()
    {
        window->on_actionPreferences_triggered();
        return window->preferencesDialog;
    }
    QString conf() const { return folder.filePath("MyConf.xml"); }
    // Dereferences the window's dialog pointer, so open() must have run in the same test. The name
    // is the widget's object name, and renaming a widget in the form breaks the lookup at run
    // time, not when compiling.
    template <typename Widget>
    Widget* in(const char* name)
    {
        return field<Widget>(*window->preferencesDialog, name);
    }
    // Clicks the real button, so the test covers the dialog's connection to it as well as the
    // applying itself.
    void apply() { in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Apply)->click(); }

private Q_SLOTS:
    // Runs once, before the first window exists, so the address is in the environment by the time
    // a window could look for the bus. Nothing here creates the "no-bus" socket.
    void initTestCase()
    {
        // No session bus: keeping the screen awake is logged, and the program goes on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(folder.filePath("no-bus")));
    }
    void init()
    {
        // The driver list has to be on disk before the window is built and its engine started; it
        // names "Null" as the current driver.
        writeFile(folder.filePath("MyAsioList.xml"), "<Cadenzio type=\"AsioDriverList\" CurrentDriverName=\"Null\"/>");
        // QTemporaryDir gives its path without a trailing slash, so one is added. The window's
        // files and the tests' filePath() names then meet in the same folder.
        window = std::make_unique<WindowTarno2>(qApp, folder.path() + "/");
        window->startEngine();
        window->show();
    }
    void cleanup()
    {
        // The window goes first, so that a file it might write while being destroyed is removed as
        // well. The palette, the maximum gain and the message log do not belong to the window;
        // without the resets a changed colour or scale would leak into the next test.
        window.reset();
        QFile::remove(conf());
        QFile::remove(folder.filePath("MyColorPalette.xml"));
        colorPalette.restoreDefaults();
        MyVolumeSlider::setMaxGain(2.0f);
        messageLog().takeAll();
    }

    // --- The frame ---

    void openingTwiceShowsTheSameDialog()
    {
        DialogPreferences* first = open();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), QString("Preferences"));
        QCOMPARE(in<QTabWidget>("tabWidget")->currentIndex(), int(DialogPreferences::pluginsTab));
        first->setTab(DialogPreferences::shortcutsTab);
        first->hide();
        QCOMPARE(open(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(in<QTabWidget>("tabWidget")->currentIndex(), int(DialogPreferences::shortcutsTab));
        // There are eight tabs, numbered 0 to 7, so 8 and -1 are the nearest numbers out of range.
        // Both are ignored and the page stays where it was.
        first->setTab(8);
        first->setTab(-1);
        QCOMPARE(in<QTabWidget>("tabWidget")->currentIndex(), int(DialogPreferences::shortcutsTab));
        // The order of the titles matters, not just their presence: the tab constants of the
        // dialog are used directly as indexes of the tab widget.
        QStringList tabs;
        for (int index = 0; index < in<QTabWidget>("tabWidget")->count(); ++index)
            tabs.append(in<QTabWidget>("tabWidget")->tabText(index));
        QCOMPARE(tabs,
                 (QStringList{"Plugins", "Audio", "MIDI", "OSC", "General", "Shortcuts", "Colors", "Font Sizes"}));
        QVERIFY(window->ui->actionPreferences->isEnabled());
    }

    void theStoredSize_data()
    {
        // -1 stands for a size that was never stored. Each dimension falls back on its own, so a
        // width of 900 with no height gives 900 x 538.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        QTest::newRow("not set") << -1 << -1 << QSize(802, 538);
        QTest::newRow("width only") << 900 << -1 << QSize(900, 538);
        QTest::newRow("both") << 700 << 600 << QSize(700, 600);
    }
    void theStoredSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        window->preferencesWindowWidth = width;
        window->preferencesWindowHeight = height;
        QCOMPARE(open()->size(), size);
    }

    void okApplyAndTheTitleBarApply_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("OK") << "OK" << false;
        QTest::newRow("Apply") << "Apply" << true;
        QTest::newRow("title bar") << "close" << false;
    }
    void okApplyAndTheTitleBarApply()
    {
        QFETCH(QString, how);
        QFETCH(bool, staysOpen);
        DialogPreferences* dialog = open();
        dialog->resize(810, 560);
        in<QCheckBox>("checkBoxTrackSharing")->setChecked(true);
        // Spaces around a path are dropped, but the empty line between the two paths is kept as an
        // empty entry, so the three lines give three folders.
        in<QPlainTextEdit>("pluginPaths")->setPlainText("  /plugins/a  \n\n/plugins/b");
        // Editing alone must not write the file. This also proves that the file read below comes
        // from the button or the closing, not from an earlier step.
        QVERIFY(!QFile::exists(conf()));
        if (how == "OK")
            in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        else if (how == "Apply")
            apply();
        else
            dialog->close();
        QCOMPARE(dialog->isVisible(), staysOpen);
        QVERIFY(window->trackSharingIsEnabled);
        QCOMPARE(window->preferencesWindowWidth, 810);
        QCOMPARE(window->pluginCatalogue.pluginFolders, (QStringList{"/plugins/a", "", "/plugins/b"}));
        // The two settings lie at different levels: track sharing on the root element, the window
        // width on its "Preferences" child.
        QCOMPARE(attributesOf(conf(), nullptr).value("trackSharingIsEnabled"), QString("1"));
        QCOMPARE(attributesOf(conf(), "Preferences").value("preferencesWindowWidth"), QString("810"));
        QVERIFY(QFile::exists(folder.filePath("MyColorPalette.xml")));
        QVERIFY(QFile::exists(folder.filePath("MyOSCConnections.xml")));
    }

    void cancelAndEscapeApplyNothing()
    {
        // The pointer stays usable after Cancel and Escape, because both only hide the dialog.
        // That is also why the ticked box survives reopening while the window's own setting stays
        // off.
        DialogPreferences* dialog = open();
        in<QCheckBox>("checkBoxTrackSharing")->setChecked(true);
        in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QVERIFY(!dialog->isVisible());
        open();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!window->trackSharingIsEnabled);
        QVERIFY(!QFile::exists(conf()));
        QVERIFY(open()->findChild<QCheckBox*>("checkBoxTrackSharing")->isChecked()); // the edit is kept
    }

    // Every setting of the list reaches its attribute with its conversion.
    void theSettingsListReachesMyConf()
    {
        // The slider below depends on this rate: its position 3 means every second frame, which is
        // 30 Hz on a 60 Hz screen.
        window->songInfo.screenRefreshRate = 60.0;
        open();
        in<QComboBox>("autoSaveComboBox")->setCurrentText("15 seconds");
        in<QCheckBox>("autoSaveSnapshotCheckBox")->setChecked(true);
        in<QComboBox>("comboBoxVolumeSliderMaxScale")->setCurrentText("18 dB");
        in<QCheckBox>("checkBoxShowNameInsideLoop")->setChecked(false);
        in<QComboBox>("comboBoxLoopNameChoice")->setCurrentIndex(2);
        in<QCheckBox>("checkBoxForceTrackColorForLinkedLoopToOtherTrack")->setChecked(false);
        in<QSlider>("refreshRateSlider")->setValue(3);
        in<QLineEdit>("lineEditMaxZoom")->setText("1500");
        in<QSlider>("displaySubSamplingSlider")->setValue(128);
        in<QLineEdit>("lineEditDefaultZoom")->setText("300");
        in<QCheckBox>("checkBoxDisableScreenSaver")->setChecked(false);
        in<QComboBox>("maxAmpComboBox")->setCurrentText("-6 dB");
        in<QCheckBox>("midiTransparencyCheckBox")->setChecked(false);
        in<QLineEdit>("lineEditLyricsZoom")->setText("2500");
        in<QComboBox>("audioInputDisplayComboBox")->setCurrentIndex(2);
        in<QComboBox>("comboBoxScroll")->setCurrentIndex(3);
        in<QComboBox>("comboBoxShiftScroll")->setCurrentIndex(2);
        in<QComboBox>("comboBoxCtrlScroll")->setCurrentIndex(1);
        in<QComboBox>("comboBoxAltScroll")->setCurrentIndex(0);
        in<QCheckBox>("checkBoxClearAllLoopsAtStartRecordBar1")->setChecked(false);
        in<QCheckBox>("checkBoxClearJamLoopsWhenStartAtOrBefore")->setChecked(false);
        in<QCheckBox>("checkBoxActivateAllGotoMarkersAtStartRecordBar1")->setChecked(false);
        in<QCheckBox>("checkBoxIncludeResume")->setChecked(true);
        in<QCheckBox>("checkBoxEnableConsoleCommandInput")->setChecked(true);
        in<QCheckBox>("checkBoxTrackSharing")->setChecked(true);
        in<QCheckBox>("useRecycleBinCheckBox")->setChecked(true);
        in<QCheckBox>("checkBoxShowInAlphabeticOrder")->setChecked(false);
        in<QCheckBox>("checkBoxShowResetASIOInUI")->setChecked(true);
        in<QLineEdit>("lineEditNbOfTracksPerBank")->setText("12");
        in<QComboBox>("comboBoxNbOfTrackBanks")->setCurrentText("5");
        window->preferencesDialog->resize(820, 570);
        apply();

        // Only the attributes listed in the expected file are compared. A new setting is not
        // covered until it is set above and added to that file.
        const QString expected = CADENZIO_TEST_DATA "/preferences/settingslist.xml";
        // The first round checks the root element, the second its child. The cast is needed
        // because a braced list of nullptr and a string literal has no common type for the loop to
        // deduce.
        for (const char* element : {static_cast<const char*>(nullptr), "Preferences"}) {
            const QMap<QString, QString> written = attributesOf(conf(), element);
            const QMap<QString, QString> wanted = attributesOf(expected, element);
            // Without this check, a missing or broken expected file would give an empty map, and
            // the loop would pass without comparing anything.
            QVERIFY(!wanted.isEmpty());
            // The name is put in front of both values so that a failed comparison tells which
            // attribute differs.
            for (auto attribute = wanted.begin(); attribute != wanted.end(); ++attribute)
                QCOMPARE(attribute.key() + "=" + written.value(attribute.key()),
                         attribute.key() + "=" + attribute.value());
        }
        // The scale counts 6 dB as a doubling, so 18 dB is stored as 2 x 2 x 2 = 8 and not as the
        // exact 7.94.
        QCOMPARE(MyVolumeSlider::maxGain(), 8.0f);
        // isHidden() is asked because isVisible() would also be false as long as the console
        // around the box is not shown.
        QVERIFY(!window->errorConsole.findChild<QCheckBox*>()->isHidden());
    }

    // --- The General page ---

    void theRefreshRate_data()
    {
        // A position stands for a whole number of screen frames per redraw, 5 minus the position.
        // 144 Hz with 48 Hz wanted is 144 / 48 = 3 frames, so position 2. The slowest choice is
        // position 1 with 4 frames, and that is where the tiny rate ends, at 60 / 4 = 15 Hz.
        QTest::addColumn<double>("screen");
        QTest::addColumn<double>("wanted");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::newRow("every frame") << 60.0 << 60.0 << 4 << "60 Hz";
        QTest::newRow("every second frame") << 60.0 << 30.0 << 3 << "30 Hz";
        QTest::newRow("144 Hz, third frame") << 144.0 << 48.0 << 2 << "48 Hz";
        // A hand-edited 0 stands for the screen's rate, a screen reporting 0 for 60 Hz.
        QTest::newRow("a wanted rate of 0") << 60.0 << 0.0 << 4 << "60 Hz";
        QTest::newRow("a screen rate of 0") << 0.0 << 30.0 << 3 << "30 Hz";
        QTest::newRow("both 0") << 0.0 << 0.0 << 4 << "60 Hz";
        QTest::newRow("a tiny wanted rate") << 60.0 << 1e-300 << 1 << "15 Hz";
    }
    void theRefreshRate()
    {
        QFETCH(double, screen);
        QFETCH(double, wanted);
        QFETCH(int, position);
        QFETCH(QString, label);
        window->songInfo.screenRefreshRate = screen;
        window->songInfo.refreshRate = wanted;
        open();
        QCOMPARE(in<QSlider>("refreshRateSlider")->value(), position);
        QCOMPARE(in<QLabel>("refreshRateLabel")->text(), label);
        apply();
        // Rows that start with a rate of 0 must not leave it at 0 after applying, nor turn it into
        // infinity.
        QVERIFY(window->songInfo.refreshRate > 0.0);
        QVERIFY(std::isfinite(window->songInfo.refreshRate));
    }

    void movingTheRefreshSlider()
    {
        window->songInfo.screenRefreshRate = 60.0;
        open();
        // Position 1 means 5 - 1 = 4 frames per redraw, hence a swap interval of 4 and 60 / 4 = 15
        // Hz. The label follows the slider at once; the window's rate is checked after the apply.
        in<QSlider>("refreshRateSlider")->setValue(1);
        QCOMPARE(in<QLabel>("refreshRateLabel")->text(), QString("15 Hz"));
        apply();
        QCOMPARE(window->looperView->swapInterval, 4);
        QCOMPARE(window->songInfo.refreshRate, 15.0);
        QCOMPARE(attributesOf(conf(), "Preferences").value("wantedRefreshRate"), QString("15"));
    }

    // A hand-edited file that wants 0 Hz gets the screen's rate, not a division by 0.
    void aFileWantingNoRefreshRate()
    {
        window->songInfo.screenRefreshRate = 60.0;
        writeFile(conf(), "<Cadenzio version=\"3.10.2\"><Preferences wantedRefreshRate=\"0\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->songInfo.refreshRate, 60.0);
        QCOMPARE(window->looperView->swapInterval, 1);
    }

    void theVolumeScale()
    {
        // 2.5 is none of the choices and is shown as 6 dB. Applying with the box untouched must
        // not round the stored value to the choice shown; picking 24 dB replaces it with 2 to the
        // power 4 = 16.
        window->volumeSliderMaxScale = 2.5f;
        open();
        QCOMPARE(in<QComboBox>("comboBoxVolumeSliderMaxScale")->currentText(), QString("6 dB"));
        apply();
        QCOMPARE(window->volumeSliderMaxScale, 2.5f); // shown as its choice, kept as it was
        in<QComboBox>("comboBoxVolumeSliderMaxScale")->setCurrentText("24 dB");
        in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(window->volumeSliderMaxScale, 16.0f);
        QCOMPARE(MyVolumeSlider::maxGain(), 16.0f);
    }

    void theLoopAmplitude()
    {
        window->maxAmpValueDisplay = -18.0f;
        open();
        QCOMPARE(in<QComboBox>("maxAmpComboBox")->currentText(), QString("-18 db"));
        apply();
        QCOMPARE(window->maxAmpValueDisplay, -18.0f);
        // -18 dB is an amplitude of 10^(-18/20) = 0.1259, and the full scale of the wave is twice
        // that, 0.2518. The tolerance allows for float rounding.
        QVERIFY(qAbs(window->looperView->waveFullScale - 0.2518f) < 0.0001f);
        window->maxAmpValueDisplay = 1.5f; // no choice of the list: the first
        // The dialog is already open, so the settings are loaded again explicitly to bring the
        // changed member into the combo box.
        window->preferencesDialog->loadGeneralSettings();
        QCOMPARE(in<QComboBox>("maxAmpComboBox")->currentText(), QString("12 dB"));
    }

    void theAutoSavePeriod_data()
    {
        // The period is in minutes, so 15 seconds is 0.25, and -1 means never. A stored 20 is 5
        // away from 15 and 10 away from 30, so 15 is shown; unlike the volume scale, applying then
        // overwrites the stored value with the choice.
        QTest::addColumn<float>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("applied");
        QTest::newRow("30 minutes") << 30.0f << "30 minutes" << 30.0f;
        QTest::newRow("never") << -1.0f << "Never" << -1.0f;
        QTest::newRow("15 seconds") << 0.25f << "15 seconds" << 0.25f;
        QTest::newRow("hand-edited: the nearest") << 20.0f << "15 minutes" << 15.0f;
    }
    void theAutoSavePeriod()
    {
        QFETCH(float, stored);
        QFETCH(QString, shown);
        QFETCH(float, applied);
        window->autoSavePeriod = stored;
        open();
        QCOMPARE(in<QComboBox>("autoSaveComboBox")->currentText(), shown);
        apply();
        QCOMPARE(window->autoSavePeriod, applied);
    }

    void theAudioInputDisplay_data()
    {
        // 1 is left, 2 is right and 3 is both. 0 and numbers out of range are shown as left only,
        // and applying replaces them with 1.
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("applied");
        QTest::newRow("0") << 0 << "Left only" << 1;
        QTest::newRow("1") << 1 << "Left only" << 1;
        QTest::newRow("2") << 2 << "Right only" << 2;
        QTest::newRow("3") << 3 << "Both (Right will be lighter and under Left)" << 3;
        QTest::newRow("hand-edited") << 7 << "Left only" << 1;
    }
    void theAudioInputDisplay()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, applied);
        window->audioInputDisplay = stored;
        open();
        QCOMPARE(in<QComboBox>("audioInputDisplayComboBox")->currentText(), shown);
        apply();
        QCOMPARE(window->audioInputDisplay, applied);
    }

    // A zoom of 0 would leave the looper view nothing to show, and a maximum below the
    // smallest zoom nothing to zoom to.
    void theZoomFields_data()
    {
        QTest::addColumn<QString>("defaultZoom");
        QTest::addColumn<QString>("maxZoom");
        QTest::addColumn<QString>("lyricsZoom");
        QTest::addColumn<QList<int>>("stored");
        QTest::newRow("plain") << "300"
                               << "2000"
                               << "3000" << QList<int>{300, 2000, 3000};
        // Expected values are in the order default, maximum, lyrics. The window starts with 450,
        // 1000 and 450, and a text that is no whole number leaves its value alone; "1e3" counts as
        // such a text although it could be read as 1000.
        QTest::newRow("no numbers keep the values") << "abc"
                                                    << ""
                                                    << "1e3" << QList<int>{450, 1000, 450};
        QTest::newRow("zeros keep the values") << "0"
                                               << "0"
                                               << "-4" << QList<int>{450, 1000, 450};
        // The smallest zoom is 5. The maximum of 3 is raised to 5, and the default of 4 and the
        // lyrics zoom of 2 are raised to it as well.
        QTest::newRow("a maximum below the smallest") << "4"
                                                      << "3"
                                                      << "2" << QList<int>{5, 5, 5};
        // The default is held to the maximum typed in the same apply, 800, and not to the previous
        // one of 1000. The lyrics zoom of 100 is within the limits and stays.
        QTest::newRow("a default above the maximum") << "900"
                                                     << "800"
                                                     << "100" << QList<int>{800, 800, 100};
    }
    void theZoomFields()
    {
        QFETCH(QString, defaultZoom);
        QFETCH(QString, maxZoom);
        QFETCH(QString, lyricsZoom);
        QFETCH(QList<int>, stored);
        open();
        in<QLineEdit>("lineEditDefaultZoom")->setText(defaultZoom);
        in<QLineEdit>("lineEditMaxZoom")->setText(maxZoom);
        in<QLineEdit>("lineEditLyricsZoom")->setText(lyricsZoom);
        apply();
        QCOMPARE(
            (QList<int>{window->defaultZoomPixelsPerBar, window->maxZoomPixelsPerBar, window->lyricsZoomPixelsPerBar}),
            stored);
        // Applying writes the accepted value back into the field, so a rejected or adjusted text
        // does not stay on the screen. The default zoom also reaches the saved view at index 1.
        QCOMPARE(in<QLineEdit>("lineEditMaxZoom")->text(), QString::number(stored.at(1)));
        QCOMPARE(window->savedViews.at(1).pixelsPerBar, double(stored.at(0)));
    }

    void aFileWithZeroZooms()
    {
        // Zeros from a file are raised to the smallest zoom of 5, whereas a 0 typed in the dialog
        // keeps the previous value.
        writeFile(conf(), "<Cadenzio version=\"3.10.2\"><Preferences defaultZoomPixelsPerBar=\"0\" "
                          "maxZoomPixelsPerBar=\"0\" lyricsZoomPixelsPerBar=\"0\"/></Cadenzio>");
        QVERIFY(window->readConf(conf()));
        QCOMPARE(window->maxZoomPixelsPerBar, 5);
        QCOMPARE(window->defaultZoomPixelsPerBar, 5);
        QCOMPARE(window->lyricsZoomPixelsPerBar, 5);
    }

    void reloadingKeepsFourWheelActions()
    {
        window->ctrlScrollOption = 3;
        open();
        // Changed after opening, so "10 minutes" can only appear through the reload that follows.
        // That second load must not append the wheel actions to the combo boxes again, which would
        // give 8 entries instead of 4.
        window->autoSavePeriod = 10.0f;
        window->preferencesDialog->loadGeneralSettings();
        for (const char* name : {"comboBoxScroll", "comboBoxShiftScroll", "comboBoxCtrlScroll", "comboBoxAltScroll"})
            QCOMPARE(in<QComboBox>(name)->count(), 4);
        QCOMPARE(in<QComboBox>("comboBoxCtrlScroll")->currentText(), QString("Zoom vertically"));
        QCOMPARE(in<QComboBox>("autoSaveComboBox")->currentText(), QString("10 minutes"));
        // The reset changes the choices in the dialog; the test applies before it expects the
        // window to have 2 in place of 3.
        in<QPushButton>("pushButtonResetMouse")->click();
        apply();
        QCOMPARE(window->ctrlScrollOption, 2);
    }

    void trackBanksWithin1To128()
    {
        open();
        // 129 is just above the limit, so the previous 8 tracks are kept, yet the number of banks
        // from the same apply is stored. 128 itself is accepted.
        in<QLineEdit>("lineEditNbOfTracksPerBank")->setText("129");
        in<QComboBox>("comboBoxNbOfTrackBanks")->setCurrentText("4");
        apply();
        QCOMPARE(window->nbOfTrackInBank, 8);
        QCOMPARE(window->maxNbOfTrackBanks, 4);
        in<QLineEdit>("lineEditNbOfTracksPerBank")->setText("128");
        apply();
        QCOMPARE(window->nbOfTrackInBank, 128);
    }

    void screenSleepWithoutASessionBus()
    {
        open();
        in<QCheckBox>("checkBoxDisableScreenSaver")->setChecked(true);
        // Set up before the apply so that the lines logged during it are collected. On failure
        // they are printed in full.
        WindowLogLines logLines(window.get());
        apply();
        QVERIFY(window->disableScreenSaver);
        const QStringList lines = logLines.take();
        QVERIFY2(
            lines.join('\n').contains("No desktop session bus: the screen saver and screen sleep cannot be held off"),
            qPrintable(lines.join('\n')));
        QVERIFY(QFile::exists(conf())); // and the apply went on
    }

    // --- Scan progress and plug-in folders ---

    void scanProgressMovesTheBar()
    {
        open();
        auto* bar = in<QProgressBar>("pluginProgressBar");
        QCOMPARE(bar->value(), 0);
        QSignalSpy moved(bar, &QProgressBar::valueChanged);
        // The second 10 changes nothing and emits no signal, so three calls give two moves.
        for (int value : {10, 10, 20})
            DialogPreferences::setScanProgress(value);
        QCOMPARE(moved.size(), 2);
        QCOMPARE(bar->value(), 20);
        // The setter is static and takes no dialog, so the progress is put back to 0 here instead
        // of relying on the next window to start there.
        DialogPreferences::setScanProgress(0);
    }

    // --- The OK-button guard ---

    void returnInTheColourFilterDoesNotCloseTheDialog()
    {
        DialogPreferences* dialog = open();
        dialog->setTab(DialogPreferences::colorsTab);
        auto* filter = in<QLineEdit>("lineEditFilterForColors");
        // In a dialog, Return normally presses the default button, which would apply and close.
        // With the focus in the filter, Return must only filter, and the button box is found
        // disabled afterwards.
        filter->setFocus();
        QTest::keyClicks(filter, "MARKER");
        QCOMPARE(in<QTableWidget>("colorTableWidget")->rowCount(), 61); // not until Return
        QTest::keyClick(filter, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(!in<QDialogButtonBox>("buttonBox")->isEnabled());
        const QStringList names = columnTexts(in<QTableWidget>("colorTableWidget"), 0);
        QCOMPARE(names.size(), 10);
        for (const QString& name : names)
            QVERIFY2(name.contains("Marker"), qPrintable(name));
        // The click lands on the tab that is already current, so no page changes, yet it makes the
        // buttons usable again.
        QTest::mouseClick(in<QTabWidget>("tabWidget")->tabBar(), Qt::LeftButton, {},
                          in<QTabWidget>("tabWidget")->tabBar()->tabRect(DialogPreferences::colorsTab).center());
        QVERIFY(in<QDialogButtonBox>("buttonBox")->isEnabled());
        // Clearing the field brings all 61 rows back at once, without Return.
        filter->clear();
        QCOMPARE(in<QTableWidget>("colorTableWidget")->rowCount(), 61);
    }

    // --- The Colors page ---

    void theColourFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // The filter also searches the comments and the colour codes, which is why these rows are
        // found although "opacity" is in none of their names.
        QTest::newRow("a comment") << "opacity"
                                   << QStringList{"Export Audio Selection", "Export Audio Selection Contour",
                                                  "Loop Name Text Background", "Muted Track"};
        QTest::newRow("a colour code") << "#7f7fe3" << QStringList{"MIDI Locked Loop"};
    }
    void theColourFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        open();
        in<QLineEdit>("lineEditFilterForColors")->setText(filter);
        in<QPushButton>("pushButtonUpdateColorsList")->click();
        QStringList shown = columnTexts(in<QTableWidget>("colorTableWidget"), 0);
        // The expected names are listed alphabetically, so the rows are sorted and their order in
        // the table is not tested.
        shown.sort();
        QCOMPARE(shown, names);
    }

    void aColourEditRecoloursTheModeButtons()
    {
        const QImage formImage = iconImage(window->ui->playModeButton); // before any recolouring
        QVERIFY(hasPixel(formImage, QColor(0, 128, 0)));
        // With the default palette, recolouring must give the very image the form came with, since
        // the default play colour is the form's green (0, 128, 0).
        window->updateColorsFromPalette();
        QCOMPARE(iconImage(window->ui->playModeButton), formImage);
        open();
        in<QLineEdit>("lineEditFilterForColors")->setText("Play Loop");
        in<QPushButton>("pushButtonUpdateColorsList")->click();
        auto* table = in<QTableWidget>("colorTableWidget");
        QCOMPARE(columnTexts(table, 0), (QStringList{"Mute While Record And Play Loop", "Play Loop"}));
        chooseNextColor(QColor(10, 20, 250));
        // Column 1 shows the colour code, column 2 holds the button that opens the chooser, and
        // column 3 a restore button that exists only while the colour differs from its default. No
        // Apply is needed for the palette and the icons to change.
        qobject_cast<QPushButton*>(table->cellWidget(colorRow(table, "Play Loop"), 2))->click();
        QCOMPARE(colorPalette.color(playLoopColorId), QColor(10, 20, 250));
        const QImage recolored = iconImage(window->ui->playModeButton);
        QVERIFY(hasPixel(recolored, QColor(10, 20, 250)));
        QVERIFY(!hasPixel(recolored, QColor(0, 128, 0)));
        // 10, 20 and 250 are 0a, 14 and fa in hexadecimal.
        QCOMPARE(table->item(colorRow(table, "Play Loop"), 1)->text(), QString("#0a14fa"));
        QCOMPARE(table->item(colorRow(table, "Play Loop"), 1)->foreground().color(),
                 colorPalette.color(highlightedTextAndWidgetsColorId));
        auto* restore = qobject_cast<QPushButton*>(table->cellWidget(colorRow(table, "Play Loop"), 3));
        QVERIFY(restore);
        QCOMPARE(restore->text(), QString("Restore Color"));
        // The click takes this very button out of the table, so the pointer must not be used after
        // it.
        restore->click();
        QCOMPARE(colorPalette.color(playLoopColorId), QColor(0, 128, 0));
        QVERIFY(!table->cellWidget(colorRow(table, "Play Loop"), 3));
        // Equal to the first image pixel for pixel: recolouring there and back leaves no trace in
        // the icon.
        QCOMPARE(iconImage(window->ui->playModeButton), formImage);
    }

    void pickingTheDefaultShowsNoRestore()
    {
        open();
        in<QLineEdit>("lineEditFilterForColors")->setText("Record Loop");
        in<QPushButton>("pushButtonUpdateColorsList")->click();
        auto* table = in<QTableWidget>("colorTableWidget");
        // This is the default of "Record Loop". Choosing it by hand counts as unchanged, so there
        // is no restore button and the code keeps the table's normal text colour, seen as an unset
        // brush.
        chooseNextColor(QColor(212, 85, 0));
        qobject_cast<QPushButton*>(table->cellWidget(colorRow(table, "Record Loop"), 2))->click();
        QVERIFY(!table->cellWidget(colorRow(table, "Record Loop"), 3));
        QVERIFY(table->item(colorRow(table, "Record Loop"), 1)->foreground().style() == Qt::NoBrush);
    }

    void restoringAllColoursAsks()
    {
        open();
        colorPalette.setColor(recordLoopColorId, QString(), Qt::blue);
        // The answer is arranged before the click, because the click waits for the message box. No
        // must leave the blue in place.
        answerNextBox(QMessageBox::No);
        in<QPushButton>("pushButtonRestoreDefaultColors")->click();
        QCOMPARE(colorPalette.color(recordLoopColorId), QColor(Qt::blue));
        QString title;
        answerNextBox(QMessageBox::Yes, &title);
        in<QPushButton>("pushButtonRestoreDefaultColors")->click();
        QCOMPARE(title, QString("Message"));
        QCOMPARE(colorPalette.color(recordLoopColorId), QColor(212, 85, 0));
    }

    // A palette saved into "ColorPalettes" comes back on loading, over later edits.
    void savingAndLoadingPaletteFiles()
    {
        open();
        colorPalette.setColor(recordLoopColorId, QString(), QColor(1, 2, 3));
        const QString path = folder.filePath("ColorPalettes/stage.xml");
        chooseNextFile(path);
        in<QPushButton>("pushButtonSaveColors")->click();
        QVERIFY(fileContent(path).contains("ID=\"320\" Name=\"Record Loop\" Color=\"#010203\""));
        // A different colour is set between saving and loading, so the final check can only pass
        // if the file was really read.
        colorPalette.setColor(recordLoopColorId, QString(), QColor(4, 5, 6));
        chooseNextFile(path);
        in<QPushButton>("pushButtonLoadColors")->click();
        QCOMPARE(colorPalette.color(recordLoopColorId), QColor(1, 2, 3));
        QVERIFY(hasPixel(iconImage(window->ui->recordModeButton), QColor(1, 2, 3)));
        // cleanup does not know this file, so the test removes it itself.
        QFile::remove(path);
    }

    void cancelOnTheColorsTabRevertsThePalette_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QColor>("afterCancel");
        QTest::newRow("Colors") << int(DialogPreferences::colorsTab) << QColor(1, 2, 3);
        QTest::newRow("General") << int(DialogPreferences::generalTab) << QColor(7, 8, 9);
    }
    void cancelOnTheColorsTabRevertsThePalette()
    {
        QFETCH(int, tab);
        QFETCH(QColor, afterCancel);
        colorPalette.setColor(recordLoopColorId, QString(), QColor(1, 2, 3));
        // The file and the palette hold the same colour when the dialog opens, and the edit below
        // reaches only the palette. Cancel returns to (1, 2, 3) on the Colors tab and keeps (7, 8,
        // 9) on another tab.
        QVERIFY(colorPalette.write(folder.filePath("MyColorPalette.xml")));
        DialogPreferences* dialog = open();
        colorPalette.setColor(recordLoopColorId, QString(), QColor(7, 8, 9));
        // Paints the edited colour into the icons first, so the last check shows that the revert
        // repaints them too.
        window->updateColorsFromPalette();
        dialog->setTab(tab);
        in<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(colorPalette.color(recordLoopColorId), afterCancel);
        QVERIFY(hasPixel(iconImage(window->ui->recordModeButton), afterCancel));
    }

    // --- The Font Sizes page ---

    void typedFontSizes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<float>("size");
        // Sizes from 4 to 36 are accepted, both ends included. Other input keeps the previous
        // size, here 10, and the cell goes back to showing it.
        QTest::newRow("above 36") << "40" << 10.0f;
        QTest::newRow("36") << "36" << 36.0f;
        QTest::newRow("4") << "4" << 4.0f;
        QTest::newRow("3") << "3" << 10.0f;
        QTest::newRow("no number") << "big" << 10.0f;
    }
    void typedFontSizes()
    {
        QFETCH(QString, typed);
        QFETCH(float, size);
        open();
        auto* table = in<QTableWidget>("tableWidgetFontSize");
        const int row = fontRow(table, "Chain Name Font Size");
        QVERIFY(row >= 0);
        // Setting the item's text has the same effect as typing into the cell: the window's size
        // changes at once, without Apply.
        table->item(row, 1)->setText(typed);
        QCOMPARE(window->chainNameFontSize, size);
        QCOMPARE(table->item(row, 1)->text().toFloat(), size);
    }

    void typedSizesMeetTheStepLimits()
    {
        open();
        auto* table = in<QTableWidget>("tableWidgetFontSize");
        // The buttons have narrower limits, 6 to 18, than typing. One step up turns 36 into 37,
        // cut to 18, and 4 into 5. The first step down turns 5 into 4, raised to 6, and the second
        // leaves it at 6.
        table->item(fontRow(table, "Chain Info Font Size"), 1)->setText("36");
        table->item(fontRow(table, "Loop Name Font Size"), 1)->setText("4");
        in<QPushButton>("pushButtonIncreaseFont")->click();
        QCOMPARE(window->chainInfoFontSize, 18.0f);
        QCOMPARE(window->loopNameFontSize, 5.0f);
        QCOMPARE(table->item(fontRow(table, "Chain Info Font Size"), 1)->text(), QString("18"));
        in<QPushButton>("pushButtonDecreaseFont")->click();
        in<QPushButton>("pushButtonDecreaseFont")->click();
        QCOMPARE(window->loopNameFontSize, 6.0f);
    }

    void fractionalSizesShowWholePoints()
    {
        window->songFilenameFontSize = 12.5f;
        open();
        auto* table = in<QTableWidget>("tableWidgetFontSize");
        // The cell cuts the fraction off, but the window keeps 12.5 and the step works on that,
        // giving 11.5. If the shown 12 were read back, the result would be 11.
        QCOMPARE(table->item(fontRow(table, "Song File Name Font Size"), 1)->text(), QString("12"));
        in<QPushButton>("pushButtonDecreaseFont")->click();
        QCOMPARE(window->songFilenameFontSize, 11.5f);
        QCOMPARE(table->item(fontRow(table, "Song File Name Font Size"), 1)->text(), QString("11"));
    }

    void theButtonsSkipUntickedSizes()
    {
        open();
        auto* table = in<QTableWidget>("tableWidgetFontSize");
        // Unticking reaches the window's flag at once. The step up then leaves the marker names at
        // 9 while the chain names go from 10 to 11. Inverting flips both flags, so the two swap
        // roles.
        table->item(fontRow(table, "Marker Name Font Size"), 2)->setCheckState(Qt::Unchecked);
        QVERIFY(!window->markerNameFontSizeChangeEnabled);
        in<QPushButton>("pushButtonIncreaseFont")->click();
        QCOMPARE(window->markerNameFontSize, 9.0f);
        QCOMPARE(window->chainNameFontSize, 11.0f);
        in<QPushButton>("pushButtonInverseAllFontSizeChangeChoices")->click();
        QVERIFY(window->markerNameFontSizeChangeEnabled);
        QVERIFY(!window->chainNameFontSizeChangeEnabled);
        QCOMPARE(table->item(fontRow(table, "Chain Name Font Size"), 2)->checkState(), Qt::Unchecked);
        in<QPushButton>("pushButtonEnableAllFontSizeChange")->click();
        QVERIFY(window->chainNameFontSizeChangeEnabled);
        in<QPushButton>("pushButtonDisableAllFontSizeChange")->click();
        QVERIFY(!window->treeWidgetItemFontSizeChangeEnabled);
    }

    // --- Configuration files are replaced whole ---

    void myConfIsWrittenThroughATemporaryFile()
    {
        QVERIFY(window->saveConf(conf()));
        const QByteArray before = fileContent(conf());
        const QString link = folder.filePath("link.xml");
        QFile::remove(link);
        // A hard link is a second name for the same file. Writing into that file would show
        // through the link; replacing it by another file leaves the old content there, which is
        // what the comparison with "before" proves.
        QCOMPARE(::link(QFile::encodeName(conf()).constData(), QFile::encodeName(link).constData()), 0);
        open();
        in<QCheckBox>("checkBoxTrackSharing")->setChecked(true);
        apply();
        QCOMPARE(fileContent(link), before);
        QCOMPARE(attributesOf(conf(), nullptr).value("trackSharingIsEnabled"), QString("1"));
        QFile::remove(link);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included at the end.
CADENZIO_TEST_MAIN(TestDialogPreferences)
#include "tst_dialogpreferences.moc"
