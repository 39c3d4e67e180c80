// Script file names that commands carry, in a window on the "Null" driver: a script
// marker or a command naming a file outside the Scripts folders loads nothing, so Play
// runs nothing of it.
#include "app/messagelog.h"
#include "mainwindow/windowtarno2.h"
#include "model/song.h"
#include "script/myscriptengine.h"
#include "script/scriptvariables.h"

#include "commandfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>

namespace {

// The global variable the scripts set; empty while none did.
QString globalValue(const QString& name)
{
    const QMutexLocker stepping(&scriptSteppingMutex);
    for (const MyAlias& variable : globalVariables) {
        if (variable.hasKey(name))
            return variable.replacement;
    }
    return {};
}

} // namespace

class TestScriptFileNames : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<CommandFixture> fixture;
    QTemporaryDir elsewhere;

    QString scripts() const { return fixture->window->dataFolder + "/Scripts"; }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<CommandFixture>();
        QVERIFY(QDir().mkpath(scripts()));
        // Each file sets the variable to the place it was read from.
        writeFile(elsewhere.filePath("outside.cdzs"), "globalVariable markerRan elsewhere\n");
        writeFile(fixture->window->dataFolder + "/outside.cdzs", "globalVariable markerRan userFolder\n");
        writeFile(scripts() + "/inside.cdzs", "globalVariable markerRan inside\n");
        writeFile(scripts() + "/done.cdzs", "globalVariable markerDone 1\n");
        {
            const QMutexLocker stepping(&scriptSteppingMutex);
            globalVariables.clear();
        }
        messageLog().takeAll();
    }
    void cleanup()
    {
        fixture->window->stopTransportAndWait();
        fixture.reset();
    }

    // A marker's file outside the Scripts folders is refused with the command, so no
    // marker runs it when Play reaches its bar. A later
    // marker of a file inside shows that the scripts of the markers before it had their
    // turn.
    void aScriptMarkerRunsOnlyAFileOfTheScriptsFolders_data()
    {
        QTest::addColumn<QString>("name"); // "{elsewhere}" stands for a folder outside the user folder
        QTest::addColumn<QString>("ran");
        QTest::newRow("by name") << "inside.cdzs"
                                 << "inside";
        QTest::newRow("absolute, elsewhere") << "{elsewhere}/outside.cdzs" << QString();
        QTest::newRow("climbing into the user folder") << "../outside.cdzs" << QString();
        QTest::newRow("climbing, Windows separator") << "..\\outside.cdzs" << QString();
    }
    void aScriptMarkerRunsOnlyAFileOfTheScriptsFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, ran);
        name.replace("{elsewhere}", elsewhere.path());
        WindowTarno2& window = *fixture->window;
        QVERIFY(fixture->run("addScriptMarker 1.25 S \"" + name + "\""));
        const QStringList refusals = messageLog().takeAll().filter("is no script file of the Scripts folders");
        QVERIFY(fixture->run("addScriptMarker 1.5 Done done.cdzs"));

        QVERIFY(window.startTransport(false));
        QTRY_COMPARE_WITH_TIMEOUT(globalValue("markerDone"), QString("1"), 10000);
        QCOMPARE(globalValue("markerRan"), ran);
        QCOMPARE(refusals.size(), ran.isEmpty() ? 1 : 0);
    }

    // loadScriptDynamic from outside a script (OSC, QML) looks in the user's Scripts
    // folder alone.
    void aCommandLoadsOnlyFromTheScriptsFolder_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("ran");
        QTest::newRow("loadScriptDynamic by name") << "loadScriptDynamic inside.cdzs"
                                                   << "inside";
        QTest::newRow("loadScriptDynamic climbing") << "loadScriptDynamic ../outside.cdzs" << QString();
        QTest::newRow("loadScriptDynamic elsewhere") << "loadScriptDynamic {elsewhere}/outside.cdzs" << QString();
    }
    void aCommandLoadsOnlyFromTheScriptsFolder()
    {
        QFETCH(QString, line);
        QFETCH(QString, ran);
        line.replace("{elsewhere}", elsewhere.path());
        fixture->run(line);
        fixture->window->executeScriptForTimer();
        QCOMPARE(globalValue("markerRan"), ran);
        QCOMPARE(messageLog().takeAll().filter("is no script file of the Scripts folders").size(),
                 ran.isEmpty() ? 1 : 0);
    }
};

CADENZIO_TEST_MAIN(TestScriptFileNames)
#include "tst_scriptfilenames.moc"
