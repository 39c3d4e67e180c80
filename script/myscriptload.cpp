// Reading a script file: lines, comments, aliases and the directives acted on while the
// file is read.
#include "script/myscript.h"

#include "app/fileaccess.h"
#include "app/textfunctions.h"
#include "script/scriptfiles.h"
#include "script/scriptmessages.h"
#include "script/scripttree.h"

#include <QFileInfo>

#include <cmath>
#include <utility>

namespace {

// How often files may include one another in a row (a file that includes itself is read
// this often in all).
constexpr int includeLimit = 10;
constexpr int aliasPasses = 21;

bool isCommentLine(const std::string& line)
{
    return line.starts_with("//") || line.starts_with('#');
}

std::string joined(const std::vector<std::string>& tokens, size_t from)
{
    std::string text;
    for (size_t i = from; i < tokens.size(); ++i) {
        if (i > from)
            text += ' ';
        text += tokens[i];
    }
    return text;
}

// In KB below a megabyte, else in MB to a tenth, rounded up either way, so that a file just
// over the cap never reads as the cap.
QString sizeText(qint64 bytes)
{
    constexpr double kilobyte = 1024.0;
    constexpr double megabyte = kilobyte * kilobyte;
    if (double(bytes) < megabyte)
        return QString::number(std::ceil(double(bytes) / kilobyte), 'f', 0) + QStringLiteral(" KB");
    return QString::number(std::ceil(double(bytes) * 10.0 / megabyte) / 10.0, 'g', 6) + QStringLiteral(" MB");
}

// A script beyond the cap is refused, whoever asked, with both sizes: the read would hold
// the thread that loads it (the GUI thread, often) for too long.
bool isTooLarge(const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    if (size <= largestScriptFileBytes)
        return false;
    logScriptMessage(QStringLiteral("Script %1 is %2; scripts above %3 are not loaded")
                         .arg(path, sizeText(size), sizeText(largestScriptFileBytes)),
                     true);
    return true;
}

bool namesLoadedFile(const QStringList& loadedFiles, const QString& key)
{
    for (const QString& file : loadedFiles) {
        if (scriptFileKey(file) == key)
            return true;
    }
    return false;
}

} // namespace

bool MyScript::loadScript(const QString& defaultDir, const QString& currentDir, const QString& filename,
                          bool compileAfterLoad, bool warnIfUnableToLoad, const ScriptLoadOrigin& origin)
{
    const ScriptFileSearch search = resolveScriptFile(defaultDir, currentDir, filename, origin);
    fileName = search.nameUsed;
    scriptName = search.nameUsed;
    this->defaultDir = defaultDir;
    this->currentDir = currentDir;
    if (compileAfterLoad) {
        actions = emptyProgram();
        actionIndex = 0;
        loadNesting = 0;
        filesReadInLoad = 0;
        bytesReadInLoad = 0;
        loadRefused = false;
        includeDepthReported = false;
        aliases.clear();
    }
    if (!search.refusal.isEmpty() || isTooLarge(search.path) || !admitRead(search.path, QFileInfo(search.path).size()))
        return false;
    const FileReadResult<QByteArray> file = readWholeFile(search.path.toStdString(), largestScriptFileBytes);
    if (!file.ok()) {
        if (warnIfUnableToLoad)
            reportUnreadableFile(search.path, search.tried);
        return false;
    }
    ++filesReadInLoad;
    bytesReadInLoad += file.data.size();
    if (ScriptTree* stepped = steppedScriptTree())
        stepped->chargeRead(file.data.size());
    this->currentDir = QFileInfo(search.path).absolutePath();
    openedFiles.append(fileName);
    sourceFileName = fileName;
    readLines(file.data);
    if (!namesLoadedFile(loadedFiles, scriptFileKey(fileName)))
        loadedFiles.append(fileName);
    if (!compileAfterLoad)
        return true;
    if (loadRefused)
        return false;
    resetRunState();
    if (!compile())
        return false;
    for (FunctionEntry& entry : functions)
        entry.body->compile();
    return true;
}

