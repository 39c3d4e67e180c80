/*
 * Trims, splits and rewrites strings, tests them for numbers, and adjusts paths and button
 * captions. tokenizeCommandLine sends the line through splitTokens once per delimiter, and each
 * round hands its tokens to splitOnChar, which trims the pieces and keeps quoted text whole.
 * regexReplace walks the matches, lets expandReplacement build each substitute and copies the text
 * between them. Its failures go through reportRegexError into the same output string, which
 * therefore holds either the result or an error description.
 */
#include "app/textfunctions.h"

#include "app/filehelpers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>

#include <cctype>
#include <cstdio>

// The extern declaration in the header gives this constant external linkage, which a
// namespace-level const would otherwise lack. NUL is not in the set; stripNulChars removes that
// one.
const std::string whitespaceChars = " \n\r\t\f\v";

std::string trimLeft(const std::string& text)
{
    const size_t first = text.find_first_not_of(whitespaceChars);
    // Text of white space only must be caught here, because substr throws when it starts at npos.
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trimRight(const std::string& text)
{
    const size_t last = text.find_last_not_of(whitespaceChars);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimString(const std::string& text)
{
    return trimRight(trimLeft(text));
}

std::string stripNulChars(const std::string& text)
{
    // A std::string may hold NULs anywhere, so all of them are dropped, not just those at the end.
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != '\0')
            result += c;
    }
    return result;
}

bool unquote(std::string& text)
{
    // The size test comes first: front() needs a character, and a lone quote would otherwise count
    // as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    text = text.substr(1, text.size() - 2);
    return true;
}

std::vector<std::string> splitOnChar(const std::string& text, char delimiter, bool keepDelimiter)
{
    std::vector<std::string> pieces;
    std::string piece;
    bool inQuotes = false;
    for (char c : text) {
        // The quote itself stays in the piece. There is no escape character, and an unclosed quote
        // protects everything up to the end of the text.
        if (c == '"')
            inQuotes = !inQuotes;
        if (c != delimiter || inQuotes) {
            piece += c;
            continue;
        }
        pieces.push_back(trimString(piece));
        if (keepDelimiter)
            pieces.emplace_back(1, delimiter);
        piece.clear();
    }
    // The test comes before the trim: split at commas, "a," gives one piece, but "a, " gives "a"
    // and an empty piece.
    if (!piece.empty())
        pieces.push_back(trimString(piece));
    return pieces;
}

namespace {

bool startsComment(const std::string& piece)
{
    return piece.size() >= 2 && piece[0] == '/' && piece[1] == '/';
}

// One round of the tokenizer: every token split at one delimiter, in order.
std::vector<std::string> splitTokens(const std::vector<std::string>& tokens, char delimiter)
{
    // Tabs and blanks only separate, while an operator carries meaning and stays as a token.
    const bool keepDelimiter = delimiter != '\t' && delimiter != ' ';
    std::vector<std::string> result;
    for (const std::string& token : tokens) {
        for (std::string& piece : splitOnChar(token, delimiter, keepDelimiter)) {
            // Drops this piece and the rest of its token only; the loop goes on with the other
            // tokens.
            if (startsComment(piece))
                break;
            if (!piece.empty())
                result.push_back(std::move(piece));
        }
    }
    return result;
}

} // namespace

std::vector<std::string> tokenizeCommandLine(const std::string& line, bool keepQuotes, bool whitespaceOnly)
{
    // White space comes first so that a word starting with "//" is dropped as a comment before the
    // round for "/" could cut it into operators. Operators are single characters and signs are not
    // joined to numbers: "x=-5" gives x, =, - and 5, and ">=" gives two tokens.
    const std::string delimiters = whitespaceOnly ? std::string("\t ") : std::string("\t &+-*/<>=");
    std::vector<std::string> tokens{line};
    for (char delimiter : delimiters)
        tokens = splitTokens(tokens, delimiter);
    if (keepQuotes)
        return tokens;
    // Quotes can go only after the last round, since they protect their content from being cut.
    // From here on a quoted "+" looks the same as the operator.
    std::vector<std::string> unquoted;
    for (std::string& token : tokens) {
        // front() and back() are valid because splitTokens lets no empty token through. A lone
        // quote and an empty pair of quotes both end up empty and are dropped.
        if (token.front() == '"' && token.back() == '"')
            token = token.size() < 2 ? std::string() : token.substr(1, token.size() - 2);
        if (!token.empty())
            unquoted.push_back(std::move(token));
    }
    return unquoted;
}

