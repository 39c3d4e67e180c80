// The Plugins page of the Preferences: the catalogue's table with its filter, activity and
// categories, deactivating duplicates, the scans with their progress, and the folders.
#include "preferences/dialogpreferences.h"

#include "app/messagelog.h"
#include "engine/plugincatalogue.h"
#include "mainwindow/windowtarno2.h"
#include "preferences/colorpalette.h"
#include "preferences/counter.h"

#include "blinking.h"
#include "engine/pluginfixtures.h"
#include "preferencesfixture.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

// The numbers are positions in the page's pluginTable, and only the columns these tests read are
// named. A column added or moved before one of them has to be followed here, because every cell
// lookup below goes through these values.
enum { nameColumn = 0, categoryColumn = 1, loadingTimeColumn = 4, sidechainColumn = 7, pathColumn = 8 };

// The texts of a column, in the order the table shows them.
QStringList columnTexts(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column)->text());
    return texts;
}

// The same texts in alphabetical order, for tables whose order is the header's.
QStringList sortedTexts(const QTableWidget* table, int column)
{
    QStringList texts = columnTexts(table, column);
    texts.sort();
    return texts;
}

// Path and name are both needed: two classes of one module share a path, and one name may occur
// under several paths. The result is -1 when no row fits, for which QTableWidget::item() gives
// null, so callers ask for records they have put in themselves.
int rowOfPath(const QTableWidget* table, const QString& path, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, pathColumn)->text() == path && table->item(row, nameColumn)->text() == name)
            return row;
    }
    return -1;
}

// Answers the next text question with the text.
void answerNextInput(const QString& text)
{
    // The question is modal, so the code that opens it does not return until it is answered. The
    // answer is therefore arranged beforehand: the timer fires inside the dialog's own event loop,
    // looking every 10 ms.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // The question is not open yet, or another modal window is in front; the next tick looks
        // again.
        if (!input)
            return;
        input->setTextValue(text);
        input->accept();
        // The timer is still emitting the signal that runs this lambda, so it is deleted later
        // from the event loop rather than here.
        timer->deleteLater();
    });
    timer->start(10);
}

// Adds a record with the class categories Fx and Delay and returns it for further changes. Tests
// keep the returned pointer while they add more records, so the catalogue must not move records it
// already has.
PluginRecord* record(PluginCatalogue& catalogue, const QString& name, const QString& path, int32_t sidechain,
                     const QString& version = "1.0")
{
    PluginRecord* made = addRecord(catalogue, name, true, path, "Vendor", {"Fx", "Delay"});
    made->Sidechain = sidechain;
    made->version = version;
    made->sdkVersion = "VST 3.7.9";
    // The class id is the record count padded to 32 characters: with three records it is 31 zeros
    // and a 3. It differs between records as long as the count grows with each one added.
    made->cid = QString::number(catalogue.records.size()).rightJustified(32, '0');
    return made;
}

} // namespace

// Each test gets its own window from init(), puts records into that window's catalogue and only
// then opens the page, so that the table is filled from them. It then works the page's widgets and
// checks both sides: what the table shows and what the records hold.
class TestPreferencesPlugins : public PreferencesTest {
    Q_OBJECT

private:
    QTableWidget* table() { return in<QTableWidget>("pluginTable"); }
    PluginCatalogue& catalogue() { return window->pluginCatalogue; }
    // The qualified call is needed, because this open() without arguments hides the base class's
    // open().
    void open() { PreferencesTest::open(DialogPreferences::pluginsTab); }
    void filter(const QString& text)
    {
        // Setting the text does not emit returnPressed or editingFinished; the Return key sent
        // next applies the filter as a user would.
        in<QLineEdit>("lineEditFilterForPlugins")->setText(text);
        QTest::keyClick(in<QLineEdit>("lineEditFilterForPlugins"), Qt::Key_Return);
    }
    void clickCell(int row, int column)
    {
        // The slot is called by its name, which needs neither access to it nor a cell's position
        // on screen. A renamed slot or changed argument types show up only at run time, when
        // invokeMethod() returns false. The cell itself is not altered, so a check box has to be
        // set before this call.
        QVERIFY(QMetaObject::invokeMethod(dialog, "on_pluginTable_cellClicked", Q_ARG(int, row), Q_ARG(int, column)));
    }
    // The folder of symbolic links to the test bundles named.
    QString pluginFolder(const QStringList& bundles)
    {
        // The folder is emptied first, so a second call leaves no links of the first. Only the
        // links are removed, not the bundles they lead to.
        const QString plugins = fixture->folder.filePath("Plugins");
        QDir(plugins).removeRecursively();
        QDir().mkpath(plugins);
        for (const QString& bundle : bundles)
            QFile::link(testBundle(bundle.toLatin1().constData()), plugins + "/" + bundle + ".vst3");
        return plugins;
    }

private Q_SLOTS:
    void init()
    {
        // What starting the window logged is dropped, so that a test begins with an empty message
        // log.
        start("Null");
        messageLog().takeAll();
    }
    void cleanup()
    {
        // The window goes first: messages logged while it closes are then dropped as well and do
        // not reach the next test.
        stop();
        messageLog().takeAll();
    }

