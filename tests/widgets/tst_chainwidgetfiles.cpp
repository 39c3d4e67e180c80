#include "widgets/chainwidget.h"

#include "app/filehelpers.h"
#include "app/messagelog.h"
#include "engine/fxchain.h"
#include "engine/pluginfx.h"
#include "mainwindow/songsession.h"
#include "messageboxes.h"
#include "model/loop.h"
#include "model/track.h"
#include "testmain.h"
#include "widgets/pluginwidget.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace {

// What the save chooser was offered, and the answer it gives.
struct ChooserRecord {
    static inline QString offered;
    static inline QString answer;
    static QString choose(QWidget*, const QString&, const QString& proposed, const QString&)
    {
        offered = proposed;
        return answer;
    }
};

QString rootAttribute(const QString& path, const char* name)
{
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return "unreadable";
    const XmlNode* root = rootElement(document);
    return QString::fromUtf8(root->name()) + ":" + xmlAttributeText(root->first_attribute(name));
}

QString chainElementName(const QString& path)
{
    std::vector<char> buffer;
    XmlDocument document;
    if (readXmlFile(path.toStdString(), buffer, document) != XmlFileState::Parsed)
        return "unreadable";
    const XmlNode* element = rootElement(document)->first_node("ChainInfo");
    return element ? xmlAttributeText(element->first_attribute("Name")) : QString();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Chains saved alone, shared between songs through their files, and loaded back into strips.
class TestChainWidgetFiles : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SongSession> session;
    WindowTarno2* window = nullptr;

    ChainWidget* addStrip(const QString& name)
    {
        FxChain* chain = window->addChain(name);
        return chain ? chain->chainWidget : nullptr;
    }

private Q_SLOTS:
    void init()
    {
        session = std::make_unique<SongSession>();
        window = session->window.get();
        ChooserRecord::offered.clear();
        ChooserRecord::answer.clear();
    }
    void cleanup()
    {
        session.reset();
        takeMessageBoxes();
    }

    // "Save chain..." offers the folder of the chain's kind with its name; cancelling
    // writes nothing.
    void saveOffersTheFolderOfTheKind_data()
    {
        QTest::addColumn<bool>("asTrack");
        QTest::addColumn<QString>("offered");
        QTest::newRow("chain") << false << "FxChains/Lead.xml";
        QTest::newRow("track") << true << "Tracks/Lead.xml";
    }
    void saveOffersTheFolderOfTheKind()
    {
        QFETCH(bool, asTrack);
        QFETCH(QString, offered);
        ChainWidget* strip = addStrip("Lead");
        strip->chain->sharedAsTrack = asTrack;
        WindowTarno2::saveFileChooser = &ChooserRecord::choose;
        QVERIFY(!strip->saveChainFile(ChainWidget::folderOfKind(asTrack), false, true, false, false));
        QCOMPARE(ChooserRecord::offered, session->path(offered));
        QVERIFY(!QFile::exists(session->path(offered)));
    }

    // The file holds the chain alone under its plain name; loaded into another strip, the
    // chain comes back with its plug-ins in slots and its volume.
    void aSavedChainLoadsBack()
    {
        ChainWidget* strip = addStrip("Lead");
        QVERIFY(strip->addPlugin("Test Gain", -1, true, false, false));
        QVERIFY(strip->addPlugin("Test Gain Aux", -1, false, false, false));
        strip->setVolume(0.25f);
        QVERIFY(strip->saveChainFile("./FxChains", false, false, false, false));
        const QString path = session->path("FxChains/Lead.xml");
        QCOMPARE(rootAttribute(path, "type"), QString("Cadenzio:ChainFx"));
        QCOMPARE(chainElementName(path), QString("Lead"));
        ChainWidget* other = addStrip("New");
        QVERIFY(other->loadChainFile(path, "Records", false, false));
        QCOMPARE(other->chain->Name, QString("Lead 2"));
        QCOMPARE(other->chain->plugins.size(), size_t(2));
        QCOMPARE(other->pluginWidgets.size(), size_t(2));
        QCOMPARE(other->consolePluginWidgets.size(), size_t(2));
        QCOMPARE(other->pluginWidgets[1]->plugin->Name, QString("Test Gain Aux"));
        QVERIFY(!other->chain->plugins[1]->isActive());
        QCOMPARE(other->chain->Volume, 0.25f);
        QVERIFY(!other->chain->isShared);
    }

    // A file that could not be written is reported as not saved.
    void aFailedWriteIsNotASave()
    {
        ChainWidget* strip = addStrip("Lead");
        QVERIFY(writeFile(session->path("Blocked"), "a file where the folder should be"));
        QVERIFY(!strip->saveChainFile("./Blocked", false, false, true, false));
        QVERIFY(!QFile::exists(session->path("Blocked/Lead.xml")));
    }

    // An existing file is replaced only after a Yes.
    void overwritingAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void overwritingAsksFirst()
    {
        QFETCH(bool, yes);
        ChainWidget* strip = addStrip("Lead");
        const QString path = session->path("FxChains/Lead.xml");
        QVERIFY(writeFile(path, "old"));
        SongAnswers::buttons = {yes ? QMessageBox::Yes : QMessageBox::No};
        QCOMPARE(strip->saveChainFile("./FxChains", false, false, false, false), yes);
        QCOMPARE(SongAnswers::questions.size(), 1);
        QVERIFY(SongAnswers::questions[0].startsWith("A saved chain file with the same name already exists."));
        QCOMPARE(fileBytes(path) == "old", !yes);
    }

    // Sharing sets the shared name from the file; a second chain shared under the same file
    // name gets its own; a file below or outside the folder is refused.
    void sharingNamesTheFile()
    {
        ChainWidget* lead = addStrip("Lead");
        ChainWidget* keys = addStrip("Keys");
        ChooserRecord::answer = session->path("FxChains/Pad.xml");
        WindowTarno2::saveFileChooser = &ChooserRecord::choose;
        QVERIFY(lead->saveAsSharedDialog(true, true, false));
        QCOMPARE(ChooserRecord::offered, session->path("FxChains/Lead.xml"));
        ChooserRecord::answer = session->path("Tracks/Pad.xml");
        QVERIFY(keys->saveAsSharedDialog(true, true, true));
        QCOMPARE(ChooserRecord::offered, session->path("Tracks/Keys.xml"));
        QVERIFY(lead->chain->isShared && !lead->chain->sharedAsTrack);
        QCOMPARE(lead->chain->sharedName, QString("Pad"));
        QVERIFY(keys->chain->isShared && keys->chain->sharedAsTrack);
        QCOMPARE(keys->chain->sharedName, QString("Pad 2"));
        ChainWidget* bass = addStrip("Bass");
        for (const QString& answer : {session->path("FxChains/Sub/Bass.xml"), session->path("Elsewhere/Bass.xml")}) {
            ChooserRecord::answer = answer;
            QVERIFY(!bass->saveAsSharedDialog(true, true, false));
            QVERIFY(!bass->chain->isShared);
            QCOMPARE(takeMessageBoxes().size(), 1);
        }
    }

    // A chain whose name another song chain shares under is not shared.
    void sharingUnderATakenNameIsRefused()
    {
        ChainWidget* first = addStrip("Lead");
        first->chain->isShared = true;
        first->chain->sharedName = "Pad";
        ChainWidget* pad = addStrip("Pad");
        QVERIFY(!pad->saveAsSharedDialog(true, false, false));
        QVERIFY(!pad->chain->isShared);
        QCOMPARE(takeMessageBoxes(), QStringList({"This song already have a chain using the same Shared Chain or Track "
                                                  "name!"}));
    }

    // Without asking, the chain is shared under its own name in the data folder.
    void sharingWithoutAskingUsesTheName()
    {
        ChainWidget* strip = addStrip("Lead");
        QVERIFY(strip->saveAsSharedDialog(true, false, false));
        QCOMPARE(strip->chain->sharedName, QString("Lead"));
        QVERIFY(strip->saveSharedChain(true, false, true));
        QCOMPARE(chainElementName(session->path("FxChains/Lead.xml")), QString("Lead"));
    }

    // A chain shared as a track writes its loops into its file; one shared as a chain does
    // not.
    void onlyATrackFileHoldsLoops_data()
    {
        QTest::addColumn<bool>("asTrack");
        QTest::newRow("chain") << false;
        QTest::newRow("track") << true;
    }
    void onlyATrackFileHoldsLoops()
    {
        QFETCH(bool, asTrack);
        ChainWidget* strip = addStrip("Lead");
        addAudioLoop(strip->chain->track, "Take", 1.0, 2.0);
        QVERIFY(strip->saveAsSharedDialog(true, false, asTrack));
        QVERIFY(strip->saveSharedChain(true, false, true));
        const QByteArray file = fileBytes(session->path(asTrack ? "Tracks/Lead.xml" : "FxChains/Lead.xml"));
        QVERIFY(!file.isEmpty());
        QCOMPARE(file.contains("loopName=\"Take\""), asTrack);
    }

    // Loading marks the chain shared under the file's name in its folder; a file from a
    // folder below is loaded unshared, so that no later save writes over another file.
    void loadingSharedNamesAsSharing()
    {
        ChainWidget* source = addStrip("Lead");
        QVERIFY(source->saveChainFile("./FxChains", false, false, true, false));
        QVERIFY(source->saveChainFile("./FxChains/Sub", false, false, true, false));
        ChainWidget* direct = addStrip("New");
        QVERIFY(direct->loadChainFile(session->path("FxChains/Lead.xml"), "Records", true, false));
        QVERIFY(direct->chain->isShared);
        QCOMPARE(direct->chain->sharedName, QString("Lead"));
        ChainWidget* below = addStrip("New");
        QVERIFY(below->loadChainFile(session->path("FxChains/Sub/Lead.xml"), "Records", true, false));
        QVERIFY(!below->chain->isShared);
        QVERIFY(below->chain->sharedName.isEmpty());
    }

    // A chain element named "<file>::<chain>" gives the shared name and the chain name; a
    // root of another name or type is read all the same; an element without name loads
    // nothing.
    void chainElements()
    {
        QVERIFY(writeFile(session->path("Odd.xml"), "<?xml version=\"1.0\"?>\n<Other type=\"Song\">"
                                                    "<ChainInfo Name=\"Pads::Strings\" Volume=\"0.5\"/></Other>\n"));
        ChainWidget* strip = addStrip("New");
        QVERIFY(strip->loadChainFile(session->path("Odd.xml"), "Records", false, false));
        QCOMPARE(strip->chain->Name, QString("Strings"));
        QCOMPARE(strip->chain->sharedName, QString("Pads"));
        QCOMPARE(strip->chain->Volume, 0.5f);
        QVERIFY(writeFile(session->path("Nameless.xml"), "<Cadenzio type=\"ChainFx\"><ChainInfo Volume=\"0.25\"/>"
                                                         "</Cadenzio>"));
        ChainWidget* other = addStrip("Keys");
        other->setVolume(0.75f);
        QVERIFY(other->loadChainFile(session->path("Nameless.xml"), "Records", false, false));
        QCOMPARE(other->chain->Name, QString("Keys"));
        QCOMPARE(other->chain->Volume, 0.75f);
    }

    // A missing or empty file loads nothing.
    void anUnreadableFileChangesNothing()
    {
        ChainWidget* strip = addStrip("Keys");
        QVERIFY(writeFile(session->path("Empty.xml"), ""));
        QVERIFY(!strip->loadChainFile(session->path("Empty.xml"), "Records", true, false));
        QVERIFY(!strip->loadChainFile(session->path("Missing.xml"), "Records", true, false));
        QVERIFY(!strip->loadChainFile(QString(), "Records", true, false));
        QCOMPARE(strip->chain->Name, QString("Keys"));
        QVERIFY(!strip->chain->isShared);
    }

    // ---- The script commands on chain files, as a script calls them ----

    // saveChain writes "./FxChains", saveTrack "./Tracks" with the loops; an existing
    // file is replaced without a question only with a number other than 0.
    void saveCommandsWriteTheFolderOfTheirKind_data()
    {
        QTest::addColumn<bool>("track");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loops");
        QTest::newRow("saveChain") << false << "FxChains/Lead.xml" << false;
        QTest::newRow("saveTrack") << true << "Tracks/Lead.xml" << true;
    }
    void saveCommandsWriteTheFolderOfTheirKind()
    {
        QFETCH(bool, track);
        QFETCH(QString, file);
        QFETCH(bool, loops);
        ChainWidget* strip = addStrip("Lead");
        addAudioLoop(strip->chain->track, "Take", 1.0, 2.0);
        const auto save = [&](double number) {
            return track ? window->saveTrack("Lead", number) : window->saveChain("1", number);
        };
        QVERIFY(save(0));
        const QString path = session->path(file);
        QCOMPARE(rootAttribute(path, "type"), QString("Cadenzio:ChainFx"));
        QCOMPARE(chainElementName(path), QString("Lead"));
        QCOMPARE(fileBytes(path).contains("trackRecordNPlayLoops"), loops);
        SongAnswers::buttons = {QMessageBox::No};
        QVERIFY(!save(0));
        QCOMPARE(SongAnswers::questions.size(), 1);
        QVERIFY(save(1));
        QCOMPARE(SongAnswers::questions.size(), 1);
    }

    // A chain's name is the file's name only when it names a file directly in the folder:
    // the command writes nothing elsewhere and says why.
    void aNameLeadingOutOfTheFolderIsNotSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("escape");
        QTest::newRow("parent") << "../Escape" << "Escape.xml";
        QTest::newRow("beside") << "../Tracks/Escape" << "Tracks/Escape.xml";
        QTest::newRow("deeper up") << "Sub/../../../Escape" << "../Escape.xml";
    }
    void aNameLeadingOutOfTheFolderIsNotSaved()
    {
        QFETCH(QString, name);
        QFETCH(QString, escape);
        addStrip("Lead")->chain->Name = name;
        QVERIFY(!window->saveChain("1", 1));
        QVERIFY(!QFile::exists(session->path(escape)));
        QCOMPARE(messageLog().takeAll().filter("leads out of the folder").size(), 1);
    }

    // A name with a slash that stays inside is a file in a folder below, as it always was.
    void aNameBelowTheFolderIsSavedThere()
    {
        addStrip("Lead")->chain->Name = "Bass/Synth";
        QVERIFY(window->saveChain("1", 1));
        QCOMPARE(chainElementName(session->path("FxChains/Bass/Synth.xml")), QString("Bass/Synth"));
    }

    // A shared chain is saved under its shared name.
    void aSharedChainIsSavedUnderItsSharedName()
    {
        ChainWidget* strip = addStrip("Lead");
        strip->chain->isShared = true;
        strip->chain->sharedName = "Pads";
        QVERIFY(window->saveChain("Lead", 1));
        QVERIFY(QFile::exists(session->path("FxChains/Pads.xml")));
        QVERIFY(!QFile::exists(session->path("FxChains/Lead.xml")));
    }

    // shareChain and shareTrack share under the chain's name without asking; unshareChain
    // takes it back and leaves the file.
    void shareAndUnshare_data()
    {
        QTest::addColumn<bool>("track");
        QTest::newRow("shareChain") << false;
        QTest::newRow("shareTrack") << true;
    }
    void shareAndUnshare()
    {
        QFETCH(bool, track);
        ChainWidget* strip = addStrip("Bass");
        QVERIFY(track ? window->shareTrack("Bass", 0) : window->shareChain("Bass", 0));
        QVERIFY(strip->chain->isShared);
        QCOMPARE(strip->chain->sharedAsTrack, track);
        QCOMPARE(strip->chain->sharedName, QString("Bass"));
        QVERIFY(SongAnswers::questions.isEmpty());
        QVERIFY(window->unshareChain("Bass"));
        QVERIFY(!strip->chain->isShared);
        QVERIFY(!strip->chain->sharedAsTrack);
        QVERIFY(strip->chain->sharedName.isEmpty());
    }

    // Sharing under a name another song chain is shared as is refused.
    void sharingATakenNameIsRefused()
    {
        addStrip("Other")->chain->isShared = true;
        window->songChains.front()->sharedName = "Bass";
        ChainWidget* strip = addStrip("Bass");
        QVERIFY(!window->shareChain("Bass", 1));
        QVERIFY(!strip->chain->isShared);
        QCOMPARE(takeMessageBoxes(),
                 QStringList{"This song already have a chain using the same Shared Chain or Track name!"});
    }

    // loadChain and loadTrack add a strip to the song rack with the file's chain; an
    // unreadable file adds nothing.
    void loadCommandsAddAStrip_data()
    {
        QTest::addColumn<bool>("track");
        QTest::newRow("loadChain") << false;
        QTest::newRow("loadTrack") << true;
    }
    void loadCommandsAddAStrip()
    {
        QFETCH(bool, track);
        ChainWidget* strip = addStrip("Lead");
        strip->setVolume(0.25f);
        QVERIFY(window->saveChain("Lead", 1));
        const QString path = session->path("FxChains/Lead.xml");
        const auto load = [&](const QString& file) {
            return track ? window->loadTrack(file) : window->loadChain(file);
        };
        QVERIFY(load(path));
        QCOMPARE(window->songChains.size(), size_t(2));
        FxChain* loaded = window->songChains.back();
        QCOMPARE(loaded->Name, QString("Lead 2"));
        QCOMPARE(loaded->Volume, 0.25f);
        QVERIFY(loaded->chainWidget);
        QVERIFY(!load(session->path("FxChains/Missing.xml")));
        QCOMPARE(window->songChains.size(), size_t(2));
    }

    // A chain no song chain answers to is a logged error.
    void anUnknownChainIsLogged()
    {
        QVERIFY(!window->saveChain("Nobody", 1));
        QVERIFY(!window->shareTrack("Nobody", 1));
        QVERIFY(!window->unshareChain("Nobody"));
        const QStringList lines = messageLog().takeAll().filter("no chain named \"Nobody\"");
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.front().contains("ERROR! saveChain"));
    }
};

CADENZIO_TEST_MAIN(TestChainWidgetFiles)
#include "tst_chainwidgetfiles.moc"
