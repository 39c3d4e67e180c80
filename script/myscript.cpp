/*
 * Creates, copies and rewinds scripts and resolves their aliases and variables. Copies share the
 * compiled program through a pointer to constant data, while each script has its own variables,
 * run position and getters. A name is looked up by its namespace key, first in the script, then
 * through its parent, then one namespace further out. The bytes held by variables and aliases are
 * accounted for in the script's tree and given back in clear and in the destructor. clear drops
 * what was loaded or set, resetRunState rewinds the run; neither touches the compiled program.
 */
#include "script/myscript.h"

#include "app/numberfunctions.h"
#include "app/textfunctions.h"
#include "app/timebase.h"
#include "script/scriptawait.h"

#include <array>

namespace {

// The pieces of an argument line as setArguments takes them.
std::vector<std::string> argumentPieces(const QString& line)
{
    // Used by setArguments and by the copy constructor, so that both arrive at the same nbArgs for
    // a line.
    return tokenizeCommandLine(line.toStdString(), false, true);
}

} // namespace

MyScript::MyScript()
    : id(QString::fromStdString(makeUniqueId()))
    , actions(emptyProgram())
    , tree(std::make_shared<ScriptTree>(QString()))
{
    registerGetters();
}

// A field missing from this list starts at its default, so a new setting that instances should
// inherit has to be added by hand. Variables, aliases, open loops, if blocks and pending work are
// among those that start empty. The atomics are read with load because std::atomic cannot be
// copied.
MyScript::MyScript(const MyScript& source)
    : id(QString::fromStdString(makeUniqueId()))
    , scriptBar(source.scriptBar)
    , waitUntilBar(source.waitUntilBar)
    , baseBar(source.baseBar)
    , baseTimeMs(source.baseTimeMs)
    , actions(source.actions)
    , printing(source.printing)
    , actionIndex(source.actionIndex)
    , state(source.state.load())
    , keepAfterStop(source.keepAfterStop)
    , songSpecific(source.songSpecific)
    , privilegedAllowed(source.privilegedAllowed)
    , waitTargets(source.waitTargets)
    , namespaceString(source.namespaceString)
    , namespaceStack(source.namespaceStack)
    , flags(source.flags.load())
    , tree(std::make_shared<ScriptTree>(QString()))
    , parent(source.parent)
    , child(source.child)
    , loadedFiles(source.loadedFiles)
    , fileName(source.fileName)
    , sourceFileName(source.sourceFileName)
    , arguments(source.arguments)
    , defaultDir(source.defaultDir)
    , currentDir(source.currentDir)
    , useMidiEventAsArguments(source.useMidiEventAsArguments)
    , whileSkipDepth(source.whileSkipDepth)
    , forSkipDepth(source.forSkipDepth)
    , isFunction(source.isFunction)
{
    // The copied bodies belong to this instance, which may outlive its source.
    for (const FunctionEntry& entry : source.functions) {
        // Copying a body runs this same constructor for the functions defined inside it, so nested
        // functions are copied too.
        functions.push_back({entry.name, std::make_unique<MyScript>(*entry.body), entry.namespaceString});
        // The copied body still has the source body's parent at this point; left so, its lookups
        // would climb to the source script, not to this instance.
        functions.back().body->parent = this;
    }
    // Only the count is set, in the namespace copied from the source: the line "a b c" gives 3.
    setVariable(QStringLiteral("nbArgs"), QString::number(argumentPieces(arguments).size()));
    // An instance answers for itself: its own bar, name and id.
    registerGetters();
}

MyScript::~MyScript()
{
    // The work is shared and may outlive this script, so it is marked before the script lets go of
    // it.
    if (pendingWork)
        pendingWork->cancelled = true;
    // Only a script still counted may lower the number, or the tree would count too few.
    if (countedInTree)
        --tree->listedScripts;
    releaseVariables();
}

// The tree gets back what the script's variables and aliases held.
void MyScript::releaseVariables()
{
    // The amount is measured from the lists as they are, so this has to run before they are
    // emptied.
    releaseVariableBytes(*tree, variableListBytes(variables) + variableListBytes(aliases));
}

std::shared_ptr<const ScriptActions> MyScript::emptyProgram()
{
    // One empty program serves every script without one, which lets program() dereference actions
    // without a null check.
    static const auto none = std::make_shared<const ScriptActions>();
    return none;
}

// The thread that steps the script reads them.
void MyScript::registerGetters()
{
    constexpr auto any = VariableStore::GetterThreads::any;
    // The value is formatted at each request, with six decimals: 1.5 is answered as "1.500000".
    // The getters capture this, so each script has to register its own.
    variableStore.registerGetter(
        "scriptBar", [this](const QByteArray&) { return QString::asprintf("%f", double(scriptBar)); }, any);
    variableStore.registerGetter(
        "scriptName", [this](const QByteArray&) { return scriptName; }, any);
    variableStore.registerGetter(
        "scriptID", [this](const QByteArray&) { return id; }, any);
}