// The first read past the load's totals stops the load, with one line naming the file that
// was not read and where it was asked for.
bool MyScript::admitRead(const QString& path, qint64 size)
{
    if (loadRefused)
        return false;
    if (filesReadInLoad < filesPerLoad && bytesReadInLoad + size <= bytesPerLoad)
        return true;
    loadRefused = true;
    logScriptMessage(QStringLiteral("Script load stopped at %1: one load reads %2 files and %3 at most, included "
                                    "files counted (source: %4 line number: %5)")
                         .arg(path)
                         .arg(filesPerLoad)
                         .arg(sizeText(bytesPerLoad), sourceFileName)
                         .arg(lineNumber),
                     true);
    return false;
}

// Lines end at a line feed and are trimmed, so CR LF and LF files read alike.
void MyScript::readLines(const QByteArray& content)
{
    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    qsizetype start = content.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    bool endOfScript = false;
    for (int32_t number = 1; start < content.size() && !stopReading && !endOfScript && !loadRefused; ++number) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        const std::string line = trimString(content.sliced(start, end - start).toStdString());
        start = end + 1;
        lineNumber = number;
        if (line.empty() || isCommentLine(line))
            continue;
        if (collectingFunction && !functions.empty()) {
            MyScript* body = functions.back().body.get();
            body->lineNumber = number;
            body->parseLine(line, endOfScript);
        } else if (!parseLine(line, endOfScript)) {
            logScriptMessage(QStringLiteral("Error in line ") + quotedForMessage(QString::fromStdString(line)), true);
        }
    }
}

// Names every place tried and, up the chain of scripts, the line that asked for the file.
void MyScript::reportUnreadableFile(const QString& path, const QStringList& tried) const
{
    QString message;
    if (tried.isEmpty()) {
        message = QStringLiteral("Unable to read script file \"%1\"").arg(path);
    } else {
        QStringList places;
        for (const QString& place : tried + QStringList{path})
            places.append(u'"' + place + u'"');
        message = QStringLiteral("Unable to read script file. Tried the following locations: ")
                  + places.join(QStringLiteral(" and "));
    }
    for (const MyScript* script = this; script; script = script->parent) {
        if (!script->sourceFileName.isEmpty()) {
            message +=
                QStringLiteral("\n    source: %1 line number: %2").arg(script->sourceFileName).arg(script->lineNumber);
        }
    }
    logScriptMessage(message, true);
}

bool MyScript::parseLine(const std::string& line, bool& endOfScript)
{
    setAlias(QStringLiteral("$scriptFileName"), sourceFileName);
    setAlias(QStringLiteral("$scriptLineNumber"), QString::number(lineNumber));
    std::vector<std::string> tokens = tokenizeCommandLine(line, true, false);
    if (defineAlias(tokens))
        return true;
    std::string text = line;
    substituteAliases(text, tokens, 0);
    // A line of aliases whose values are all empty holds no command.
    if (tokens.empty())
        return true;
    return parseDirective(text, tokens, endOfScript);
}

// "alias" alone names nothing and is passed over.
bool MyScript::defineAlias(const std::vector<std::string>& tokens)
{
    if (tokens.empty() || tokens[0] != "alias")
        return false;
    if (tokens.size() >= 2)
        setAlias(QString::fromStdString(tokens[1]), QString::fromStdString(joined(tokens, 2)));
    return true;
}

// The operator characters inside a value put in are not split again: later passes split
// at white space only.
bool MyScript::substituteAliases(std::string& line, std::vector<std::string>& tokens, int pass)
{
    bool replacedAny = false;
    for (; pass < aliasPasses && !tokens.empty(); ++pass) {
        bool replaced = false;
        for (std::string& token : tokens) {
            bool found = false;
            const QString value =
                resolveAlias(QString::fromStdString(token), namespaceStack, int(namespaceStack.size()), &found);
            if (found) {
                token = value.toStdString();
                replaced = true;
            }
        }
        if (!replaced)
            break;
        replacedAny = true;
        line = trimString(joined(tokens, 0));
        tokens = tokenizeCommandLine(line, true, true);
    }
    return replacedAny;
}

bool MyScript::setAlias(const QString& name, const QString& replacement)
{
    return setScriptVariable(aliases, name, replacement, false, false, namespaceString, 0.0f);
}

