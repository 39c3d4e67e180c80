// Every question, dialog and menu that a chain strip, a mixer strip, a plug-in slot or a
// command opens runs an event loop of its own, and OSC is served inside it. A peer without
// permissions deletes the track the loop belongs to, or all loops, or all markers, while it
// is up; then the performer answers it. Nothing the loop holds is freed under it (this test
// runs under AddressSanitizer too): a deleted track's loops are closed first, as cancelled,
// its chain leaves the song at once and the strip goes once they have ended; whatever else
// is open stays and is answered as usual.
#include "app/messagelog.h"
#include "app/midiassignment.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/windowtarno2.h"
#include "midi/dialogmidiassign.h"
#include "midi/dialogmidilearn.h"
#include "midi/dialogmidiunlearn.h"
#include "model/enginelocks.h"
#include "model/eventmarker.h"
#include "model/loop.h"
#include "model/song.h"
#include "model/track.h"
#include "platform/osc/qoscmessage.h"
#include "remote/myoscconnection.h"
#include "widgets/chainwidget.h"
#include "widgets/consolewidget.h"
#include "widgets/dialogchoosecolor.h"
#include "widgets/dialogchoosesidechaininputs.h"
#include "widgets/pluginwidget.h"

#include "commands/commandfixture.h"
#include "engine/pluginfixtures.h"
#include "messageboxes.h"
#include "oscpeers.h"
#include "testmain.h"
#include "windowloglines.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <memory>

namespace {

const QString closedText =
    QStringLiteral("Track \"Keys\" is deleted: its open dialogs and menus close first, as cancelled.");
constexpr int volumeLearnIndex = 0;
constexpr int panLearnIndex = 2;
constexpr int parameterLearnColumn = 6;

// A window on the Null driver with a track "Keys" (a record loop, the plug-in "Test Gain" in
// its strip and its mixer strip), a track "Bass", a section marker, and the OSC connection
// "Pad" without permissions.
struct Scene {
    Scene()
    {
        WindowTarno2* window = fixture.window.get();
        if (!window)
            return;
        addRecord(window->pluginCatalogue, "Test Gain", true, testBundle("CadenzioGain"), {}, {"Fx"});
        keys = window->addChain(QStringLiteral("Keys"));
        window->addChain(QStringLiteral("Bass"));
        if (!keys || !keys->chainWidget || !keys->track)
            return;
        keys->track->addLoop("A", QStringLiteral("loop-a"), 1.0, 2.0, Loop::recordLoop,
                             {.sort = true, .lockEngine = true, .placeRow = true});
        window->songInfo.addMarker(QStringLiteral("Verse"), EventMarker::sectionMarker, 5.0, true);
        stripSlot = keys->chainWidget->addPlugin(QStringLiteral("Test Gain"), -1, true, false, false);
        if (stripSlot && stripSlot->twin)
            std::swap(stripSlot, stripSlot->twin); // addPlugin gives the mixer strip's slot
        padPort = freeUdpPort();
        bool nameExists = false;
        bool portInUse = false;
        pad = window->addOscConnection("Pad", "127.0.0.1", padPort, freeUdpPort(), nameExists, portInUse);
    }
    ~Scene()
    {
        WindowTarno2* window = fixture.window.get();
        while (window && !window->songChains.empty() && window->songChains.back()->chainWidget)
            delete window->songChains.back()->chainWidget;
    }
    bool ready() const
    {
        return keys && stripSlot && stripSlot->twin && pad && pad->active && !pad->allowPrivilegedCommands
               && keys->chainWidget->consoleWidget;
    }
    WindowTarno2& window() const { return *fixture.window; }
    ChainWidget* strip() const { return keys->chainWidget; }