    // --- The table ---

    void theFilterSearchesItsFields_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // The expected names are in alphabetical order because the test sorts the column before
        // comparing.
        QTest::newRow("empty") << "" << QStringList({"Chorus", "Delay", "Echo"});
        // Of the three records only Delay has the Sidechain value 2, which the table shows as
        // "Yes"; the values 1 and 0 do not match.
        QTest::newRow("the sidechain text in any case") << "yEs" << QStringList({"Delay"});
        QTest::newRow("a path") << "/lib/b" << QStringList({"Echo"});
        // Delay does have version 9.9, and still no row is expected: the version is not among the
        // searched fields.
        QTest::newRow("a version only") << "9.9" << QStringList();
        QTest::newRow("a user category") << "mine" << QStringList({"Chorus"});
    }
    void theFilterSearchesItsFields()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        record(catalogue(), "Chorus", "/lib/a.vst3", 1)->userSubCategories = "Mine";
        record(catalogue(), "Delay", "/lib/a.vst3", 2, "9.9");
        record(catalogue(), "Echo", "/lib/b.vst3", 0);
        open();
        // The fetched variable named filter hides the method, hence this->.
        this->filter(filter);
        QCOMPARE(sortedTexts(table(), nameColumn), names);
        QVERIFY(!in<QDialogButtonBox>("buttonBox")->isEnabled()); // Return filtered instead of pressing OK
    }

    void theCellsShowTheRecord()
    {
        PluginRecord* made = record(catalogue(), "Delay", "/lib/a.vst3", 2);
        made->lastLoadingTime = 12.5;
        record(catalogue(), "Long", "/lib/b.vst3", 7)->lastLoadingTime = 1234567.25;
        open();
        const int delay = rowOfPath(table(), "/lib/a.vst3", "Delay");
        // Loading times have three decimals and are padded with zeros to ten characters, so 12.5
        // becomes "000012.500". Texts of equal length then sort in the order of their values.
        QCOMPARE(table()->item(delay, loadingTimeColumn)->text(), QString("000012.500"));
        QCOMPARE(table()->item(delay, sidechainColumn)->text(), QString("Yes"));
        QCOMPARE(table()->item(delay, categoryColumn)->text(), QString("Fx|Delay"));
        QCOMPARE(table()->item(delay, nameColumn)->checkState(), Qt::Checked);
        const int longRow = rowOfPath(table(), "/lib/b.vst3", "Long");
        // A number longer than the padding is shown whole: 1234567.25 takes eleven characters and
        // loses no digit.
        QCOMPARE(table()->item(longRow, loadingTimeColumn)->text(), QString("1234567.250"));
        // The sidechain cell is no plain yes or no of the number: 2 reads "Yes", while 7 leaves it
        // empty.
        QCOMPARE(table()->item(longRow, sidechainColumn)->text(), QString());
    }

    // Of a module with two classes, unchecking one row deactivates that class only.
    void aRowsCheckBoxTogglesItsRecord()
    {
        PluginRecord* first = record(catalogue(), "Twin A", "/lib/twins.vst3", 1);
        PluginRecord* second = record(catalogue(), "Twin B", "/lib/twins.vst3", 1);
        open();
        const int row = rowOfPath(table(), "/lib/twins.vst3", "Twin B");
        // This changes the table's item only. The record follows when the cell click is handled,
        // which reads the new check state, so the order of the two calls matters.
        table()->item(row, nameColumn)->setCheckState(Qt::Unchecked);
        clickCell(row, nameColumn);
        QVERIFY(first->active);
        QVERIFY(!second->active);
        QStringList active;
        // The catalogue's own list has to leave the class out too, not just the flag in the
        // record.
        catalogue().collectDistinct(0, active);
        QCOMPARE(active, QStringList({"Twin A"}));
        table()->item(row, nameColumn)->setCheckState(Qt::Checked);
        clickCell(row, nameColumn);
        QVERIFY(second->active);
    }

    // A category is the user's for every record of the name; the record's own first
    // sub-category gives the class categories back.
    void aCategoryIsSetForEveryRecordOfTheName()
    {
        PluginRecord* one = record(catalogue(), "Delay", "/lib/a.vst3", 1);
        PluginRecord* other = record(catalogue(), "Delay", "/lib/b.vst3", 1);
        PluginRecord* different = record(catalogue(), "Echo", "/lib/c.vst3", 1);
        open();
        // The answer is prepared before the click, since the click returns only after the question
        // has closed.
        answerNextInput("Space");
        clickCell(rowOfPath(table(), "/lib/b.vst3", "Delay"), categoryColumn);
        QCOMPARE(one->userSubCategories, QString("Space"));
        QCOMPARE(other->userSubCategories, QString("Space"));
        QCOMPARE(different->userSubCategories, QString());
        const int row = rowOfPath(table(), "/lib/a.vst3", "Delay");
        QCOMPARE(table()->item(row, categoryColumn)->text(), QString("Space"));
        // The highlight colour tells a category the user chose from the categories of the class.
        QCOMPARE(table()->item(row, categoryColumn)->foreground().color(),
                 colorPalette.color(highlightedTextAndWidgetsColorId));
        // "Fx" is the first of the record's own categories Fx and Delay. Answering with it stores
        // no user category "Fx" but empties the field, and the cell shows "Fx|Delay" again.
        answerNextInput("Fx");
        clickCell(row, categoryColumn);
        QCOMPARE(one->userSubCategories, QString());
        QCOMPARE(table()->item(rowOfPath(table(), "/lib/a.vst3", "Delay"), categoryColumn)->text(),
                 QString("Fx|Delay"));
    }

    void duplicatesAreDeactivated()
    {
        // The first Delay is already inactive and must not count as the one to keep. Of the two
        // active ones, /lib/b.vst3 stays and /lib/c.vst3 is switched off, so one active Delay
        // remains; Echo has no duplicate.
        PluginRecord* inactive = record(catalogue(), "Delay", "/lib/a.vst3", 1);
        inactive->active = false;
        PluginRecord* kept = record(catalogue(), "Delay", "/lib/b.vst3", 1);
        PluginRecord* duplicate = record(catalogue(), "Delay", "/lib/c.vst3", 1);
        PluginRecord* alone = record(catalogue(), "Echo", "/lib/d.vst3", 1);
        open();
        in<QPushButton>("pushButton_19")->click();
        QVERIFY(!inactive->active);
        QVERIFY(kept->active);
        QVERIFY(!duplicate->active);
        QVERIFY(alone->active);
        QCOMPARE(table()->item(rowOfPath(table(), "/lib/c.vst3", "Delay"), nameColumn)->checkState(), Qt::Unchecked);
    }

    // --- Scanning ---

    // An empty catalogue makes "Scan Plugins" blink; a scan of the test bundles lists each
    // class, reports the module that throws and skips it, and the blinking stops.
    void aScanListsTheBundlesAndSkipsAThrowingModule()
    {
        open();
        QPushButton* scan = in<QPushButton>("pushButton");
        QVERIFY(waitForStyleSheet(scan, true, slowMachineTimeoutMs));
        in<QPlainTextEdit>("pluginPaths")
            ->setPlainText(pluginFolder({"CadenzioHostile_throwingModuleEntry", "CadenzioGain", "CadenzioTwins"}));
        // The spy has to exist before the click, because the whole scan runs inside it and the
        // results are checked straight afterwards.
        QSignalSpy progress(&scanProgressCounter, &Counter::valueChanged);
        // The window's log drain runs while the modules are scanned.
        WindowLogLines logLines(window);
        scan->click();
        QCOMPARE(sortedTexts(table(), nameColumn),
                 QStringList({"Test Gain", "Test Gain Aux", "Test Gain Plain", "Test Twins"}));
        QCOMPARE(takeMessageBoxes(), QStringList({"Number of plugins found : 4"}));
        // At least two changes are expected, up during the scan and back to 0 at its end, where
        // the progress bar follows the counter.
        QVERIFY(progress.count() >= 2);
        QCOMPARE(progress.last().first().toInt(), 0);
        QCOMPARE(in<QProgressBar>("pluginProgressBar")->value(), 0);
        QVERIFY(in<QLabel>("pluginInfoLabel")->text().isEmpty());
        const QStringList log = logLines.take();
        // Exactly one log line names the module, so it is neither passed over in silence nor
        // reported twice.
        QVERIFY2(log.filter("CadenzioHostile_throwingModuleEntry.vst3\" threw an exception").size() == 1,
                 qPrintable(log.join('\n')));
        // Waiting runs the event loop, so timers behind the blinking get their turn before the
        // style sheet is checked.
        QTest::qWait(600);
        QVERIFY(scan->styleSheet().isEmpty());
        // A scan of new files only finds nothing more.
        in<QPushButton>("ScanOnlyNew")->click();
        // The module that threw is not counted as new here either, and the four rows stay as they
        // were.
        QCOMPARE(takeMessageBoxes(), QStringList({"Number of new plugins found : 0"}));
        QCOMPARE(table()->rowCount(), 4);
    }

    // The real bundles built by others, beside the project.
    void aScanOfTheThirdPartyBundles()
    {
        const QDir shared(CADENZIO_THIRD_PARTY_PLUGINS);
        if (!shared.exists())
            QSKIP("No third-party plug-ins to test against");
        open();
        in<QPlainTextEdit>("pluginPaths")->setPlainText(shared.absolutePath());
        in<QPushButton>("pushButton")->click();
        QStringList paths;
        for (int row = 0; row < table()->rowCount(); ++row)
            paths.append(QFileInfo(table()->item(row, pathColumn)->text()).fileName());
        // A module with several classes has a row for each, so its file name is reduced to one
        // before the comparison. The test then demands that every bundle gives at least one row
        // and that no other file appears.
        paths.removeDuplicates();
        paths.sort();
        QStringList bundles = shared.entryList({"*.vst3"}, QDir::Dirs);
        bundles.sort();
        QCOMPARE(paths, bundles);
        QVERIFY(sortedTexts(table(), nameColumn).contains("AGain SideChain VST3"));
    }

    // --- Folders ---

    void theDefaultFoldersAreTheLinuxOnes()
    {
        // This makes sure that at least one default folder exists; whether the other two do
        // depends on the machine.
        QDir().mkpath(QDir::homePath() + "/.vst3");
        open();
        QPlainTextEdit* paths = in<QPlainTextEdit>("pluginPaths");
        paths->setPlainText("/somewhere/else");
        in<QPushButton>("pushButtonAddDefaultPath")->click();
        QStringList expected = {"/somewhere/else"};
        for (const QString& folder :
             {QDir::homePath() + "/.vst3", QString("/usr/lib/vst3"), QString("/usr/local/lib/vst3")}) {
            // Default folders that do not exist are not added. Those that do come after the paths
            // already entered, in the order of this list.
            if (QFileInfo(folder).isDir())
                expected.append(QFileInfo(folder).absoluteFilePath());
        }
        QCOMPARE(paths->toPlainText().split('\n'), expected);
        QCOMPARE(takeMessageBoxes(), QStringList());
        // A second click adds no line twice; it reports the folder as already listed and leaves
        // the text alone.
        in<QPushButton>("pushButtonAddDefaultPath")->click();
        QCOMPARE(takeMessageBoxes(), QStringList({"Default path is already in the list!"}));
        QCOMPARE(paths->toPlainText().split('\n'), expected);
    }
};

// The moc file included below holds the meta-object code that Q_OBJECT needs for a class defined
// in a .cpp file; without it the test would not link.
CADENZIO_TEST_MAIN(TestPreferencesPlugins)
#include "tst_preferencesplugins.moc"
