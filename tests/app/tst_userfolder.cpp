#include "app/userfolder.h"
#include "platform/registry.h"

#include "testmain.h"

#include <QSettings>
#include <QTemporaryDir>

class TestUserFolder : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home;

    void verifySubfolders(const QString& folder)
    {
        for (const QString& name : userSubfolderNames)
            QVERIFY2(QFileInfo(folder + name).isDir(), qPrintable(folder + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
    }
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
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio", "UserPath", configured.toStdString() + std::string(2, '\0')));
        QCOMPARE(findUserFolder(), configured + "/");
    }

    void fallsBackToDocuments_data()
    {
        QTest::addColumn<QString>("configured");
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

    void otherKeysAreNotOurs()
    {
        QVERIFY(!writeRegistryString("SOFTWARE\\Other", "UserPath", "/tmp"));
        QCOMPARE(readRegistryString("SOFTWARE\\Other", "UserPath"), std::string());
        QVERIFY(writeRegistryString("SOFTWARE\\Cadenzio\\Deeper", "Value", "x"));
        QCOMPARE(readRegistryString("software\\cadenzio\\Deeper", "Value"), std::string("x"));
        QCOMPARE(readRegistryString("SOFTWARE\\Cadenzio", "Value"), std::string());
    }
};

CADENZIO_TEST_MAIN(TestUserFolder)
#include "tst_userfolder.moc"