bool MyScript::parseDirective(const std::string& line, const std::vector<std::string>& tokens, bool& endOfScript)
{
    const std::string& word = tokens.front();
    if (word == "loadScript") {
        includeFile(line);
        return true;
    }
    if (word == "skipIfAlreadyLoaded") {
        const QString key = scriptFileKey(sourceFileName);
        stopReading = namesLoadedFile(loadedFiles, key) || (parent && namesLoadedFile(parent->loadedFiles, key));
        return true;
    }
    if (word == "function")
        return beginFunction(tokens);
    if (word == "endFunction") {
        if (parent)
            parent->collectingFunction = false;
        return true;
    }
    // Namespaces open and close here for the lines that follow, and again when the
    // stored line runs.
    if (word == "namespace")
        pushNamespace(tokens.size() > 1 ? QString::fromStdString(tokens[1]) : QString());
    else if (word == "endNamespace")
        popNamespace();
    appendSourceLine(line, fileName, lineNumber);
    if (word == "endScript")
        endOfScript = true;
    return true;
}

// The included file's lines join this script as if they stood here: its aliases,
// namespaces, functions and lines become this script's. Inclusion stops at the tenth
// level (a file that includes itself) with an error naming the line. The name is cut from
// the line at blanks only, so that the "/" and "-" of a path do not split it.
void MyScript::includeFile(const std::string& line)
{
    const std::vector<std::string> tokens = tokenizeCommandLine(line, true, true);
    if (tokens.size() < 2)
        return;
    std::string name = tokens[1];
    unquote(name);
    if (loadNesting + 1 >= includeLimit) {
        // Each refusal counts as a read, and the first one alone is told: a file that
        // includes itself several times a line meets the limit at every turn.
        ++filesReadInLoad;
        if (std::exchange(includeDepthReported, true))
            return;
        logScriptMessage(QStringLiteral("loadScript %1 not read: included files nest %2 deep at most (source: %3 line "
                                        "number: %4)")
                             .arg(quotedForMessage(QString::fromStdString(name)))
                             .arg(includeLimit)
                             .arg(sourceFileName)
                             .arg(lineNumber),
                         true);
        return;
    }
    ++loadNesting;
    const QString includingFile = fileName;
    const QString includingSource = sourceFileName;
    const QString includingDir = currentDir;
    loadScript(defaultDir, currentDir, QString::fromStdString(name), false, true, {QStringLiteral("loadScript")});
    currentDir = includingDir;
    fileName = includingFile;
    sourceFileName = includingSource;
    scriptName = fileName;
    stopReading = false;
    if (tokens.size() >= 3)
        logScriptMessage(QStringLiteral("loadScript can not process argument! Use loadScriptDynamic instead."), true);
    --loadNesting;
}

// The lines up to endFunction go to the new function's body (readLines). A function
// inside a function's body is dropped, and its lines stay with the outer function.
bool MyScript::beginFunction(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 2 || tokens[1].empty()) {
        logScriptMessage(QStringLiteral("Command function needs at least one argument!"), true);
        return false;
    }
    const QString name = QString::fromStdString(tokens[1]);
    for (const FunctionEntry& entry : functions) {
        if (entry.namespaceString + entry.name == namespaceString + name) {
            logScriptMessage(QStringLiteral("A function with the same name has already been defined! functionName = ")
                                 + name + QStringLiteral(" in script ") + fileName,
                             true);
            return false;
        }
    }
    if (parent && parent->collectingFunction) {
        logScriptMessage(QStringLiteral("Already in a function. Nested function not allowed! ") + name, true);
        return true;
    }
    auto body = std::make_unique<MyScript>();
    body->lineNumber = lineNumber;
    body->parent = this;
    body->sourceFileName = sourceFileName;
    body->defaultDir = defaultDir;
    body->currentDir = currentDir;
    body->namespaceString = namespaceString;
    body->namespaceStack = namespaceStack;
    body->fileName = QStringLiteral("[Function: ") + namespaceString + name + u']';
    body->isFunction = true;
    functions.push_back({name, std::move(body), namespaceString});
    collectingFunction = true;
    return true;
}

void MyScript::pushNamespace(const QString& name)
{
    if (name.isEmpty())
        return;
    namespaceStack.append(name + QStringLiteral("::"));
    rebuildNamespaceString();
}

void MyScript::popNamespace()
{
    if (!namespaceStack.isEmpty())
        namespaceStack.removeLast();
    rebuildNamespaceString();
}

void MyScript::rebuildNamespaceString()
{
    namespaceString = namespaceStack.join(QString());
}

void MyScript::appendSourceLine(const std::string& text, const QString& sourceFileName, int32_t lineNumber)
{
    sourceLines.push_back({text, sourceFileName, lineNumber});
}
