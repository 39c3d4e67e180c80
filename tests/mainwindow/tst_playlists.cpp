// Playlists in the main window: the songs of the one-playlist tree with the search, the
// one-playlist view and the splitter, opening a playlist's song (inside the Songs folder
// only), and creating and editing playlists.
#include "mainwindow/windowtarno2.h"
#include "mainwindow/windowtarno2form.h"
#include "platform/desktopservices.h"

#include "logdrain.h"
#include "nulldriverwindow.h"
#include "testfiles.h"
#include "testmain.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// A window that records the songs it is asked to open instead of opening them.
class RecordingWindow : public WindowTarno2 {
public:
    using WindowTarno2::WindowTarno2;
    // No block may call this class's functions once it goes.
    ~RecordingWindow() override { stopEngine(); }

    // Returning true tells the caller that the song was opened. The path is kept exactly as handed
    // over, so tests can check how the window builds it; both flags are ignored.
    bool openSongFile(const QString& path, bool checkForAutoSave, bool checkForUnsavedOldProject) override
    {
        opened.append(path);
        return true;
    }

    // Paths in the order of the calls. init() empties the list after its own resets, so a test
    // sees only what it opened itself.
    QStringList opened;
};

// A free function has no object to keep its records in, so the list is a local static. It is
// returned by reference because callers append to it and clear it.
QStringList& filesOpenedOnTheDesktop()
{
    static QStringList files;
    return files;
}

// Installed as localFileOpener in initTestCase(). It reports success without starting a desktop
// program.
bool recordDesktopOpen(const QString& path)
{
    filesOpenedOnTheDesktop().append(path);
    return true;
}

// Answers the modal dialogs and pop-up menus as they open, one step each, in order, and
// writes down what each showed. A window beyond the steps is closed and noted, so that no
// test waits forever.
class DialogAnswers : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    // Must be constructed before the call that opens the first window: that call blocks in the
    // window's own event loop, and only the timer running inside that loop gets to answer.
    explicit DialogAnswers(std::vector<Step> steps)
        : steps(std::move(steps))
    {
        connect(&timer, &QTimer::timeout, this, &DialogAnswers::poll);
        timer.start(10);
    }

    // Only windows beyond the steps are noted here; the steps themselves write to the list they
    // were given. A test therefore appends this list to its own afterwards, so that an extra
    // window makes the comparison fail.
    QStringList seen;

    // Types the answer into a text question.
    static Step answer(const QString& text, QStringList& seen)
    {
        // The text is copied but the list is held by reference, so the list must outlive the
        // DialogAnswers object. The tests declare it before the inner block for that reason.
        return [text, &seen](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            if (!dialog) {
                seen.append(QStringLiteral("unexpected %1").arg(widget->metaObject()->className()));
                // Closing a window of the wrong kind lets the blocked call return, so the test
                // fails on its comparison instead of hanging.
                widget->close();
                return;
            }
            // Noted before anything is typed, so textValue() is still the name the dialog
            // suggested.
            seen.append(QStringLiteral("question %1 | %2 | %3")
                            .arg(dialog->windowTitle(), dialog->labelText(), dialog->textValue()));
            // Null means cancel, which is different from empty: an empty text that is not null
            // would be typed in and accepted.
            if (text.isNull()) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(text);
            dialog->accept();
        };
    }
    static Step cancel(QStringList& seen) { return answer(QString(), seen); }
    // Presses OK in a message box.
    static Step acknowledge(QStringList& seen)
    {
        return [&seen](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box) {
                seen.append(QStringLiteral("unexpected %1").arg(widget->metaObject()->className()));
                widget->close();
                return;
            }
            seen.append(QStringLiteral("box %1 | %2").arg(box->windowTitle(), box->text()));
            // The box must have an OK button, since button() returns null for one it does not
            // hold.
            box->button(QMessageBox::Ok)->click();
        };
    }
    // Chooses the entry of a pop-up menu.
    static Step choose(const QString& entry, QStringList& seen)
    {
        return [entry, &seen](QWidget* widget) {
            auto* menu = qobject_cast<QMenu*>(widget);
            if (!menu) {
                seen.append(QStringLiteral("unexpected %1").arg(widget->metaObject()->className()));
                widget->close();
                return;
            }
            QStringList entries;
            for (QAction* action : menu->actions())
                entries.append(action->text());
            // The whole list of entries is written down before one is looked for, so a test can
            // check the menu's content and order even when nothing gets chosen.
            seen.append(QStringLiteral("menu %1").arg(entries.join(QStringLiteral(" | "))));
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    // Making the action active and pressing Return goes the way a user does: the
                    // menu closes and its exec() returns the action. Calling trigger() on the
                    // action would leave the menu open.
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // No entry has the wanted text, so the menu is closed with nothing chosen.
            menu->close();
        };
    }