void MyScript::setArgument(int n, const QString& value)
{
    setVariable(QStringLiteral("arg") + QString::number(n), value);
}

void MyScript::setArguments(const QString& line)
{
    const std::vector<std::string> pieces = argumentPieces(line);
    // Pieces are counted from 0 and arguments from 1: "a b" sets arg1 to a, arg2 to b and nbArgs
    // to 2. A shorter line than the one before does not remove the higher arguments; nbArgs tells
    // which are current.
    for (size_t k = 0; k < pieces.size(); ++k)
        setArgument(int(k) + 1, QString::fromStdString(pieces[k]));
    setVariable(QStringLiteral("nbArgs"), QString::number(pieces.size()));
    arguments = line;
}

bool MyScript::setVariable(const QString& name, const QString& value, bool isGlobal, bool persistent,
                           float quantization)
{
    return setScriptVariable(variables, name, value, isGlobal, persistent, namespaceString, quantization);
}

// With the stack a::, b:: and depth 2, x is looked up here as a::b::x; then the parent searches
// a::b::x, a::x and x on its own, and only when that finds nothing does this script try a::x. So
// an outer name in a parent wins over an outer name here.
QString MyScript::resolveAlias(const QString& name, const QStringList& stack, int depth, bool* found) const
{
    QString result = stripGlobalQualifier(name, depth);
    const QString key = namespacePrefix(stack, depth) + result;
    for (const MyAlias& alias : aliases) {
        if (alias.hasKey(key)) {
            if (found)
                *found = true;
            return alias.replacement;
        }
    }
    // A local flag, because found may be null while the next steps depend on the answer.
    bool answered = false;
    if (parent)
        result = parent->resolveAlias(result, stack, depth, &answered);
    if (!answered && depth > 0)
        result = resolveAlias(result, stack, depth - 1, &answered);
    if (found)
        *found = answered;
    return result;
}

QString MyScript::resolveVariable(const QString& name, const QStringList& stack, int depth,
                                  const VariableStore* builtins, bool* found) const
{
    bool answered = false;
    // The recursive calls below pass no store, so the getters are asked once, under the name as
    // given, and the parent's getters are not asked.
    if (builtins) {
        const QByteArray utf8 = name.toUtf8();
        QString value = builtins->getValue(utf8, &answered);
        if (!answered)
            value = variableStore.getValue(utf8, &answered);
        if (answered) {
            if (found)
                *found = true;
            return value;
        }
    }
    QString result = stripGlobalQualifier(name, depth);
    const QString key = namespacePrefix(stack, depth) + result;
    // The order lets a script's own variable hide a global one with the same key. Both come before
    // the parent is asked.
    const std::array<const ScriptVariableList*, 2> lists{&variables, &globalVariables};
    for (const ScriptVariableList* list : lists) {
        for (const MyAlias& variable : *list) {
            if (variable.hasKey(key)) {
                if (found)
                    *found = true;
                return variable.replacement;
            }
        }
    }
    if (parent)
        result = parent->resolveVariable(result, stack, depth, nullptr, &answered);
    if (!answered && depth > 0)
        result = resolveVariable(result, stack, depth - 1, nullptr, &answered);
    if (found)
        *found = answered;
    // For an unknown name this is the name itself, so only found tells it from a value.
    return result;
}

// The script's store holds only its getters, which stay.
void MyScript::clear(bool deleteFunctions)
{
    sourceLines.clear();
    openedFiles.clear();
    releaseVariables();
    aliases.clear();
    variables.clear();
    // The namespace string is built from the stack, so the two are emptied together.
    namespaceStack.clear();
    namespaceString.clear();
    if (deleteFunctions) {
        functions.clear();
        // A file that ended inside a function body would send the next load's lines to
        // a body that is gone.
        collectingFunction = false;
    }
}

void MyScript::resetRunState()
{
    state = stopped;
    scriptBar = 0.0f;
    baseTimeMs = clockNowMs();
    waitUntilBar = 0.0f;
    actionIndex = 0;
    flags = 0;
    stopReading = false;
    loadedFiles.clear();
    whileLoops.clear();
    forLoops.clear();
    ifStack.clear();
    // A target kept across the rewind would be reused for the same action in place of one computed
    // from the new position.
    waitTargets.clear();
    whileSkipDepth = -1;
    forSkipDepth = -1;
    // The mark has to be set before the reset, which drops this script's hold on the work.
    if (pendingWork)
        pendingWork->cancelled = true;
    pendingWork.reset();
}
