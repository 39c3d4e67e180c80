// The command words of the script language and the actions a word and its arguments
// compile to.
#include "script/myscriptaction.h"
#include "script/scriptkeywords.h"

#include "logreader.h"
#include "testmain.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

namespace {

// Checks the script language's keyword table, its command parser, its argument classifier and its
// tokenizer against fixed expectations. The expected words and codes come from a text fixture,
// read anew by each test that needs it, so the table is never measured against itself. The other
// tests are driven by rows: a function ending in _data fills named columns, and the test of the
// same name fetches them and runs once per row. Every parsing test builds its own action, so no
// flag or value carries over from one row to the next.
struct FixtureKeyword {
    int32_t code;
    QByteArray word;
};

// The lines of a fixture file that are not comments, split at blanks.
QList<QList<QByteArray>> fixtureLines(const char* name)
{
    // The folder macro must expand to a string literal, because it is joined to "/script/" at
    // compile time.
    QFile file(QStringLiteral(CADENZIO_TEST_DATA "/script/") + QLatin1String(name));
    // Stopping the program here matters: with an empty list, the lookup test would loop over
    // nothing and pass.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", name);
    QList<QList<QByteArray>> lines;
    // The file is opened without text mode and cut at LF alone, so a CR would stay on the last
    // field of its line. The empty piece after a final line end is dropped below.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            lines.append(line.split(' '));
    }
    return lines;
}

// Takes the code from the first field and the word from the second; further fields are ignored.
// Every line that is kept needs both fields, separated by exactly one blank, since a second blank
// would yield an empty field in the word's place.
QList<FixtureKeyword> fixtureKeywords()
{
    QList<FixtureKeyword> keywords;
    for (const QList<QByteArray>& fields : fixtureLines("keywords.txt"))
        keywords.append({fields.at(0).toInt(), fields.at(1)});
    return keywords;
}

} // namespace