private:
    void poll()
    {
        // A pop-up menu is not a modal widget and has to be asked for separately. It comes first
        // because it lies on top of a dialog that may be open below it.
        QWidget* widget = QApplication::activePopupWidget();
        if (!widget)
            widget = QApplication::activeModalWidget();
        // Nothing to answer yet: the step is not used up, and the next tick looks again.
        if (!widget || !widget->isVisible())
            return;
        if (next < steps.size()) {
            // The index moves on whatever the step does, so a step that meets the wrong kind of
            // window is used up too.
            steps[next++](widget);
            return;
        }
        seen.append(QStringLiteral("extra %1").arg(widget->metaObject()->className()));
        widget->close();
    }

    std::vector<Step> steps;
    // Index of the step for the next window; it equals steps.size() once all are used.
    size_t next = 0;
    QTimer timer;
};

// Reads column 0 of the top level only, in the tree's order; child items are left out.
QStringList topTexts(const QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts.append(tree->topLevelItem(i)->text(0));
    return texts;
}

// Searches all levels for the full text in column 0, with letter case counting, and returns the
// first match. Null means absent, which refreshInTheOnePlaylistView() uses as a check.
QTreeWidgetItem* findItem(const QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

// One folder and one window serve all the tests, so each test depends on init() for a clean state
// and must put back the files it changes.
class TestPlaylists : public QObject {
    Q_OBJECT

private:
    // Declared before the window so that it is destroyed after it: the directory is deleted only
    // when nothing uses it any more.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<RecordingWindow> window;

    // Usable only once initTestCase() has created the window.
    Ui::WindowTarno2& ui() const { return *window->ui; }
    QString dataPath(const QString& name) const { return folder->filePath(name); }

    // Selects the playlist in the playlist tree, which shows it in the one-playlist tree.
    void selectPlaylist(const QString& name)
    {
        // Selecting an item that is already selected emits no signal. Clearing first makes the
        // choice a real change, even for the playlist chosen last.
        ui().playListTreeWidget->clearSelection();
        QTreeWidgetItem* item = findItem(ui().playListTreeWidget, name);
        QVERIFY(item);
        item->setSelected(true);
    }

    // As the mouse does it: the first click chooses the playlist.
    void doubleClickPlaylist(const QString& name)
    {
        selectPlaylist(name);
        QTreeWidgetItem* item = findItem(ui().playListTreeWidget, name);
        // A failed QVERIFY leaves only the function it stands in, so a failure in selectPlaylist()
        // does not stop this one and the item is checked again.
        QVERIFY(item);
        // The slot is called directly with the item's index; no double-click event is sent.
        window->on_playListTreeWidget_doubleClicked(ui().playListTreeWidget->indexFromItem(item));
    }

private Q_SLOTS:
    void initTestCase()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(QDir().mkpath(dataPath("Songs/Live")));
        QVERIFY(QDir().mkpath(dataPath("Playlists")));
        writeFile(dataPath("Songs/Opening.xml"), "<Cadenzio/>");
        writeFile(dataPath("Songs/Live/Ballad.xml"), "<Cadenzio/>");
        // A song, an empty line, a note, a song in a subfolder with its extension in capitals.
        writeFile(dataPath("Playlists/Gig.txt"), "Opening.xml\n\nSet two after the break\nLive/Ballad.XML\n");
        // Both lines name ".xml" and so count as songs. The first climbs at once; the second
        // starts inside: "Live/.." comes back to Songs, and the next ".." leaves it.
        writeFile(dataPath("Playlists/Escape.txt"), "../../MyConf.xml\nLive/../../outside.xml\n");
        QVERIFY(makeNullDriverPortFile(folder->path()));
        // QTemporaryDir::path() has no slash at its end, so one is added here.
        window = std::make_unique<RecordingWindow>(qApp, folder->path() + "/");
        window->startEngine();
        window->resize(1300, 900);
        window->show();
        // The tests check isVisible() and splitter sizes, which mean something only when the
        // window itself is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        localFileOpener = &recordDesktopOpen;
    }

    void cleanupTestCase() { window.reset(); }

    // Runs before each test and each data row. The one-playlist view is left first, because a
    // refresh inside it would skip the song tree; the records are cleared last, so that nothing
    // the reset causes is counted.
    void init()
    {
        if (window->isOnePlaylistViewShown())
            window->on_hidePlayListButton_clicked();
        // Clearing the field would otherwise run a search right away; refreshBrowsers() below
        // fills the trees with the empty search instead.
        const QSignalBlocker blockSearch(ui().lineEditSearchFilter);
        ui().lineEditSearchFilter->clear();
        ui().songTreeWidget->clearSelection();
        ui().playListTreeWidget->clearSelection();
        // The songs chosen in the one-playlist tree are remembered here as paths, and a former
        // test's choice must not carry over.
        window->onePlayListTreePaths.clear();
        window->refreshBrowsers();
        window->opened.clear();
        filesOpenedOnTheDesktop().clear();
        // Throws away earlier log lines, so a test that counts them finds only its own.
        drainLogLines(window.get());
    }

    // Only lines naming ".xml" (any case) are songs, kept as written.
    void songsOfAPlaylist()
    {
        selectPlaylist("Gig.txt");
        QTreeWidget* songs = ui().onePlayListTree;
        QCOMPARE(topTexts(songs), (QStringList{"Opening.xml", "Live/Ballad.XML"}));
        QCOMPARE(songs->headerItem()->text(0), QString("Gig.txt"));
        QCOMPARE(window->getNbOfSongsInPlaylist(), 2);
        QCOMPARE(window->getSongFromPlaylist(0), QString("Opening.xml"));
        // Indexes count songs, not lines: song 1 stands in the fourth line of Gig.txt. An index
        // below 0 or past the last song gives an empty string.
        QCOMPARE(window->getSongFromPlaylist(1), QString("Live/Ballad.XML"));
        QCOMPARE(window->getSongFromPlaylist(-1), QString());
        QCOMPARE(window->getSongFromPlaylist(2), QString());
    }

    // "break" occurs in the note of Gig.txt, yet finds nothing, because only song lines are
    // searched. ".xml" finds "Live/Ballad.XML" as well, since case does not count.
    void searchInAPlaylist_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("songs");
        QTest::newRow("other letter case") << "bALLAD" << QStringList{"Live/Ballad.XML"};
        QTest::newRow("a note is no song") << "break" << QStringList{};
        QTest::newRow("every song") << ".xml" << QStringList{"Opening.xml", "Live/Ballad.XML"};
    }
    void searchInAPlaylist()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, songs);
        doubleClickPlaylist("Gig.txt");
        ui().lineEditSearchFilter->setText(search);
        // Compared without running the event loop, so the search must take effect within
        // setText().
        QCOMPARE(topTexts(ui().onePlayListTree), songs);
        // The count follows the search: "bALLAD" leaves 1 of the 2 songs.
        QCOMPARE(window->getNbOfSongsInPlaylist(), int(songs.size()));
        // The playlist stays chosen although the search hides its name.
        QCOMPARE(window->playListTreePaths, QStringList{"/Gig.txt"});
    }

    void enteringAndLeavingTheOnePlaylistView()
    {
        QSplitter* splitter = ui().treeBrowserVSplitter;
        window->applySplitterSizes(splitter, "150, 150, 200, 0, 0, 100", nullptr, 0);
        QCoreApplication::processEvents();
        // The splitter fits the requested sizes to its real height, so the result is read back
        // here and not compared with the numbers above.
        const QList<int> before = splitter->sizes();
        const QString beforeText = WindowTarno2::splitterSizesToString(splitter);
        findItem(ui().songTreeWidget, "Opening.xml")->setSelected(true);

        doubleClickPlaylist("Gig.txt");
        QVERIFY(window->isOnePlaylistViewShown());
        for (QWidget* hidden :
             {static_cast<QWidget*>(ui().pluginTreeWidget), static_cast<QWidget*>(ui().chainTreeWidget),
              static_cast<QWidget*>(ui().songTreeWidget)})
            QVERIFY(hidden->isHidden());
        for (QWidget* shown :
             {static_cast<QWidget*>(ui().onePlayListTree), static_cast<QWidget*>(ui().hidePlayListButton),
              static_cast<QWidget*>(ui().playListTreeWidget)})
            QVERIFY(shown->isVisible());
        // The sizes from before the view are kept as text, which is what leaving it has to
        // restore.
        QCOMPARE(window->treeBrowserVSplitterSizes, beforeText);
        QCOMPARE(window->splitterDefaultSizes.value(splitter), (QList<int>{0, 0, 0, 200, 50, 100}));
        QCOMPARE(window->onePlayListTreePaths, QStringList{"/Opening.xml"});
        QCOMPARE(topTexts(ui().onePlayListTree), (QStringList{"Opening.xml", "Live/Ballad.XML"}));
        // The song chosen in the song tree is chosen in the playlist too.
        QCOMPARE(ui().onePlayListTree->selectedItems().size(), 1);
        QCOMPARE(ui().onePlayListTree->selectedItems().first()->text(0), QString("Opening.xml"));

        ui().onePlayListTree->clearSelection();
        findItem(ui().onePlayListTree, "Live/Ballad.XML")->setSelected(true);
        QCOMPARE(ui().labelInformation->text(), QString("Live/Ballad.XML"));
        QTest::mouseClick(ui().hidePlayListButton, Qt::LeftButton);
        QVERIFY(!window->isOnePlaylistViewShown());
        QVERIFY(ui().hidePlayListButton->isHidden());
        for (QWidget* shown : {static_cast<QWidget*>(ui().pluginTreeWidget),
                               static_cast<QWidget*>(ui().chainTreeWidget), static_cast<QWidget*>(ui().songTreeWidget)})
            QVERIFY(shown->isVisible());
        QVERIFY(ui().playListTreeWidget->selectedItems().isEmpty());
        QVERIFY(window->playListTreePaths.isEmpty());
        // The song last chosen in the playlist is the song tree's selection now.
        const QList<QTreeWidgetItem*> selected = ui().songTreeWidget->selectedItems();
        QCOMPARE(selected.size(), 1);
        // The playlist says "Live/Ballad.XML" and the file is Ballad.xml inside Live, so the match
        // ignores case and follows the folder part down the tree.
        QCOMPARE(selected.first()->text(0), QString("Ballad.xml"));
        QCOMPARE(selected.first()->parent()->text(0), QString("Live"));
        QCOMPARE(window->splitterDefaultSizes.value(splitter), before);
        QCOMPARE(splitter->sizes(), before);
    }

    // While one playlist shows, a refresh leaves the hidden trees alone.
    void refreshInTheOnePlaylistView()
    {
        doubleClickPlaylist("Gig.txt");
        writeFile(dataPath("Songs/Encore.xml"), "<Cadenzio/>");
        writeFile(dataPath("Playlists/Gig.txt"), "Encore.xml\nOpening.xml\n");
        window->refreshBrowsers();
        QVERIFY(!findItem(ui().songTreeWidget, "Encore.xml"));
        QCOMPARE(topTexts(ui().onePlayListTree), (QStringList{"Encore.xml", "Opening.xml"}));
        window->on_hidePlayListButton_clicked();
        QVERIFY(findItem(ui().songTreeWidget, "Encore.xml"));
        QFile::remove(dataPath("Songs/Encore.xml"));
        // Other tests rely on these four lines, and creatingAPlaylist() compares them byte for
        // byte.
        writeFile(dataPath("Playlists/Gig.txt"), "Opening.xml\n\nSet two after the break\nLive/Ballad.XML\n");
    }

    void openingASongOfThePlaylist()
    {
        selectPlaylist("Gig.txt");
        window->on_onePlayListTree_itemDoubleClicked(findItem(ui().onePlayListTree, "Live/Ballad.XML"), 0);
        // The line is appended to "./Songs/" with its capitals unchanged.
        QCOMPARE(window->opened, QStringList{"./Songs/Live/Ballad.XML"});
    }

    // A playlist's line cannot reach files outside the Songs folder.
    void linesLeavingTheSongsFolderOpenNothing()
    {
        selectPlaylist("Escape.txt");
        QCOMPARE(window->getNbOfSongsInPlaylist(), 2);
        for (int i = 0; i < 2; ++i)
            window->on_onePlayListTree_itemDoubleClicked(ui().onePlayListTree->topLevelItem(i), 0);
        QCOMPARE(window->opened, QStringList{});
        const QStringList lines = drainLogLines(window.get());
        QCOMPARE(lines.filter("leaves the Songs folder").size(), 2);
        QVERIFY2(lines.filter("Song path \"../../MyConf.xml\" leaves the Songs folder: not opened").size() == 1,
                 qPrintable(lines.join('\n')));
    }

    // A taken name and a name that would leave the Playlists folder are asked again.
    void creatingAPlaylist()
    {
        findItem(ui().songTreeWidget, "Opening.xml")->setSelected(true);
        QStringList seen;
        {
            // Seven windows are expected: "Gig" is taken because Gig.txt exists, two names contain
            // a slash, and each refusal brings a box and a new question. "Set one.txt" is
            // accepted, and its extension is not added twice.
            DialogAnswers answers({DialogAnswers::answer("Gig", seen), DialogAnswers::acknowledge(seen),
                                   DialogAnswers::answer("../Escaped", seen), DialogAnswers::acknowledge(seen),
                                   DialogAnswers::answer("Tour/Set", seen), DialogAnswers::acknowledge(seen),
                                   DialogAnswers::answer("Set one.txt", seen)});
            window->createPlaylist(window.get());
            seen += answers.seen;
        }
        const QString question = "question New playlist | Please enter a playlist name | newPlaylist";
        const QString invalid = "box Warning | A playlist name holds no \"/\" or \"\\\" and does not begin with "
                                "\".\", provide a new name";
        // Every question shows "newPlaylist" again, not the name just refused.
        QCOMPARE(seen, (QStringList{question, "box Warning | File already exists, provide a new name", question,
                                    invalid, question, invalid, question}));
        const QString created = dataPath("Playlists/Set one.txt");
        // The song selected in the song tree becomes the new playlist's only line.
        QCOMPARE(fileContent(created), QByteArray("Opening.xml\n"));
        QCOMPARE(filesOpenedOnTheDesktop(), QStringList{created});
        QVERIFY(!QFileInfo::exists(dataPath("Escaped.txt")));
        QVERIFY(!QFileInfo::exists(dataPath("Playlists/Tour")));
        QCOMPARE(fileContent(dataPath("Playlists/Gig.txt")),
                 QByteArray("Opening.xml\n\nSet two after the break\nLive/Ballad.XML\n"));
        QFile::remove(created);
    }

    void cancellingCreatesNothing()
    {
        const QStringList before = QDir(dataPath("Playlists")).entryList(QDir::Files);
        QStringList seen;
        {
            DialogAnswers answers({DialogAnswers::cancel(seen)});
            window->createPlaylist(window.get());
            seen += answers.seen;
        }
        // One window in all: cancelling brings neither a warning nor a second question.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(QDir(dataPath("Playlists")).entryList(QDir::Files), before);
        QVERIFY(filesOpenedOnTheDesktop().isEmpty());
    }

    // Without a chosen song the new playlist holds one empty line.
    void playlistMenuCreatesAndEdits()
    {
        QStringList seen;
        {
            // One object answers both windows: the menu first, then the question that the chosen
            // entry opens.
            DialogAnswers answers(
                {DialogAnswers::choose("Create Playlist...", seen), DialogAnswers::answer("Late", seen)});
            window->on_playListTreeWidget_customContextMenuRequested(QPoint(5, 5));
            seen += answers.seen;
        }
        QCOMPARE(seen.first(), QString("menu Create Playlist... | Edit Playlist..."));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(fileContent(dataPath("Playlists/Late.txt")), QByteArray("\n"));
        QCOMPARE(filesOpenedOnTheDesktop(), QStringList{dataPath("Playlists/Late.txt")});
        QFile::remove(dataPath("Playlists/Late.txt"));

        filesOpenedOnTheDesktop().clear();
        // Late.txt was just deleted, so the playlist tree is read again to drop it.
        window->refreshBrowsers();
        {
            DialogAnswers answers({DialogAnswers::choose("Edit Playlist...", seen)});
            window->on_playListTreeWidget_customContextMenuRequested(QPoint(5, 5));
        }
        // With no playlist selected, the edit entry opens nothing; with Gig.txt selected below,
        // the same entry opens that file.
        QVERIFY(filesOpenedOnTheDesktop().isEmpty());
        selectPlaylist("Gig.txt");
        {
            DialogAnswers answers({DialogAnswers::choose("Edit Playlist...", seen)});
            window->on_playListTreeWidget_customContextMenuRequested(QPoint(5, 5));
        }
        QCOMPARE(filesOpenedOnTheDesktop(), QStringList{dataPath("Playlists/Gig.txt")});
    }

    void onePlaylistMenuOffersSnapshots()
    {
        selectPlaylist("Gig.txt");
        QStringList seen;
        {
            DialogAnswers answers({DialogAnswers::choose("", seen)});
            window->on_onePlayListTree_customContextMenuRequested(QPoint(5, 5));
            seen += answers.seen;
        }
        // answers.seen is part of the comparison, so a further window after the menu would fail
        // the test as well.
        QCOMPARE(seen, QStringList{"menu Save snapshot (for all song in playlist) | Save snapshot (for all song in "
                                   "playlist) as..."});
    }
};

CADENZIO_TEST_MAIN(TestPlaylists)
#include "tst_playlists.moc"
