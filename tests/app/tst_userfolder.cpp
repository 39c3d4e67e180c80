/*
 * Checks which folder findUserFolder() settles on: a stored UserPath that exists, else
 * Documents/Cadenzio under the home folder, else the generic data location. HOME points into a
 * temporary directory, so the folders expected here lie below it. Each test stores its setting
 * through writeRegistryString and compares the returned path, which ends in a slash. The last test
 * covers the registry functions themselves.
 */
#include "app/messagelog.h"
#include "app/userfolder.h"
#include "platform/registry.h"

#include "testmain.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

class TestUserFolder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;

    void verifySubfolders(const QString& folder)
    {
        // A failing QVERIFY2 returns from this helper only: the test is marked failed, but its
        // caller runs on.
        for (const QString& name : userSubfolderNames)
            QVERIFY2(QFileInfo(folder + name).isDir(), qPrintable(folder + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }
    // QtTest calls this after every test function and data row; the "no setting" row relies on no
    // UserPath being left over.
    void cleanup() { QSettings(QStringLiteral("Cadenzio"), QStringLiteral("Cadenzio")).clear(); }

    void settingNamesAnExistingFolder()
    {
        const QString configured = home.path() + QString::fromUtf8("/Mes chansons/日本の歌");
        QVERIFY(QDir().mkpath(configured));
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio", "UserPath", configured.toStdString()));
        QCOMPARE(findUserFolder(), configured + "/");
        verifySubfolders(configured + "/");
    }

    void storedNulCharactersAreRemoved()
    {
        const QString configured = home.path() + "/Stage";
        QVERIFY(QDir().mkpath(configured));
        // The std::string carries both NULs in its length, so they reach the registry call; the
        // expected path has neither.
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio", "UserPath", configured.toStdString() + std::string(2, '\0')));
        QCOMPARE(findUserFolder(), configured + "/");
    }

    void fallsBackToDocuments_data()
    {
        QTest::addColumn<QString>("configured");
        // An empty value skips the write below, so no UserPath is stored for this row.
        QTest::newRow("no setting") << "";
        QTest::newRow("setting names a missing folder") << "/nonexistent/folder";
    }
    void fallsBackToDocuments()
    {
        QFETCH(QString, configured);
        if (!configured.isEmpty())
            QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio", "UserPath", configured.toStdString()));
        const QString expected = home.path() + "/Documents/Cadenzio/";
        QCOMPARE(findUserFolder(), expected);
        verifySubfolders(expected);
    }

    // A regular file where the Documents folder should be.
    void anUncreatableFolderFallsBackToTheDataLocation()
    {
        QTemporaryDir otherHome;
        qputenv("HOME", otherHome.path().toUtf8());
        QFile blocker(otherHome.filePath("Documents"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        messageLog().setReaderAttached(true);
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Cadenzio/";
        // Where XDG_DATA_HOME is set, Qt prefers it to HOME, and the test stops here.
        QVERIFY(expected.startsWith(otherHome.path()));
        const QString found = findUserFolder();
        const QStringList lines = messageLog().takeAll();
        messageLog().setReaderAttached(false);
        // HOME and the log reader are put back before the comparisons, because a failing QCOMPARE
        // leaves the function at once.
        qputenv("HOME", home.path().toUtf8());
        QCOMPARE(found, expected);
        verifySubfolders(expected);
        QCOMPARE(lines, QStringList{"ERROR: The user folder " + otherHome.path()
                                    + "/Documents/Cadenzio/ cannot be created; " + expected + " is used instead"});
    }

    void otherKeysAreNotOurs()
    {
        QVERIFY(!writeRegistryString("SOFTWARE\\Other", "UserPath", "/tmp"));
        QCOMPARE(readRegistryString("SOFTWARE\\Other", "UserPath"), std::string());
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio\\Deeper", "Value", "x"));
        // The key matches in lower case too, while the value stays invisible from the parent key.
        QCOMPARE(readRegistryString("software\\cadenzio\\Deeper", "Value"), std::string("x"));
        QCOMPARE(readRegistryString("SOFTWARE\\Cadenzio", "Value"), std::string());
    }
};

CADENZIO_TEST_MAIN(TestUserFolder)
#include "tst_userfolder.moc"