namespace {

// Expands the ECMAScript replacement codes of one match.
QString expandReplacement(const QString& replacement, const QRegularExpressionMatch& match, const QString& input)
{
    const int groups = match.lastCapturedIndex();
    QString result;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        const QChar next = i + 1 < replacement.size() ? replacement[i + 1] : QChar();
        // A "$" at the very end has no next character and is kept as text.
        if (c != QLatin1Char('$') || next.isNull()) {
            result += c;
            continue;
        }
        if (next == QLatin1Char('$')) {
            result += QLatin1Char('$');
        } else if (next == QLatin1Char('&')) {
            result += match.captured(0);
        } else if (next == QLatin1Char('`')) {
            // This code and the next one take their text from the original input, not from the
            // result built so far.
            result += input.left(match.capturedStart(0));
        } else if (next == QLatin1Char('\'')) {
            result += input.mid(match.capturedEnd(0));
        } else if (next.isDigit()) {
            // Two digits name a group when that group exists, otherwise one digit does.
            const QChar after = i + 2 < replacement.size() ? replacement[i + 2] : QChar();
            const int two = after.isDigit() ? next.digitValue() * 10 + after.digitValue() : -1;
            const int one = next.digitValue();
            // With one group, "$12" gives group 1 followed by a plain "2"; with twelve groups it
            // gives group 12, and the extra step skips the second digit.
            if (two >= 1 && two <= groups) {
                result += match.captured(two);
                ++i;
            } else if (one >= 1 && one <= groups) {
                result += match.captured(one);
            } else {
                result += c;
                // Skips the step at the end of the loop, so the character after an unknown "$" is
                // still handled as ordinary text.
                continue;
            }
        } else {
            result += c;
            continue;
        }
        ++i;
    }
    return result;
}

// How long one replacement may search for its matches.
constexpr qint64 regexBudgetMs = 500;

void reportRegexError(const QString& description, std::string& output)
{
    output = description.toStdString();
    std::fprintf(stderr, "Regex error: %s\n", output.c_str());
}

} // namespace

void regexReplace(const std::string& input, std::string& output, const std::string& pattern,
                  const std::string& replacement)
{
    // PCRE2 behind QRegularExpression bounds its backtracking, so a pathological pattern
    // ends in a match error instead of a hang or a stack overflow.
    const QRegularExpression regex(QString::fromStdString(pattern));
    if (!regex.isValid()) {
        reportRegexError(regex.errorString(), output);
        return;
    }
    const QString text = QString::fromStdString(input);
    const QString format = QString::fromStdString(replacement);
    // The result grows in a local string and output is written last, after all the inputs are
    // read, so output may be the same string as input.
    QString result;
    qsizetype copiedUpTo = 0;
    QRegularExpressionMatchIterator matches = regex.globalMatch(text);
    // Each search for the next match is bounded by PCRE2; a long text with many costly
    // matches is bounded here, for patterns that come from scripts and the network.
    QElapsedTimer clock;
    clock.start();
    while (matches.hasNext()) {
        if (clock.elapsed() > regexBudgetMs) {
            reportRegexError(QStringLiteral("the expression takes too long to match"), output);
            return;
        }
        const QRegularExpressionMatch match = matches.next();
        // Copies the text between two matches. For "a1b2", pattern "\d" and replacement "<$&>",
        // the rounds add "a", "<1>", "b" and "<2>". An empty match copies up to its position and
        // loses nothing.
        result += text.mid(copiedUpTo, match.capturedStart(0) - copiedUpTo);
        result += expandReplacement(format, match, text);
        copiedUpTo = match.capturedEnd(0);
    }
    // hasNext() is false both when the matches run out and when a search fails. Without this test
    // a half-finished replacement would pass as complete.
    if (!matches.isValid()) {
        reportRegexError(QStringLiteral("the expression is too complex to match"), output);
        return;
    }
    result += text.mid(copiedUpTo);
    output = result.toStdString();
}

