// Compiling a script's source lines into its program.
#include "script/myscript.h"

#include "script/scriptkeywords.h"
#include "script/scriptmessages.h"

#include <algorithm>
#include <vector>

namespace {

// The blocks of one kind of loop seen by the compiler: the depth counts opening and
// closing commands (their order is checked when the script runs), and a loop whose end
// directly follows it at the outermost level is empty (it would spin without end).
struct LoopCount {
    int depth = 0;
    int lastOpening = -1; // program index of the last opening command
    bool empty = false;

    void take(int32_t code, int32_t opening, int32_t closing, int index)
    {
        if (code == opening) {
            ++depth;
            lastOpening = index;
        } else if (code == closing) {
            --depth;
        }
    }
    // index is the program index of the action just taken.
    void checkEmpty(int index, const char* loopName, const QString& fileName)
    {
        if (depth != 0 || lastOpening == -1 || index - lastOpening != 1)
            return;
        empty = true;
        logScriptMessage(QStringLiteral("Empty %1 loop detected in %2! Command index: %3")
                             .arg(QLatin1String(loopName), fileName)
                             .arg(lastOpening),
                         true);
    }
};

struct BlockCounts {
    LoopCount whileLoops;
    LoopCount forLoops;
    LoopCount forEachLoops;
    int ifDepth = 0;
    int namespaceDepth = 0;

    void take(int32_t code, int index)
    {
        whileLoops.take(code, scriptCode("while"), scriptCode("endWhile"), index);
        forLoops.take(code, scriptCode("for"), scriptCode("endFor"), index);
        forEachLoops.take(code, scriptCode("forEach"), scriptCode("endForEach"), index);
        if (code == scriptCode("if") || code == scriptCode("ifNot"))
            ++ifDepth;
        else if (code == scriptCode("endIf"))
            --ifDepth;
        else if (code == scriptCode("namespace"))
            ++namespaceDepth;
        else if (code == scriptCode("endNamespace"))
            --namespaceDepth;
    }
    void checkEmptyLoops(int index, const QString& fileName)
    {
        whileLoops.checkEmpty(index, "while", fileName);
        forLoops.checkEmpty(index, "for", fileName);
        forEachLoops.checkEmpty(index, "forEach", fileName);
    }
    bool balanced() const
    {
        return whileLoops.depth == 0 && forLoops.depth == 0 && forEachLoops.depth == 0 && ifDepth == 0
               && namespaceDepth == 0 && !whileLoops.empty && !forLoops.empty && !forEachLoops.empty;
    }
    void reportUnbalanced() const
    {
        const auto report = [](const char* text, int delta) {
            if (delta != 0)
                logScriptMessage(QLatin1String(text) + QString::number(delta), true);
        };
        report("Nb of while and endWhile are different! Delta: ", whileLoops.depth);
        report("Nb of for and endFor are different! Delta: ", forLoops.depth);
        report("Nb of forEach and endForEach are different! Delta: ", forEachLoops.depth);
        report("Nb of context and endNamespace are different! Delta: ", namespaceDepth);
        if (ifDepth > 0)
            logScriptMessage(QStringLiteral("Nb of if and endIf are different! Delta: %1 if over").arg(ifDepth), true);
        else if (ifDepth < 0)
            logScriptMessage(QStringLiteral("Nb of if and endIf are different! Delta: %1 endif over").arg(-ifDepth),
                             true);
    }
};

// The line as an action: its words after the first become the arguments, at most 16.
MyScriptAction actionOfLine(const SourceLine& line, const std::vector<std::string>& tokens)
{
    MyScriptAction action;
    const int count = int(tokens.size()) - 1;
    if (count > MyScriptAction::maxArguments) {
        logScriptMessage(QStringLiteral("Too many arguments: %1. Maximum allowed is %2")
                             .arg(quotedForMessage(QString::fromStdString(line.text)))
                             .arg(MyScriptAction::maxArguments),
                         true);
    }
    action.argumentCount = std::min(count, MyScriptAction::maxArguments);
    for (int i = 0; i < action.argumentCount; ++i)
        action.setArgument(i, QByteArray::fromStdString(tokens[size_t(i) + 1]));
    return action;
}

// The block ends are matched as the stepper runs the blocks: each kind among its own
// (for and forEach share their loops), the others passed over.
void linkBlockEnds(ScriptActions& program)
{
    std::vector<int32_t> ifs;
    std::vector<int32_t> whiles;
    std::vector<int32_t> fors;
    const auto close = [&program](std::vector<int32_t>& open, int32_t index) {
        if (open.empty())
            return;
        program[size_t(open.back())].blockEnd = index;
        open.pop_back();
    };
    for (int32_t index = 0; index < int32_t(program.size()); ++index) {
        MyScriptAction& action = program[size_t(index)];
        action.blockEnd = -1;
        const int32_t code = action.code;
        if (code == scriptCode("if") || code == scriptCode("ifNot")) {
            ifs.push_back(index);
        } else if (code == scriptCode("else")) {
            // An else ends the branch before it and opens the next one.
            if (!ifs.empty()) {
                close(ifs, index);
                ifs.push_back(index);
            }
        } else if (code == scriptCode("endIf")) {
            close(ifs, index);
        } else if (code == scriptCode("while")) {
            whiles.push_back(index);
        } else if (code == scriptCode("endWhile")) {
            close(whiles, index);
        } else if (code == scriptCode("for") || code == scriptCode("forEach")) {
            fors.push_back(index);
        } else if (code == scriptCode("endFor") || code == scriptCode("endForEach")) {
            close(fors, index);
        }
    }
}

} // namespace

// The program is built aside and published at the end, so instances that share the
// program there was never see it change.
bool MyScript::compile()
{
    if (sourceLines.empty())
        return true;
    auto program = std::make_shared<ScriptActions>(*actions);
    BlockCounts counts;
    size_t taken = 0;
    bool wordless = false;
    while (taken < sourceLines.size()) {
        const SourceLine& line = sourceLines[taken++];
        const std::vector<std::string> tokens = MyScriptAction::tokenizeCommand(line.text);
        if (tokens.empty()) {
            wordless = true;
            break;
        }
        MyScriptAction action = actionOfLine(line, tokens);
        if (!action.parseCommandName(QByteArray::fromStdString(tokens[0]), line.sourceFileName, line.lineNumber,
                                     true)) {
            if (action.code == scriptCode("endScript"))
                break;
            continue;
        }
        const int index = int(program->size());
        counts.take(action.code, index);
        counts.checkEmptyLoops(index, fileName);
        program->push_back(std::move(action));
    }
    sourceLines.erase(sourceLines.begin(), sourceLines.begin() + std::ptrdiff_t(taken));
    linkBlockEnds(*program);
    // A line without words ends the compilation; what was compiled before it stays.
    if (wordless) {
        actions = std::move(program);
        return false;
    }
    if (!counts.balanced()) {
        actions = emptyProgram();
        counts.reportUnbalanced();
        return false;
    }
    actions = std::move(program);
    return true;
}
