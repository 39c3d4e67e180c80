/*
 * Checks how variables are looked up, stored, listed and kept between runs. The in-process tests
 * use local stores and lists plus the shared globalVariables, which has to be empty before a test
 * counts its entries. The persistence tests instead start a helper program once per operation, so
 * a value can pass from one run to the next only through the settings file under a temporary home.
 * Their order matters: what is set or removed in one run is what a later list run reports.
 */
#include "script/scriptvariables.h"
#include "script/variablestore.h"

#include "testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The program started with a home of its own: one run of it, what it printed.
QString runWithHome(const QTemporaryDir& home, const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt prefers XDG_CONFIG_HOME to HOME/.config. If an inherited value stayed, the helper would
    // work on the user's own settings, and the files the tests prepare under .config would go
    // unread.
    environment.insert("HOME", home.path());
    environment.remove("XDG_CONFIG_HOME");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(CADENZIO_BUILD_DIR "/tests/helper_persistentvariables"), arguments);
    // A helper that cannot start, hangs for 30 seconds or exits with an error yields a text that
    // no test expects, so the failing comparison shows the arguments of that run.
    if (!program.waitForFinished(30000) || program.exitCode() != 0)
        return QStringLiteral("failed: ") + arguments.join(' ');
    return QString::fromUtf8(program.readAllStandardOutput());
}

} // namespace

class TestVariableStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so global
    // variables set by one test never reach the next.
    void init() { globalVariables.clear(); }

    // A getter answers every read with the state of the moment; registering it stores
    // its first answer.
    void aGetterAnswersEachRead()
    {
        VariableStore store;
        int bar = 1;
        // The lambda holds bar by reference. The later change to 3 is therefore visible to it, and
        // an answer kept from registration would still read 1.
        store.registerGetter("songBar", [&bar](const QByteArray&) { return QString::number(bar); });
        bar = 3;
        bool found = false;
        QCOMPARE(store.getValue("songBar", &found), QString("3"));
        QVERIFY(found);
    }

    void anEmptyGetterIsIgnored()
    {
        VariableStore store;
        store.registerGetter("x", {});
        store.registerIndexedGetter("y", {});
        bool found = true;
        store.getValue("x", &found);
        QVERIFY(!found);
        // Had the empty indexed getter been registered, y1 would reach it as base y with index 0.
        store.getValue("y1", &found);
        QVERIFY(!found);
    }

    // Names ending in digits reach the indexed getter of their shortest base, the number
    // counted from 1; a getter or a stored value of the whole name comes first.
    void indexedNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("found");
        QTest::newRow("first") << QByteArray("track1") << "track:0" << true;
        QTest::newRow("leading zeros") << QByteArray("x007") << "x:6" << true;
        // The index is the number minus one without a lower limit, so an indexed getter can be
        // called with -1 and has to cope with it.
        QTest::newRow("zero gives -1") << QByteArray("track0") << "track:-1" << true;
        // Only the digits at the end count: a1b2 splits into a1b and 2, which gives index 1.
        QTest::newRow("digits inside the base") << QByteArray("a1b2") << "a1b:1" << true;
        // The base keeps at least one character, so 42 splits into 4 and 2 rather than into an
        // empty base and 42.
        QTest::newRow("digits only") << QByteArray("42") << "4:1" << true;
        QTest::newRow("plain getter shadows") << QByteArray("track2") << "plain" << true;
        QTest::newRow("stored value shadows") << QByteArray("track3") << "stored" << true;
        QTest::newRow("no digits") << QByteArray("track") << "" << false;
        QTest::newRow("unknown base") << QByteArray("other1") << "" << false;
        // The number exceeds 2147483647, the largest int32_t. The name counts as not found instead
        // of wrapping to some other index.
        QTest::newRow("beyond 32 bits") << QByteArray("track99999999999") << "" << false;
    }
    void indexedNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        QFETCH(bool, found);
        VariableStore store;
        for (const char* base : {"track", "x", "a1b", "4"}) {
            store.registerIndexedGetter(base, [](const QByteArray& baseName, int32_t index) {
                return QString::fromLatin1(baseName) + ":" + QString::number(index);
            });
        }
        store.registerGetter("track2", [](const QByteArray&) { return QString("plain"); });
        store.setValue("track3", "stored");
        // Starting from the opposite of the expected flag makes the test fail if getValue leaves
        // it untouched.
        bool answered = !found;
        QCOMPARE(store.getValue(name, &answered), expected);
        QCOMPARE(answered, found);
    }

    void settingAVariable_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<float>("quantization");
        QTest::addColumn<QString>("stored");
        QTest::newRow("as given") << "7.9" << 0.0f << "7.9";
        // 7.9 / 2 is 3.95, cut to 3, and 3 * 2 gives 6.
        QTest::newRow("rounded down to a multiple") << "7.9" << 2.0f << "6";
        // -7.9 / 2 is -3.95, cut to -3, which gives -6; rounding down would give -8.
        QTest::newRow("toward zero") << "-7.9" << 2.0f << "-6";
        QTest::newRow("quarter steps") << "0.3" << 0.25f << "0.25";
        // A quantized value is written with six significant digits, so large numbers lose their
        // last digits and turn to exponent form.
        QTest::newRow("six digits") << "1234567" << 1.0f << "1.23457e+06";
        QTest::newRow("not a number") << "abc" << 2.0f << "abc";
        QTest::newRow("trailing characters") << "3x" << 2.0f << "3x";
    }
    void settingAVariable()
    {
        QFETCH(QString, value);
        QFETCH(float, quantization);
        QFETCH(QString, stored);
        ScriptVariableList list;
        // Selects the rows whose text is no number: they are stored unchanged and logged.
        // ignoreMessage also fails the test if the announced message does not come. The "as given"
        // row has quantization 0 and expects none.
        if (stored == value && quantization > 0.0f)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Error : _variable = v "));
        QVERIFY(!setScriptVariable(list, "v", value, false, false, "ns::", quantization));
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].replacement, stored);
        QCOMPARE(list[0].namespaceString, QString("ns::"));
        QVERIFY(globalVariables.empty());
    }

    // A name is one variable per namespace; the persistent mark is never taken back.
    void namespacesAndThePersistentMark()
    {
        ScriptVariableList unused;
        QVERIFY(!setScriptVariable(unused, "count", "1", true, true, "", 0.0f));
        QVERIFY(!setScriptVariable(unused, "count", "2", true, false, "a::", 0.0f));
        // The result is true only here, because count already exists in the empty namespace. The
        // value is replaced in place, which is why entry 0 reads 3 and the list keeps two entries.
        QVERIFY(setScriptVariable(unused, "count", "3", true, false, "", 0.0f));
        QVERIFY(unused.empty());
        QCOMPARE(globalVariables.size(), size_t(2));
        QCOMPARE(globalVariables[0].replacement, QString("3"));
        QVERIFY(globalVariables[0].persistent);
        QCOMPARE(globalVariables[1].replacement, QString("2"));
        QVERIFY(!globalVariables[1].persistent);
    }

    void numbersAsVariables()
    {
        ScriptVariableList list;
        setScriptVariableFloat(list, "v", 0.5f, false, false, "", 0.0f);
        setScriptVariableFloat(list, "w", 7.9f, false, false, "", 2.0f);
        // Without quantization a float is written with eight decimals; with it, the result has the
        // same form as for text values.
        QCOMPARE(list[0].replacement, QString("0.50000000"));
        QCOMPARE(list[1].replacement, QString("6"));
    }

    // The listing sorts the stored names (getters' included) and leaves indexed families out.
    void listing()
    {
        VariableStore store;
        store.setValue("tempo", "120.000000");
        store.setValue("Zed", "z");
        int bar = 2;
        store.registerGetter("songBar", [&bar](const QByteArray&) { return QString::number(bar); });
        store.registerIndexedGetter("trackName", [](const QByteArray&, int32_t) { return QString("t"); });
        bar = 5;
        // The sort is case-sensitive, so Zed comes before songBar. The first argument asks for
        // names alone, the second for the dollar sign.
        QCOMPARE(store.listVariables(true, true), QString("$Zed\n$songBar\n$tempo\n"));
        QCOMPARE(store.listVariables(true, false), QString("Zed\nsongBar\ntempo\n"));
        // With values, the dollar sign is left out even when asked for, and names are padded so
        // that values start after 14 characters. songBar shows 5 because the getter is asked again
        // while listing.
        QCOMPARE(store.listVariables(false, true), QString("Zed :         z\n"
                                                           "songBar :     5\n"
                                                           "tempo :       120.000000\n"));
        QCOMPARE(VariableStore().listVariables(false, false), QString());
    }

    void settingsKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "drummer"
                               << "drummer";
        QTest::newRow("slash") << "a/b"
                               << "a%2Fb";
        QTest::newRow("backslash") << "c\\d"
                                   << "c%5Cd";
        // The percent sign is itself escaped. Otherwise a variable really named 50%2F would come
        // back as 50/ when its key is decoded.
        QTest::newRow("percent first") << "50%2F"
                                       << "50%252F";
    }
    void settingsKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(persistentVariableKey(name), key);
        QCOMPARE(persistentVariableName(key), name);
    }

    // Persistent variables come back at the next start, with names the settings would
    // otherwise read as groups; a removed one does not, and an empty name removes nothing.
    void persistentVariablesSurviveARestart()
    {
        QTemporaryDir home;
        // QSettings treats slashes as group separators and normalizes leading and doubled ones, so
        // /lead and x//y would not come back under their own names unescaped.
        const QList<std::pair<QString, QString>> variables{{"drummer", "Anna"}, {"a/b", "slash"}, {"/lead", "lead"},
                                                           {"x//y", "double"},  {"c\\d", "back"}, {"50%", "pct"},
                                                           {"gone", "soon"}};
        for (const auto& [name, value] : variables)
            QCOMPARE(runWithHome(home, {"set", name, value}), QString());
        QCOMPARE(runWithHome(home, {"remove", "gone"}), QString());
        // QSettings::remove with an empty key clears the whole current group, so an empty name
        // passed straight on would wipe the other variables.
        QCOMPARE(runWithHome(home, {"remove", ""}), QString());
        QStringList restored = runWithHome(home, {"list"}).split('\n', Qt::SkipEmptyParts);
        restored.sort();
        QCOMPARE(restored,
                 (QStringList{"/lead=lead", "50%=pct", "a/b=slash", "c\\d=back", "drummer=Anna", "x//y=double"}));
        QVERIFY(QFile::exists(home.filePath(".config/Cadenzio/Cadenzio.conf")));
    }

    // A FIFO in the settings file's place is neither waited on nor replaced: the variables
    // are then kept for the run only (a start once hung on it).
    void aFifoAsTheSettingsFileKeepsNothing()
    {
        QTemporaryDir home;
        const QString settingsFile = home.filePath(".config/Cadenzio/Cadenzio.conf");
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        // Opening a FIFO for reading normally blocks until a writer appears, so a helper that
        // simply opened it would run into the time limit of runWithHome.
        QCOMPARE(::mkfifo(QFile::encodeName(settingsFile).constData(), 0600), 0);
        QCOMPARE(runWithHome(home, {"set", "drummer", "Anna"}), QString());
        QCOMPARE(runWithHome(home, {"remove", "drummer"}), QString());
        QCOMPARE(runWithHome(home, {"list"}), QString());
        const QFileInfo left(settingsFile);
        // isFile is false for a FIFO, so this fails if a regular file was written in its place.
        QVERIFY(left.exists() && !left.isFile());
    }

    // A settings file that is no text the program wrote stays byte for byte: Qt's reader
    // would take part of it and its writer put that part in the file's place.
    void aDamagedSettingsFileIsLeftAlone()
    {
        QTemporaryDir home;
        const QString settingsFile = home.filePath(".config/Cadenzio/Cadenzio.conf");
        QVERIFY(QDir().mkpath(QFileInfo(settingsFile).path()));
        QByteArray garbage;
        // 151 is odd and so shares no factor with 256: the 4096 bytes run through all 256 values
        // 16 times, zero bytes and line breaks included, and are the same in every run.
        for (int i = 0; i < 4096; ++i)
            garbage.append(char((i * 151 + 7) % 256));
        QFile file(settingsFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
        // Closing writes the buffered bytes to disk before the helper reads the file.
        file.close();
        QCOMPARE(runWithHome(home, {"set", "drummer", "Anna"}), QString());
        QCOMPARE(runWithHome(home, {"list"}), QString());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestVariableStore, QCoreApplication)
#include "tst_variablestore.moc"