    // Learned controls that the unlearn dialogs list.
    void learnControls()
    {
        const QMutexLocker locker(&engineMutex);
        for (int eventId : {volumeLearnIndex, panLearnIndex}) {
            MidiAssignment assignment;
            assignment.name = "Control Chain";
            assignment.eventId = eventId;
            assignment.scope = MidiAssignment::chainScope;
            keys->midiAssignments.push_back(assignment);
        }
        MidiAssignment editor;
        editor.name = "Show Plugin Interface";
        editor.scope = MidiAssignment::pluginScope;
        stripSlot->plugin->midiAssignments.push_back(editor);
    }

    // Sends the command line (words, a trailing number as an integer) as Pad's peer does.
    void sendOverOsc(const QString& line)
    {
        QStringList words = line.split(QLatin1Char(' '));
        QOscMessage message(QStringLiteral("/script/") + words.takeFirst());
        for (const QString& word : words) {
            bool isNumber = false;
            const int number = word.toInt(&isNumber);
            message.append(isNumber ? QOscValue::int32(number) : QOscValue::string(word));
        }
        peer.writeDatagram(message.package(), QHostAddress::LocalHost, padPort);
    }

    bool hasChain(const QString& name) const
    {
        for (const FxChain* chain : fixture.window->songChains) {
            if (chain->Name == name)
                return true;
        }
        return false;
    }

    CommandFixture fixture;
    FxChain* keys = nullptr;
    PluginWidget* stripSlot = nullptr;
    MyOscConnection* pad = nullptr;
    quint16 padPort = 0;
    QUdpSocket peer;
};

// The popup menu or modal widget on top, or null.
QWidget* topLoopWidget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    return QApplication::activeModalWidget();
}

// Runs work once, on the first turn of the event loop at which found gives a widget (and
// from that loop, as a user's click would). The watch goes with the row's context.
void whenShown(QObject* context, std::function<QWidget*()> found, std::function<void(QWidget*)> work)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, [timer, found, work] {
        QWidget* widget = found();
        if (!widget)
            return;
        timer->stop();
        timer->deleteLater();
        work(widget);
    });
    timer->start(10);
}

// Follows a menu entry: once a popup shows, chooses its entry of that text with the keys,
// as the menu's own choice (counted in followed).
void followEntry(QObject* context, const QString& text, QStringList* missing, std::shared_ptr<int> followed)
{
    whenShown(
        context, [] { return QApplication::activePopupWidget(); },
        [text, missing, followed](QWidget* popup) {
            ++*followed;
            auto* menu = qobject_cast<QMenu*>(popup);
            QAction* entry = nullptr;
            for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
                if (action->text() == text)
                    entry = action;
            }
            if (!entry) {
                missing->append(text);
                popup->close();
                return;
            }
            menu->setActiveAction(entry);
            QTest::keyClick(menu, Qt::Key_Return);
        });
}

// The performer's answer: a menu closed with nothing chosen, Yes (or OK) in a question, a
// file name in a file dialog, OK elsewhere.
void answer(QWidget* widget, const QString& folder)
{
    if (auto* menu = qobject_cast<QMenu*>(widget)) {
        menu->close();
    } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes ? yes : box->button(QMessageBox::Ok))->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(widget)) {
        files->selectFile(folder + QStringLiteral("/Answered.xml"));
        static_cast<QDialog*>(files)->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        dialog->accept();
    }
}

} // namespace

