/*
 * Drives the interface browser much as a user does, selecting tree items, typing in the search
 * field and clicking buttons, then checks the trees, preview, console, launches and copies.
 * initTestCase writes small QML files into a factory and a user folder, installs the program's
 * message handler and opens one browser, which all slots share. Qt Test runs the slots in the
 * order of their declaration. Those that work on a tree therefore choose their tab first, since an
 * earlier slot may have left the other one open.
 */
#include "app/qtmessagehandler.h"
#include "mainwindow/customtabwidget.h"
#include "mainwindow/windowtarno2form.h"
#include "remote/customquickview.h"
#include "remote/dialoginterfacebrowser.h"
#include "remote/myqmlinterface.h"
#include "script/myscriptbutton.h"

#include "commands/commandfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// A valid interface for the tests that need one that loads; Broken.qml in initTestCase is the
// counterpart that does not.
const QByteArray surfaceQml = "import QtQuick\n"
                              "Rectangle { width: 200; height: 100\n"
                              "  signal cdzExecute(string type, string action, string parameters) }\n";

// The column-0 texts of the tree, each with its folders ("Sub/Mixer.qml"), in order.
QStringList listed(const QTreeWidget* tree)
{
    // A std::function, because a lambda held in an auto variable cannot call itself. "Sub" has a
    // child, so it adds no entry of its own but hands "Sub/" down, and the child is listed as
    // "Sub/Mixer.qml".
    QStringList paths;
    std::function<void(const QTreeWidgetItem*, const QString&)> walk = [&](const QTreeWidgetItem* item,
                                                                           const QString& prefix) {
        const QString path = prefix + item->text(0);
        // Anything without children counts as a file, so an empty folder left in the tree would
        // show up in the list.
        if (item->childCount() == 0)
            paths.append(path);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), path + "/");
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), QString());
    return paths;
}

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text)
{
    // Looks through all levels for the bare text of column 0, so "Mixer.qml" is found inside "Sub"
    // without its folder. Of several equal names the first is taken.
    const QList<QTreeWidgetItem*> items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

// The interface browser: both trees, search and kept selection, the preview and its
// console, launches, script buttons, copies.
class TestInterfaceBrowser : public QObject {
    Q_OBJECT

private:
    // Owns the window; the window pointer below is borrowed from it and is invalid once the
    // fixture is reset.
    std::unique_ptr<CommandFixture> fixture;
    WindowTarno2* window = nullptr;
    DialogInterfaceBrowser* browser = nullptr;
    QString factoryInterfaces;
    QString userInterfaces;
    QtMessageHandler previousHandler = nullptr;

    // Finds a widget of the browser by its object name. A missing one ends the whole run through
    // qFatal, so callers use the result without a null check; QVERIFY would not do here, as it
    // returns without a value.
    template <typename Widget>
    Widget* field(const char* name) const
    {
        auto* widget = browser->findChild<Widget*>(QLatin1String(name));
        if (!widget)
            qFatal("no field %s", name);
        return widget;
    }
    QTreeWidget* factoryTree() const { return field<QTreeWidget>("treeWidgetFactory"); }
    QTreeWidget* userTree() const { return field<QTreeWidget>("treeWidget"); }
    QTextEdit* console() const { return field<QTextEdit>("textEditQmlConsole"); }

    // A failed QVERIFY leaves only this helper: the test is marked as failed, but the calling slot
    // carries on.
    void select(QTreeWidget* tree, const QString& text)
    {
        QTreeWidgetItem* item = findItem(tree, text);
        QVERIFY(item);
        tree->setCurrentItem(item);
    }

private Q_SLOTS:
    void initTestCase()
    {
        fixture = std::make_unique<CommandFixture>();
        window = fixture->window.get();
        // Set, and the files written, before the browser opens, so that its first listing already
        // finds them.
        window->factoryFolder = fixture->folder.filePath("Program");
        factoryInterfaces = window->factoryFolder + "/Interfaces";
        userInterfaces = window->dataFolder + "/Interfaces";
        writeFile(factoryInterfaces + "/Tools Panel.qml", surfaceQml);
        writeFile(factoryInterfaces + "/Sub/Mixer.qml", surfaceQml);
        // This file and the one in Scripts are there to be left out: bothTreesListTheirFolders
        // expects neither in the tree.
        writeFile(factoryInterfaces + "/CdzWidgets/Knob.qml", surfaceQml);
        writeFile(factoryInterfaces + "/Scripts/Hidden.qml", surfaceQml);
        writeFile(userInterfaces + "/Mine.qml", surfaceQml);
        // Ends in the middle of a property, so the QML engine reports a syntax error that names
        // this file.
        writeFile(userInterfaces + "/Broken.qml", "import QtQuick\nRectangle { width: \n");
        // The program's message handler carries QML messages to the browser's console.
        previousHandler = qInstallMessageHandler(qtMessageHandler);
        window->on_actionShow_Interface_Browser_triggered();
        browser = window->interfaceBrowser;
        QVERIFY(browser);
    }
    void cleanupTestCase()
    {
        // A local copy of the list, so the loop does not depend on what shownQmlInterfaces returns
        // while interfaces are being deleted. The preview is skipped because the browser is its
        // parent and deletes it.
        const QList<MyQMLInterface*> shown = shownQmlInterfaces();
        for (MyQMLInterface* qmlInterface : shown) {
            if (qmlInterface != browser->preview())
                delete qmlInterface;
        }
        // The window goes before the old handler returns, so messages from its teardown still pass
        // through the program's handler.
        fixture.reset();
        qInstallMessageHandler(previousHandler);
    }
    // Runs before each test, so a search text left by the one before, such as "tool", does not
    // hide the items the next one selects.
    void init() { field<QLineEdit>("lineEditFilter")->clear(); }

    void bothTreesListTheirFolders()
    {
        QCOMPARE(browser->windowTitle(), QString("Interfaces Browser"));
        QVERIFY(field<QCheckBox>("checkBoxAlwaysInTop")->isChecked());
        browser->setCurrentTab(1);
        QCOMPARE(listed(userTree()), QStringList({"Broken.qml", "Mine.qml"}));
        QCOMPARE(window->nbOfInterfaces, 2);
        // Editing goes with the user's files and copying with the factory's, so the two buttons
        // swap states when the tab changes.
        QVERIFY(field<QPushButton>("pushButtonEditSelected")->isEnabled());
        QVERIFY(!field<QPushButton>("pushButtonCopySelected")->isEnabled());
        browser->setCurrentTab(0);
        QCOMPARE(window->interfaceBrowserTabIndex, 0);
        // The shared components and the scripts folder are not interfaces.
        QStringList factoryFiles = listed(factoryTree());
        // Sorted because only the set of files matters here; in the user tree above the order is
        // checked too.
        factoryFiles.sort();
        QCOMPARE(factoryFiles, QStringList({"Sub/Mixer.qml", "Tools Panel.qml"}));
        QVERIFY(!field<QPushButton>("pushButtonEditSelected")->isEnabled());
        QVERIFY(field<QPushButton>("pushButtonCopySelected")->isEnabled());
    }

    void searchKeepsTheSelection()
    {
        browser->setCurrentTab(0);
        select(factoryTree(), "Mixer.qml");
        QCOMPARE(browser->selectedName(), QString("Sub/Mixer.qml"));
        auto* search = field<QLineEdit>("lineEditFilter");
        // Lower-case "mix" has to find "Mixer.qml", so the search ignores case. The item selected
        // before must still be selected in the filtered tree.
        QTest::keyClicks(search, "mix");
        QCOMPARE(listed(factoryTree()), QStringList({"Sub/Mixer.qml"}));
        QCOMPARE(factoryTree()->selectedItems().size(), 1);
        QCOMPARE(factoryTree()->selectedItems().first()->text(0), QString("Mixer.qml"));
        // Without this the next keys would be added to "mix", and "mixtool" matches nothing.
        search->clear();
        QTest::keyClicks(search, "tool");
        QCOMPARE(listed(factoryTree()), QStringList({"Tools Panel.qml"}));
    }

    void enterInTheSearchFieldNeitherClosesNorLaunches()
    {
        browser->setCurrentTab(0);
        select(factoryTree(), "Mixer.qml");
        auto* search = field<QLineEdit>("lineEditFilter");
        search->setFocus();
        // Compared with a count taken beforehand, since interfaces may already exist under the
        // window.
        const qsizetype before = window->findChildren<MyQMLInterface*>().size();
        // Return and the keypad's Enter are different keys in Qt, and a dialog can pass either on
        // to its default button, so both are tried.
        QTest::keyClick(search, Qt::Key_Return);
        QTest::keyClick(search, Qt::Key_Enter);
        QVERIFY(browser->isVisible());
        QCOMPARE(window->findChildren<MyQMLInterface*>().size(), before);
    }

    // The preview runs the QML, but its controls run nothing.
    void thePreviewShowsAndRunsNothing()
    {
        browser->setCurrentTab(1);
        select(userTree(), "Mine.qml");
        QVERIFY(browser->preview());
        QTRY_VERIFY_WITH_TIMEOUT(field<QQuickWidget>("quickWidget")->isVisible(), slowMachineTimeoutMs);
        QCOMPARE(browser->preview()->parent(), browser);
        // disconnect returns true only when it has removed a connection, so false shows that the
        // preview's signal was never tied to the window's command slot.
        QVERIFY(!QObject::disconnect(browser->preview(), &MyQMLInterface::cdzExecute, window,
                                     &WindowTarno2::onQmlCdzExecuteReceived));
        // The preview counts as a shown interface, which is why other slots compare with an
        // earlier count and cleanupTestCase has to skip it.
        QVERIFY(shownQmlInterfaces().contains(browser->preview()));
    }

    void thePreviewShowsQmlErrorsInItsConsole()
    {
        browser->setCurrentTab(1);
        select(userTree(), "Broken.qml");
        // The error gets here through the message handler installed in initTestCase; without that
        // handler the console would stay empty.
        QTRY_VERIFY_WITH_TIMEOUT(console()->toPlainText().contains("Broken.qml"), slowMachineTimeoutMs);
        QVERIFY(!field<QQuickWidget>("quickWidget")->isVisible());
        // Resizing reloads the preview and clears the console first.
        console()->append("old line");
        // The width has to change really, as Qt sends no resize event for an unchanged size. The
        // check then waits, so the reload may come later.
        browser->resize(browser->width() + 40, browser->height());
        QTRY_VERIFY_WITH_TIMEOUT(!console()->toPlainText().contains("old line"), slowMachineTimeoutMs);
    }

    void consoleFontStopsAtItsLimits()
    {
        QFont font = console()->font();
        // A known start in points, as a font sized in pixels reports a point size of -1.
        font.setPointSize(10);
        console()->setFont(font);
        // Even at one point a click, ten clicks down from 10 would reach 0 and fifty up from 8
        // would reach 58, so both runs push past the limits of 8 and 48.
        for (int i = 0; i < 10; ++i)
            field<QPushButton>("pushButtonSmallerFont")->click();
        QCOMPARE(console()->font().pointSize(), 8);
        for (int i = 0; i < 50; ++i)
            field<QPushButton>("pushButtonLargerFont")->click();
        QCOMPARE(console()->font().pointSize(), 48);
    }

    void doubleClickLaunchesInAWindow()
    {
        browser->setCurrentTab(0);
        select(factoryTree(), "Tools Panel.qml");
        const qsizetype before = shownQmlInterfaces().size();
        QTreeWidgetItem* item = findItem(factoryTree(), "Tools Panel.qml");
        // Emitting the tree's signal directly needs no mouse position and no item scrolled into
        // view.
        Q_EMIT factoryTree()->itemDoubleClicked(item, 0);
        QTRY_COMPARE_WITH_TIMEOUT(shownQmlInterfaces().size(), before + 1, slowMachineTimeoutMs);
        // Relies on the newest interface being last in the list.
        MyQMLInterface* launched = shownQmlInterfaces().last();
        QCOMPARE(launched->view()->title(), QString("[Factory] Tools Panel.qml"));
        QCOMPARE(launched->flags(), 1u);
    }

    void launchInATabThatItFills()
    {
        browser->setCurrentTab(1);
        select(userTree(), "Mine.qml");
        field<QCheckBox>("checkBoxFitScreen")->setChecked(true);
        QTabWidget* tabs = window->ui->tabWidgetMain;
        // The old count is also the index of the new tab, as it is expected at the end.
        const int count = tabs->count();
        field<QPushButton>("pushButtonLaunchInterfaceInTab")->click();
        QCOMPARE(tabs->count(), count + 1);
        QCOMPARE(tabs->tabText(count), QString("Mine.qml"));
        // Fetched before removeTab, which takes the page out of the tab widget without deleting
        // it; the test has to do that itself.
        QWidget* page = tabs->widget(count);
        tabs->removeTab(count);
        delete page;
    }

    void scriptButtonsLaunchTheQuotedPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("color");
        // The label drops both folder and ending, "Sub/Mixer.qml" giving "Mixer", while the
        // argument keeps the whole relative path.
        QTest::newRow("factory") << "Sub/Mixer.qml" << true << "launchFactoryQmlInterface"
                                 << "Mixer" << 0 << "005400";
        QTest::newRow("user") << "Mine.qml" << false << "launchQmlInterface"
                              << "Mine" << 1 << "1b558e";
    }
    void scriptButtonsLaunchTheQuotedPath()
    {
        QFETCH(QString, name);
        QFETCH(bool, factory);
        QFETCH(QString, command);
        QFETCH(QString, label);
        QFETCH(int, row);
        QFETCH(QString, color);
        const InterfaceScriptButton button = interfaceScriptButton(name, factory);
        QCOMPARE(button.command, command);
        QCOMPARE(button.arguments, "\"" + name + "\"");
        QCOMPARE(button.label, label);
        QCOMPARE(button.row, row);
        QCOMPARE(button.description, "Launch the following QML Interface: \"" + name + "\"");
        QCOMPARE(button.color, color);
    }

    // The browser's button places a command button that launches the selected interface,
    // not tied to the song, and shows the script-button panel.
    void theScriptButtonIsPlacedInThePanel()
    {
        // Hidden first, so that the checked action at the end proves that the click has shown the
        // panel.
        window->showScriptButtonPanel(false);
        const size_t before = window->scriptButtons.size();
        browser->setCurrentTab(1);
        select(userTree(), "Mine.qml");
        field<QPushButton>("pushButtonLinkToScriptButton")->click();
        QCOMPARE(window->scriptButtons.size(), before + 2); // the panel's and the window's copy
        // The size from before the click is the index of the first button added.
        const MyScriptButton* button = window->scriptButtons[before];
        QCOMPARE(button->filename, QString("launchQmlInterface"));
        QCOMPARE(button->arguments, QString("\"Mine.qml\""));
        QCOMPARE(button->buttonLabel, QString("Mine"));
        QVERIFY(button->isACommand);
        QVERIFY(!button->songSpecific);
        QVERIFY(window->ui->actionScript_buttons->isChecked());
        // Takes the added buttons out again for later slots; the button pointer must not be used
        // after this.
        window->deleteScriptButtonPair(window->scriptButtons[before]);
    }

    // Copying a factory interface puts it with what it uses into the user's folder.
    void copyingIntoTheUsersFolder()
    {
        writeFile(factoryInterfaces + "/Sub/knob.png", "PNG");
        // For this test the interface refers to an image beside it, so that the copy has something
        // to bring along.
        writeFile(factoryInterfaces + "/Sub/Mixer.qml", "import QtQuick\nImage { source: \"knob.png\" }\n");
        browser->setCurrentTab(0);
        select(factoryTree(), "Mixer.qml");
        QString proposed;
        // Stands in for the file dialog. It records the proposed path and answers with another
        // name, so the two can be told apart: the copy must follow the answer.
        browser->copyDestinationChooser = [&](const QString& path) {
            proposed = path;
            return userInterfaces + "/Mixer2.qml";
        };
        field<QPushButton>("pushButtonCopySelected")->click();
        // The lambda holds a reference to the local variable proposed, so it must not outlive this
        // slot.
        browser->copyDestinationChooser = nullptr;
        QCOMPARE(proposed, userInterfaces + "/Mixer.qml");
        // The companion folder is named after the chosen file, Mixer2.qml giving "Mixer2", and the
        // quoted reference is rewritten to point into it.
        QCOMPARE(fileContent(userInterfaces + "/Mixer2.qml"),
                 QByteArray("import QtQuick\nImage { source: \"Mixer2/knob.png\" }\n"));
        QVERIFY(QFileInfo::exists(userInterfaces + "/Mixer2/knob.png"));
        // Restores the factory file. Mixer2.qml stays in the user's folder, so
        // bothTreesListTheirFolders, which expects exactly two files there, has to run before this
        // slot.
        writeFile(factoryInterfaces + "/Sub/Mixer.qml", surfaceQml);
    }
};

CADENZIO_TEST_MAIN(TestInterfaceBrowser)
#include "tst_interfacebrowser.moc"
