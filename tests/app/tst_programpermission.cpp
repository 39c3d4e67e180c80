/*
 * Checks mayScriptStartPrograms with a question that the test answers itself. init points
 * programPermissionQuestion at answerFromTest, which notes the folder it is asked about in asked
 * and returns the current value of answer. What asked holds after a call therefore tells whether
 * the result came from the question, from a remembered answer or from the rule for the user's own
 * scripts.
 */
#include "app/programpermission.h"

#include "testmain.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {

QStringList asked;
bool answer = false;

bool answerFromTest(const QString& songFolder)
{
    asked.append(songFolder);
    return answer;
}

} // namespace

// A song's scripts start programs only where the user allowed it, asked once per song
// folder and remembered; the user's own scripts always may.
class TestProgramPermission : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Remembered answers lie in the settings and outlast a test, so one left over could answer
        // in place of the question.
        QSettings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio")).remove(QStringLiteral("ProgramPermission"));
        programPermissionQuestion = &answerFromTest;
        asked.clear();
    }

    void eachAnswerIsRememberedPerSongFolder_data()
    {
        QTest::addColumn<bool>("given");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void eachAnswerIsRememberedPerSongFolder()
    {
        QFETCH(bool, given);
        QTemporaryDir root;
        QDir(root.path()).mkpath("Songs/Gift");
        QDir(root.path()).mkpath("Songs/Other");
        QDir(root.path()).mkpath("Scripts");
        const QString scripts = root.filePath("Scripts");
        answer = given;
        QCOMPARE(mayScriptStartPrograms(root.filePath("Songs/Gift/autoStart.cdzs"), scripts), given);
        // Flipped, so that marker.cdzs gets the first value only if it was remembered for the
        // folder; Songs/Other, not asked about before, gets the flipped one.
        answer = !given;
        QCOMPARE(mayScriptStartPrograms(root.filePath("Songs/Gift/marker.cdzs"), scripts), given);
        QCOMPARE(asked, QStringList{QDir(root.filePath("Songs/Gift")).canonicalPath()});
        QCOMPARE(mayScriptStartPrograms(root.filePath("Songs/Other/autoStart.cdzs"), scripts), !given);
        QCOMPARE(asked.size(), 2);
    }

    void theUsersOwnScriptsAreTrusted()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("Scripts/Tools");
        // A refusal, so that a true result cannot come from the question.
        answer = false;
        QVERIFY(mayScriptStartPrograms(root.filePath("Scripts/Tools/backup.cdzs"), root.filePath("Scripts")));
        QVERIFY(asked.isEmpty());
        // A folder merely named like it is not inside it.
        QDir(root.path()).mkpath("Scripts2");
        QVERIFY(!mayScriptStartPrograms(root.filePath("Scripts2/x.cdzs"), root.filePath("Scripts")));
    }
};

CADENZIO_TEST_MAIN(TestProgramPermission)
#include "tst_programpermission.moc"