class TestDialogsUnderDeletion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QApplication::instance()); }

    void aDeletionWhileALoopRunsFreesNothingUnderIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("ofTheTrack");
        QTest::addColumn<bool>("answerDeletesTheTrack");
        QTest::addColumn<QString>("command");
        struct Way {
            const char* name;
            QStringList entries; // menu entries followed before the loop under test
            bool ofTheTrack;     // the loop belongs to the deleted track
            bool answerDeletesTheTrack = false;
        };
        const Way ways[] = {
            {"strip: delete question", {}, true, true},
            {"command deleteTrack: the strip's question", {}, true, true},
            {"strip: volume menu", {}, true},
            {"strip: volume value", {"Set volume..."}, true},
            {"strip: volume learn", {"MIDI learn..."}, true},
            {"strip: volume unlearn", {"Unlearn/Edit..."}, true},
            {"strip: plug-in area menu", {}, true},
            {"strip: plug-in chooser", {"Add plugin..."}, true},
            {"strip: save chain", {"Save chain..."}, true},
            {"strip: share chain", {"Share this chain..."}, true},
            {"strip: colour picker", {}, true},
            {"mixer: pan menu", {}, true},
            {"mixer: pan value", {"Set pan value..."}, true},
            {"mixer: pan learn", {"MIDI learn..."}, true},
            {"mixer: pan unlearn", {"Unlearn/Edit..."}, true},
            {"mixer: monitor play menu", {}, true},
            {"mixer: monitor pause menu", {}, true},
            {"mixer: name and colour", {}, true},
            {"mixer: volume menu", {}, true},
            {"plug-in: menu", {}, true},
            {"plug-in: learn", {"MIDI learn..."}, true},
            {"plug-in: unlearn", {"Unlearn/Edit..."}, true},
            {"plug-in: sidechain", {}, true},
            {"mixer plug-in: sidechain", {}, true},
            {"mixer plug-in: learn", {"MIDI learn..."}, true},
            {"plug-in: parameter learn", {}, true},
            {"command printInBlockingMessageBox", {}, false},
        };
        for (const Way& way : ways) {
            for (const char* command : {"deleteTrack Keys 1", "deleteAllLoops", "deleteAllMarkers"}) {
                QTest::addRow("%s, %s", way.name, command)
                    << QString::fromLatin1(way.name) << way.entries << way.ofTheTrack << way.answerDeletesTheTrack
                    << QString::fromLatin1(command);
            }
        }
    }
    void aDeletionWhileALoopRunsFreesNothingUnderIt()
    {
        QFETCH(QString, way);
        QFETCH(QStringList, entries);
        QFETCH(bool, ofTheTrack);
        QFETCH(bool, answerDeletesTheTrack);
        QFETCH(QString, command);
        Scene scene;
        QVERIFY(scene.ready());
        scene.learnControls();
        takeMessageBoxes();
        WindowLogLines log(&scene.window());
        QSignalSpy served(scene.pad, &QOscInterface::messageReceived);
        QObject rowContext;
        QStringList missingEntries;
        const auto followed = std::make_shared<int>(0);
        for (const QString& entry : entries)
            followEntry(&rowContext, entry, &missingEntries, followed);

        // The loop under test: the first one that shows once the entries were followed.
        const QPointer<QWidget> opener = scene.strip();
        QPointer<QWidget> shown;
        bool showed = false;
        bool stillOpenWhenAnswered = false;
        bool answered = false;
        const QString folder = scene.fixture.folder.path();
        const int menusToFollow = int(entries.size());
        whenShown(
            &rowContext,
            [followed, menusToFollow]() -> QWidget* {
                QWidget* top = topLoopWidget();
                // A menu still to be followed is not the loop under test.
                return *followed < menusToFollow ? nullptr : top;
            },
            [&](QWidget* widget) {
                shown = widget;
                showed = true;
                scene.sendOverOsc(command);
                whenShown(
                    &rowContext, [&]() -> QWidget* { return served.count() > 0 ? &scene.window() : nullptr; },
                    [&](QWidget*) {
                        stillOpenWhenAnswered = shown && shown->isVisible();
                        if (stillOpenWhenAnswered)
                            answer(shown, folder);
                        answered = true;
                    });
            });
        open(scene, way);
        QTRY_VERIFY_WITH_TIMEOUT(answered, slowMachineTimeoutMs);
        QCOMPARE(missingEntries, QStringList());
        QVERIFY2(showed, "no loop showed");
        // What the deletion left for the event loop runs now.
        QTRY_VERIFY_WITH_TIMEOUT(!topLoopWidget(), slowMachineTimeoutMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const bool deletedMeanwhile = command.startsWith("deleteTrack") && ofTheTrack;
        QCOMPARE(stillOpenWhenAnswered, !deletedMeanwhile);
        const bool trackDeleted = command.startsWith("deleteTrack") || answerDeletesTheTrack;
        QCOMPARE(scene.hasChain("Keys"), !trackDeleted);
        QVERIFY(scene.hasChain("Bass"));
        if (trackDeleted)
            QTRY_VERIFY_WITH_TIMEOUT(opener.isNull(), slowMachineTimeoutMs);
        else
            QVERIFY(opener);
        const QStringList lines = log.take();
        QCOMPARE(!lines.filter(closedText).isEmpty(), deletedMeanwhile);
        if (command == "deleteAllLoops" && !trackDeleted)
            QVERIFY(scene.keys->track->loops.empty());
        if (command == "deleteAllMarkers")
            QVERIFY(scene.window().songInfo.markers.empty());
        takeMessageBoxes();
    }

private:
    // Opens the way's first loop; the timers armed before take it from there.
    static void open(Scene& scene, const QString& way)
    {
        ChainWidget* strip = scene.strip();
        ConsoleWidget* mixer = strip->consoleWidget;
        PluginWidget* slot = way.startsWith("mixer plug-in") ? scene.stripSlot->twin : scene.stripSlot;
        const QString part = way.section(QStringLiteral(": "), 1);
        if (way == "strip: delete question")
            strip->on_pushButtonCloseWindow_clicked();
        else if (way == "command deleteTrack: the strip's question")
            QVERIFY(scene.fixture.run(QStringLiteral("deleteTrack Keys")));
        else if (way == "command printInBlockingMessageBox")
            QVERIFY(scene.fixture.run(QStringLiteral("printInBlockingMessageBox Hello")));
        else if (way.startsWith("strip: volume"))
            strip->on_gainSlider_customContextMenuRequested({});
        else if (way == "mixer: volume menu")
            mixer->on_gainSlider_customContextMenuRequested({});
        else if (way.startsWith("strip: "))
            openFromStrip(*strip, part);
        else if (way.startsWith("mixer: "))
            openFromMixer(*mixer, part);
        else
            openFromSlot(*slot, part);
    }

    static void openFromStrip(ChainWidget& strip, const QString& part)
    {
        if (part == "colour picker") {
            strip.showNameAndColorDialog();
            auto* chooser = strip.findChild<DialogChooseColor*>();
            QVERIFY(chooser);
            const QPointer<DialogChooseColor> kept(chooser);
            chooser->showColorPicker(nullptr, QColor(Qt::red));
            if (kept)
                kept->close();
        } else {
            strip.on_pluginArea_customContextMenuRequested({});
        }
    }

    static void openFromMixer(ConsoleWidget& mixer, const QString& part)
    {
        if (part.startsWith("pan"))
            mixer.on_panSlider_customContextMenuRequested({});
        else if (part == "monitor play menu")
            mixer.on_monitorModePlayButton_customContextMenuRequested({});
        else if (part == "monitor pause menu")
            mixer.on_monitorModePauseButton_customContextMenuRequested({});
        else
            mixer.showNameAndColorDialog();
    }

    static void openFromSlot(PluginWidget& slot, const QString& part)
    {
        if (part == "sidechain") {
            slot.on_sideChainButton_clicked();
        } else if (part == "parameter learn") {
            slot.on_midiAssign_clicked();
            auto* parameters = slot.findChild<DialogMidiAssign*>();
            QVERIFY(parameters);
            parameters->on_parameterTableWidget_cellClicked(0, parameterLearnColumn);
        } else {
            slot.on_pushButtonPluginName_customContextMenuRequested({});
        }
    }
};

CADENZIO_TEST_MAIN(TestDialogsUnderDeletion)
#include "tst_dialogsunderdeletion.moc"
