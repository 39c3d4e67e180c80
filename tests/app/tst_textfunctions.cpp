/*
 * Pins down the edge cases of the text helpers with Qt Test slots: trimming, quoting, splitting,
 * tokenizing, regex replacement, comparison, number checks, paths and button captions. A slot with
 * a twin ending in _data runs once per row of that twin, and QFETCH looks columns up by name and
 * type, so both places must change together. Rows hold QString and are turned into UTF-8
 * std::string just for the call. Most results are turned back before comparing, so non-Latin text
 * takes the same route as plain ASCII.
 */
#include "app/textfunctions.h"

#include "testmain.h"

#include <QPushButton>
#include <QTemporaryDir>

using Strings = std::vector<std::string>;
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Strings)

namespace {

// Lets rows state expected lists as QStringList while the comparison runs on two vectors of
// std::string. Order and empty entries are carried over one to one, which the splitting rows
// depend on.
Strings toStrings(const QStringList& list)
{
    Strings strings;
    for (const QString& text : list)
        strings.push_back(text.toStdString());
    return strings;
}

} // namespace

class TestTextFunctions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void trimming_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("both");
        QTest::newRow("plain") << "abc"
                               << "abc"
                               << "abc"
                               << "abc";
        // The blank between b and c shows that inner white space survives. The left column keeps
        // the whole tail and the right column the whole head, so a function that trims the wrong
        // end fails here.
        QTest::newRow("all six white-space characters") << " \n\r\t\f\vab c \v\f\t\r\n "
                                                        << "ab c \v\f\t\r\n "
                                                        << " \n\r\t\f\vab c"
                                                        << "ab c";
        QTest::newRow("only white space") << " \t\r\n "
                                          << ""
                                          << ""
                                          << "";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
        // U+00A0 is the two bytes C2 A0 in UTF-8. Trimming may remove only the six ASCII
        // characters above; treating a lone A0 byte as white space would cut the character in
        // half.
        QTest::newRow("non-breaking space stays")
            << QString::fromUtf8("\u00a0x\u00a0") << QString::fromUtf8("\u00a0x\u00a0")
            << QString::fromUtf8("\u00a0x\u00a0") << QString::fromUtf8("\u00a0x\u00a0");
    }
    void trimming()
    {
        QFETCH(QString, text);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QString, both);
        // Each function gets its own fresh conversion of the text, so no result feeds the next
        // check.
        QCOMPARE(QString::fromStdString(trimLeft(text.toStdString())), left);
        QCOMPARE(QString::fromStdString(trimRight(text.toStdString())), right);
        QCOMPARE(QString::fromStdString(trimString(text.toStdString())), both);
    }

    void stripNulCharsEverywhere()
    {
        // The explicit length of 10 counts one NUL, seven path characters and two NULs. Without it
        // the constructor would stop at the leading NUL and the test would run on an empty string.
        const std::string text("\0C:/Data\0\0", 10);
        QCOMPARE(stripNulChars(text), std::string("C:/Data"));
    }

    void unquoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("result");
        // Holds the argument's value after the call, since unquote edits it in place and returns
        // whether it removed a pair.
        QTest::addColumn<QString>("after");
        QTest::newRow("quoted") << "\"a b\"" << true << "a b";
        QTest::newRow("two quotes") << "\"\"" << true << "";
        // A single quote cannot serve as both opening and closing mark, so at least two characters
        // are needed. On false the text must stay exactly as it was.
        QTest::newRow("one quote") << "\"" << false << "\"";
        QTest::newRow("open only") << "\"abc" << false << "\"abc";
        QTest::newRow("unquoted") << "abc" << false << "abc";
    }
    void unquoting()
    {
        QFETCH(QString, text);
        QFETCH(bool, result);
        QFETCH(QString, after);
        // Needs a named variable, because the edited text is checked after the return value.
        std::string value = text.toStdString();
        QCOMPARE(unquote(value), result);
        QCOMPARE(QString::fromStdString(value), after);
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepDelimiter");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("empty piece kept") << "a,,b" << false << QStringList{"a", "", "b"};
        // Delimiters become pieces of their own and the empty piece between the two commas stays,
        // so "a,,b" gives five pieces instead of three.
        QTest::newRow("with delimiters") << "a,,b" << true << QStringList{"a", ",", "", ",", "b"};
        // Nothing follows the last comma, so no empty piece is added at the end. Compare the row
        // with white space at the end, where two blanks do follow the comma: they form a piece
        // that is then trimmed to an empty string and kept.
        QTest::newRow("trailing delimiter") << "a,b," << false << QStringList{"a", "b"};
        QTest::newRow("pieces trimmed") << " a , b " << false << QStringList{"a", "b"};
        // A comma between quotes does not split, and the quotes remain part of the piece; removing
        // them is left to the caller.
        QTest::newRow("quotes protect") << "\"a,b\",c" << false << QStringList{"\"a,b\"", "c"};
        QTest::newRow("white space only at the end") << "a,  " << false << QStringList{"a", ""};
    }
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepDelimiter);
        QFETCH(QStringList, pieces);
        QCOMPARE(splitOnChar(text.toStdString(), ',', keepDelimiter), toStrings(pieces));
    }

    void tokenizing_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("keepQuotes");
        QTest::addColumn<bool>("whitespaceOnly");
        QTest::addColumn<QStringList>("tokens");
        // The two slashes end the line for the tokenizer, so "slower" never becomes a token. The
        // quotes around 120 go because keepQuotes is false.
        QTest::newRow("command with comment")
            << "setTempo \"120\" // slower" << false << true << QStringList{"setTempo", "120"};
        // With whitespaceOnly off, operators are split character by character: "<=" comes out as
        // "<" and "=", not as one token.
        QTest::newRow("operators") << "a+b<=2" << true << false << QStringList{"a", "+", "b", "<", "=", "2"};
        QTest::newRow("minus between") << "x-1" << true << false << QStringList{"x", "-", "1"};
        // A minus is its own token even where it could be a sign, so the result has the same shape
        // as for "x-1".
        QTest::newRow("negative literal") << "-1" << true << false << QStringList{"-", "1"};
        // Quotes protect both the blank and the plus, although operator splitting is on in this
        // row.
        QTest::newRow("quoted text stays whole")
            << "say \"a b+c\" x" << false << false << QStringList{"say", "a b+c", "x"};
        QTest::newRow("quoted text keeps quotes")
            << "say \"a b+c\"" << true << false << QStringList{"say", "\"a b+c\""};
        QTest::newRow("tabs and blanks") << "\ta \t b  " << false << true << QStringList{"a", "b"};
        // Without a closing quote the rest of the line is one token, and its opening quote stays
        // even though keepQuotes is false.
        QTest::newRow("unclosed quote runs to the end") << "a \" b" << false << true << QStringList{"a", "\" b"};
        // Here nothing follows the unclosed quote, so no token is made. Empty quotes in the next
        // row likewise leave no empty token behind, which means an empty argument cannot be passed
        // this way.
        QTest::newRow("lone quote dropped") << "a \"" << false << true << QStringList{"a"};
        QTest::newRow("empty quotes dropped") << "a \"\" b" << false << true << QStringList{"a", "b"};
        QTest::newRow("comment only") << "// nothing" << false << true << QStringList{};
        QTest::newRow("empty") << "" << false << true << QStringList{};
        QTest::newRow("operators untouched in word mode") << "a+b" << false << true << QStringList{"a+b"};
    }
    void tokenizing()
    {
        QFETCH(QString, line);
        QFETCH(bool, keepQuotes);
        QFETCH(bool, whitespaceOnly);
        QFETCH(QStringList, tokens);
        QCOMPARE(tokenizeCommandLine(line.toStdString(), keepQuotes, whitespaceOnly), toStrings(tokens));
    }

    void regexReplacing_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("output");
        QTest::newRow("every match") << "a1b22c"
                                     << "\\d+"
                                     << "#"
                                     << "a#b#c";
        QTest::newRow("groups") << "John Smith"
                                << "(\\w+) (\\w+)"
                                << "$2, $1"
                                << "Smith, John";
        QTest::newRow("whole match") << "abc"
                                     << "b"
                                     << "[$&]"
                                     << "a[b]c";
        // The match is "b", so the text before it is "a" and the text after it is "c". The
        // replacement becomes "a|c", and between the untouched "a" and "c" that reads "aa|cc".
        QTest::newRow("before and after") << "abc"
                                          << "b"
                                          << "$`|$'"
                                          << "aa|cc";
        QTest::newRow("dollar") << "abc"
                                << "b"
                                << "$$"
                                << "a$c";
        // The pattern has one group, so "$2" refers to nothing and is copied as it stands instead
        // of vanishing.
        QTest::newRow("missing group is literal") << "abc"
                                                  << "(b)"
                                                  << "$2"
                                                  << "a$2c";
        // There is no group 10, so "$10" is read as group 1 followed by a literal 0: "a", then
        // "b0", then "c".
        QTest::newRow("two-digit group falls back to one") << "abc"
                                                           << "(b)"
                                                           << "$10"
                                                           << "ab0c";
        QTest::newRow("no match") << "abc"
                                  << "x"
                                  << "y"
                                  << "abc";
        QTest::newRow("non-Latin text") << QString::fromUtf8("größe 日本") << QString::fromUtf8("日本") << "JP"
                                        << QString::fromUtf8("größe JP");
    }
    void regexReplacing()
    {
        QFETCH(QString, input);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, output);
        std::string result;
        regexReplace(input.toStdString(), result, pattern.toStdString(), replacement.toStdString());
        QCOMPARE(QString::fromStdString(result), output);
    }

    // A script's pattern must never hang or crash the program: it ends in a message.
    void badRegexGivesMessage_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("malformed") << "abc"
                                   << "(a";
        // The nested repeats can divide 40 letters in 2^39 ways, and the "!" makes each of them
        // fail at the "$". A backtracking engine has to give up at some limit for this row to
        // finish.
        QTest::newRow("catastrophic backtracking") << QString(40, QLatin1Char('a')) + "!"
                                                   << "(a+)+$";
    }
    void badRegexGivesMessage()
    {
        QFETCH(QString, input);
        QFETCH(QString, pattern);
        // A marker value that shows whether the output was written at all. The checks below demand
        // a text that is neither the marker, nor empty, nor the input passed through; its wording
        // is left open.
        std::string result = "untouched";
        regexReplace(input.toStdString(), result, pattern.toStdString(), "x");
        QVERIFY(result != "untouched");
        QVERIFY(!result.empty());
        QVERIFY(QString::fromStdString(result) != input);
    }

    void caseInsensitiveOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        QTest::newRow("case ignored") << "abc"
                                      << "ABD" << true;
        // Texts that differ only in case count as equal, so neither is less. A strict ordering, as
        // sorting needs, must answer false here.
        QTest::newRow("equal but case") << "ABC"
                                        << "abc" << false;
        QTest::newRow("prefix first") << "Ab"
                                      << "abc" << true;
        QTest::newRow("longer after") << "abc"
                                      << "AB" << false;
    }
    void caseInsensitiveOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(lessCaseInsensitive(a.toStdString(), b.toStdString()), less);
    }

    // A number may have one leading minus and one point but needs at least one digit; a plus sign
    // and an exponent are refused. The digits check accepts digits alone, so of these rows just
    // "12" passes both.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<bool>("digits");
        QTest::newRow("integer") << "12" << true << true;
        QTest::newRow("negative") << "-0.5" << true << false;
        QTest::newRow("leading point") << ".5" << true << false;
        QTest::newRow("trailing point") << "5." << true << false;
        QTest::newRow("lone minus") << "-" << false << false;
        QTest::newRow("lone point") << "." << false << false;
        QTest::newRow("two points") << "1.2.3" << false << false;
        QTest::newRow("inner minus") << "1-2" << false << false;
        QTest::newRow("plus sign") << "+1" << false << false;
        QTest::newRow("exponent") << "1e5" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(bool, digits);
        QCOMPARE(isNumberText(text.toStdString()), number);
        QCOMPARE(isDigitsText(text.toStdString()), digits);
    }

    void pathTexts()
    {
        // The prefix is compared without regard to case, and what follows it, "/a.xml", is
        // attached to the new prefix. A path outside the prefix comes back unchanged.
        QCOMPARE(replacePathPrefix("C:/Data/FxChains", "c:/data/fxchains/a.xml", "./FxChains"),
                 QString("./FxChains/a.xml"));
        QCOMPARE(replacePathPrefix("C:/Data/Tracks", "C:/Other/a.xml", "./Tracks"), QString("C:/Other/a.xml"));

        QCOMPARE(fileExtension("song.backup.xml"), std::string("xml"));
        QCOMPARE(fileExtension("song."), std::string());
        QCOMPARE(fileExtension(".hidden"), std::string("hidden"));
        // The extension is whatever follows the last point of the whole text. Slashes are not
        // considered, so a point in a folder name counts when the file name has none.
        QCOMPARE(fileExtension("my.folder/file"), std::string("folder/file"));
        QCOMPARE(fileExtension("file"), std::string());

        QCOMPARE(makeDotRelativePath("/home/u/Cadenzio/", "/home/u/Cadenzio/Songs/a.xml"),
                 std::string("./Songs/a.xml"));
        QCOMPARE(makeDotRelativePath("", "Songs/a.xml"), std::string("./Songs/a.xml"));
        // Unlike replacePathPrefix, this comparison respects case: "cadenzio" is not "Cadenzio",
        // so the path is returned in full.
        QCOMPARE(makeDotRelativePath("/home/u/cadenzio/", "/home/u/Cadenzio/a.xml"),
                 std::string("/home/u/Cadenzio/a.xml"));

        QCOMPARE(zeroPaddedNumber(7, 2), std::string("07"));
        // The second argument is a minimum width; longer numbers are not cut.
        QCOMPARE(zeroPaddedNumber(2026, 2), std::string("2026"));
        // Padding works on the finished text: "-5" has two characters, so one zero goes in front
        // of the minus sign.
        QCOMPARE(zeroPaddedNumber(-5, 3), std::string("0-5"));
    }

    void finalPathNameOfExistingAndMissing()
    {
        QTemporaryDir folder;
        const QString inner = folder.path() + QString::fromUtf8("/Ünïcødé 日本");
        QVERIFY(QDir().mkpath(inner));
        QVERIFY(QFile::link(inner, folder.path() + "/link"));
        // The path passes through the link, back up and through the link again, so both the link
        // and the ".." have to be resolved.
        const std::string resolved = finalPathName((folder.path() + "/link/../link").toStdString());
        // Compared with the canonical path and not with inner itself, since the temporary folder
        // may be reached through a link of its own.
        QCOMPARE(QString::fromStdString(resolved), QFileInfo(inner).canonicalFilePath());
        QCOMPARE(finalPathName((folder.path() + "/missing").toStdString()), std::string());
    }

    void buttonTextWraps()
    {
        QPushButton button;
        // A fixed width gives the wrapping a known limit without showing the button.
        button.setFixedWidth(80);
        const QFontMetrics metrics(button.font());

        setButtonTextWrapped(&button, "Go");
        QCOMPARE(button.text(), QString("Go"));

        setButtonTextWrapped(&button, "Start the second verse now please");
        const QStringList lines = button.text().split('\n');
        QVERIFY(lines.size() > 1);
        // Joining the lines with blanks must restore the caption, which proves that wrapping only
        // swaps blanks for line breaks.
        QCOMPARE(lines.join(' '), QString("Start the second verse now please"));
        // A line holding a single word cannot be broken further and may be too wide, so only lines
        // with a blank are measured. They must fit in 72 pixels, the width of 80 less 8.
        for (const QString& line : lines) {
            if (line.contains(' '))
                QVERIFY(metrics.horizontalAdvance(line) <= 80 - 8);
        }

        setButtonTextWrapped(&button, "Supercalifragilisticexpialidocious go");
        QCOMPARE(button.text(), QString("Supercalifragilisticexpialidocious\ngo"));
    }
};

// The .moc file included below holds the meta-object code for the Q_OBJECT class above. It has to
// come after the class, because that code needs the full definition.
CADENZIO_TEST_MAIN(TestTextFunctions)
#include "tst_textfunctions.moc"