bool lessCaseInsensitive(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        // tolower is undefined for negative values, which bytes above 127 can be as plain char,
        // hence the cast.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // When one text is the beginning of the other, the shorter sorts first. "Ab" and "aB" are
    // equivalent: neither is less, so an ordered container treats them as one key.
    return a.size() < b.size();
}

bool isNumberText(const std::string& text)
{
    bool seenPoint = false;
    bool seenDigit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            seenDigit = true;
        else if (c == '.' && !seenPoint)
            seenPoint = true;
        else if (!(c == '-' && i == 0))
            return false;
    }
    // Without a digit, texts such as "", "-", "." and "-." would pass.
    return seenDigit;
}

bool isDigitsText(const std::string& text)
{
    // The loop alone would accept empty text. Length is not limited, so a caller that converts the
    // digits must still handle overflow.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QString replacePathPrefix(const QString& prefix, const QString& path, const QString& newPrefix)
{
    if (!path.startsWith(prefix, Qt::CaseInsensitive))
        return path;
    // The prefix is compared as plain text, not by folder, so it should end in a separator:
    // "C:/data" also matches "C:/database". An empty prefix matches every path and puts newPrefix
    // in front.
    return newPrefix + path.mid(prefix.size());
}

std::string fileExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Folder names are not set apart: "my.folder/readme" gives "folder/readme". A final "." gives
    // empty text.
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string makeDotRelativePath(const std::string& folder, const std::string& path)
{
    if (folder.empty())
        return "./" + path;
    // The folder should end in its separator: "/a/" turns "/a/x" into "./x", while "/a" leaves
    // ".//x". A path shorter than the folder compares unequal.
    if (path.compare(0, folder.size(), folder) == 0)
        return "./" + path.substr(folder.size());
    return path;
}

std::string finalPathName(const std::string& path)
{
    // canonicalFilePath resolves symbolic links and is empty for a path that does not exist, which
    // serves as the failure test.
    const QString canonical = QFileInfo(inDataFolder(QString::fromStdString(path))).canonicalFilePath();
    if (canonical.isEmpty()) {
        std::fprintf(stderr, "Failed to open path: %s\n", path.c_str());
        return {};
    }
    return canonical.toStdString();
}

std::string zeroPaddedNumber(int value, int width)
{
    std::string digits = std::to_string(value);
    // The width is a minimum: 7 at 3 gives "007", and 1234 at 3 stays whole. Comparing as int lets
    // a negative width pad nothing instead of turning into a huge unsigned number.
    if (int(digits.size()) < width)
        digits.insert(0, size_t(width) - digits.size(), '0');
    return digits;
}

void setButtonTextWrapped(QPushButton* button, const QString& text)
{
    const QFontMetrics metrics(button->font());
    // The wrapping uses the button's present width and font, so both must be set before the call.
    const int available = button->width() - 8;
    if (metrics.horizontalAdvance(text) <= available) {
        button->setText(text);
        return;
    }
    QString committed;
    QString current;
    QString trial;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // committed holds the finished lines, current the line that still fits, and trial that
        // line with the next word added. If "Load audio" fits but "Load audio file" does not,
        // "Load audio" is committed and "file" starts the next line.
        trial = trial.isEmpty() ? word : trial + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(trial) > available) {
            committed += current.trimmed() + QLatin1Char('\n');
            // The word starts a new line without a width test of its own, so one that is too wide
            // stays whole.
            current = word;
            trial = word;
        } else {
            current = trial;
        }
    }
    if (!current.isEmpty())
        committed += current;
    // A first word that is too wide commits an empty line before it; the trim removes that leading
    // break.
    button->setText(committed.trimmed());
}