class TestScriptKeywords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The table holds exactly the fixture's words, in its order, each with its code.
    void theTableIsTheFixture()
    {
        const QList<FixtureKeyword> fixture = fixtureKeywords();
        // A failed QCOMPARE leaves the test function, so the two size checks also guard the
        // indexing in the loop below.
        QCOMPARE(fixture.size(), 280);
        QCOMPARE(scriptKeywords.size(), size_t(fixture.size()));
        QSet<int32_t> codes;
        for (qsizetype i = 0; i < fixture.size(); ++i) {
            const ScriptKeyword& keyword = scriptKeywords[size_t(i)];
            // The word is copied by pointer and length, so the comparison does not depend on a
            // terminating NUL.
            QCOMPARE(QByteArray(keyword.word.data(), qsizetype(keyword.word.size())), fixture[i].word);
            QCOMPARE(keyword.code, fixture[i].code);
            codes.insert(keyword.code);
        }
        // 280 words with 277 distinct codes means that three entries repeat a code already taken,
        // as addChain and addTrack share 4.
        QCOMPARE(codes.size(), 277);
        for (int32_t unused : {21, 29, 31, 63, 74, 82, 130, 255, 256, 267, 273})
            QVERIFY(!codes.contains(unused));
    }

    // Every word finds its own code, also where the table leaves alphabetical order.
    void everyWordFindsItsCode()
    {
        for (const FixtureKeyword& keyword : fixtureKeywords())
            QCOMPARE(lookUpScriptCode(keyword.word.toStdString()), keyword.code);
    }

    void commandWords_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("compiled");
        // Separate from "compiled" because a word can yield no action and still be no error:
        // endScript gives false for both columns, yet keeps its code 66.
        QTest::addColumn<bool>("reported");
        QTest::newRow("chain form") << QByteArray("addChain") << 4 << true << false;
        QTest::newRow("track form") << QByteArray("addTrack") << 4 << true << false;
        QTest::newRow("chain stop monitor") << QByteArray("setChainStopMonitorMode") << 185 << true << false;
        QTest::newRow("track stop monitor") << QByteArray("setTrackStopMonitorMode") << 185 << true << false;
        QTest::newRow("last word") << QByteArray("while") << 287 << true << false;
        // Pairs with the "cut short" row: the same word without its final 1 must be refused, so
        // neither stripping the digit nor matching by prefix would do.
        QTest::newRow("final digit belongs to the word")
            << QByteArray("setClearAllLoopsAtStartRecordBar1") << 191 << true << false;
        // The code is 0 here as for the unknown "Print" below; only the log tells the two cases
        // apart.
        QTest::newRow("alias") << QByteArray("alias") << 0 << false << false;
        QTest::newRow("endScript") << QByteArray("endScript") << 66 << false << false;
        QTest::newRow("doNothing") << QByteArray("doNothing") << 57 << false << false;
        QTest::newRow("mis-cased") << QByteArray("Print") << 0 << false << true;
        QTest::newRow("cut short") << QByteArray("setClearAllLoopsAtStartRecordBar") << 0 << false << true;
        QTest::newRow("directive") << QByteArray("loadScript") << 0 << false << true;
    }
    void commandWords()
    {
        QFETCH(QByteArray, word);
        QFETCH(int, code);
        QFETCH(bool, compiled);
        QFETCH(bool, reported);
        ScopedLogReader log;
        MyScriptAction action;
        QCOMPARE(action.parseCommandName(word, "show.cdzs", 12, true), compiled);
        // These three checks hold for refused words too: the action records code, word and line
        // number even when parsing returns false.
        QCOMPARE(action.code, code);
        QCOMPARE(action.commandName, word);
        QCOMPARE(action.lineNumber, 12);
        // Comparing the whole list means that a row without a report fails on any logged line, and
        // one with a report fails on a second line.
        const QStringList expected =
            reported ? QStringList{QStringLiteral("ERROR: Script command not supported: %1 (source: show.cdzs line "
                                                  "number: 12)")
                                       .arg(QString::fromLatin1(word))}
                     : QStringList();
        QCOMPARE(log.take(), expected);
    }

    void anUnknownWordIsQuietWhenNotReported()
    {
        ScopedLogReader log;
        MyScriptAction action;
        QVERIFY(!action.parseCommandName("nothing", QString(), 0, false));
        QCOMPARE(action.code, 0);
        QVERIFY(log.take().isEmpty());
    }

    void arguments_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<bool>("hasExpression");
        QTest::addColumn<bool>("hasVariables");
        QTest::newRow("number") << QByteArray("12") << 12.0f << true << false << false;
        // The leading digits are still converted, giving 12, but the token counts as a number only
        // if all of it is one.
        QTest::newRow("numeric start") << QByteArray("12a") << 12.0f << false << false << false;
        QTest::newRow("word") << QByteArray("abc") << 0.0f << false << false << false;
        QTest::newRow("fraction") << QByteArray("0.25") << 0.25f << true << false << false;
        // The quotes are part of the token, so a quoted number is text with the value 0, just as
        // the quoted operator below sets no expression flag.
        QTest::newRow("quoted number") << QByteArray("\"5\"") << 0.0f << false << false << false;
        QTest::newRow("operator") << QByteArray("+") << 0.0f << false << true << false;
        QTest::newRow("quoted operator") << QByteArray("\"+\"") << 0.0f << false << false << false;
        // Only the one-character operator in these rows raises the expression flag; "<=" does not.
        QTest::newRow("two characters") << QByteArray("<=") << 0.0f << false << false << false;
        QTest::newRow("variable") << QByteArray("$a") << 0.0f << false << false << true;
        QTest::newRow("list variable") << QByteArray("@a") << 0.0f << false << false << true;
        // A "$" marks a variable only at the start of the token.
        QTest::newRow("dollar inside") << QByteArray("a$") << 0.0f << false << false << false;
    }
    void arguments()
    {
        QFETCH(QByteArray, token);
        QFETCH(float, value);
        QFETCH(bool, isNumber);
        QFETCH(bool, hasExpression);
        QFETCH(bool, hasVariables);
        MyScriptAction action;
        // Index 3 is filled while 0 to 2 are untouched, so arguments can be set out of order.
        // Text, value and isNumber are kept per index, whereas the expression and variable flags
        // belong to the whole action.
        action.setArgument(3, token);
        QCOMPARE(action.arguments[3], token);
        QCOMPARE(action.values[3], value);
        QCOMPARE(action.isNumber[3], isNumber);
        QCOMPARE(action.hasExpression, hasExpression);
        QCOMPARE(action.hasVariables, hasVariables);
    }

    // The commands that name a script file take it up to the next blank (or in quotes), so
    // paths keep their "/" and "-"; the rest of every line is cut at the operators too.
    void commandLineTokens_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("other command") << "print a/b-c" << QStringList{"print", "a", "/", "b", "-", "c"};
        QTest::newRow("child script") << "loadScriptDynamic parts/x-1.cdzs 2+3"
                                      << QStringList{"loadScriptDynamic", "parts/x-1.cdzs", "2", "+", "3"};
        // The quotes protect the blank in the path and stay in the token.
        QTest::newRow("quoted file") << "loadScriptDynamic \"my parts/x.cdzs\" a"
                                     << QStringList{"loadScriptDynamic", "\"my parts/x.cdzs\"", "a"};
        // The file's position is counted in arguments as written, not in resulting tokens: "id-1"
        // falls apart into three tokens, yet "sub/y.cdzs" is still recognised as the second
        // argument and kept whole.
        QTest::newRow("spawn: second argument")
            << "spawnScript id-1 sub/y.cdzs a/b"
            << QStringList{"spawnScript", "id", "-", "1", "sub/y.cdzs", "a", "/", "b"};
        QTest::newRow("wait for a file") << "waitForScriptCompletion sub/z.cdzs"
                                         << QStringList{"waitForScriptCompletion", "sub/z.cdzs"};
        QTest::newRow("kill by file") << "killScript ../k.cdzs" << QStringList{"killScript", "../k.cdzs"};
        QTest::newRow("no file given") << "loadScriptDynamic" << QStringList{"loadScriptDynamic"};
        // The address is the second argument and keeps its slashes, while the value after it is
        // cut: "0.5/2" becomes three tokens.
        QTest::newRow("OSC address") << "sendOscMessage conn /mixer/fader1 0.5/2 f"
                                     << QStringList{"sendOscMessage", "conn", "/mixer/fader1", "0.5", "/", "2", "f"};
        // In the same position, text that starts with a variable is cut at the operators, so
        // "$a/$b" becomes "$a", "/" and "$b".
        QTest::newRow("OSC address from a variable") << "sendOscMessage conn $a/$b 1 i"
                                                     << QStringList{"sendOscMessage", "conn", "$a", "/", "$b", "1", "i"};
    }
    void commandLineTokens()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, tokens);
        QStringList got;
        for (const std::string& token : MyScriptAction::tokenizeCommand(line.toStdString()))
            got.append(QString::fromStdString(token));
        QCOMPARE(got, tokens);
    }
};

CADENZIO_TEST_MAIN_WITH_APPLICATION(TestScriptKeywords, QCoreApplication)
#include "tst_scriptkeywords.moc"
