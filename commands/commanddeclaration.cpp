/*
 * Turns the command families' declaration lists into one table indexed by code and checks an
 * action's arguments against the declaration found there. The table is built once, on the first
 * lookup, and only read afterwards. A check picks the form that fits the argument count, then
 * tests the arguments by position until the first fault, whose text goes back to the caller; an
 * empty text means the arguments pass.
 */
#include "commands/commanddeclaration.h"

#include "model/loopdatapaths.h"
#include "script/scriptfiles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t lastDispatcherCode = 274;
// A name or id is one short line; a free text may be long (a script builds texts), but
// not without end.
constexpr qsizetype maximumNameLength = 1024;
constexpr qsizetype maximumTextLength = 1 << 20;

using DeclarationIndex = std::array<const CommandDeclaration*, lastDispatcherCode + 1>;

// Slot 0 and the slots of codes no family declares stay null. The table keeps pointers into the
// families' lists, so those lists must outlive it, and a code may be declared only once.
DeclarationIndex buildIndex()
{
    DeclarationIndex index{};
    for (const auto families :
         {loopCommandDeclarations, automationCommandDeclarations, markerCommandDeclarations, chainCommandDeclarations,
          songCommandDeclarations, midiCommandDeclarations, interfaceCommandDeclarations, systemCommandDeclarations}) {
        for (const CommandDeclaration& declaration : families()) {
            Q_ASSERT(declaration.code >= 1 && declaration.code <= lastDispatcherCode);
            Q_ASSERT(!index[size_t(declaration.code)]);
            index[size_t(declaration.code)] = &declaration;
        }
    }
    return index;
}

// The cast to uchar matters where char is signed: the bytes of a UTF-8 letter such as 0xC3 would
// otherwise be negative and count as control characters.
bool hasControlCharacter(const QByteArray& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
}

// An exact count wins; the first form serves every other count. An unused second form keeps
// forCount -1, which no count equals.
const ArgumentForm* formFor(const CommandDeclaration& declaration, int count)
{
    for (const ArgumentForm& form : declaration.forms) {
        if (form.forCount == count)
            return &form;
    }
    return &declaration.forms[0];
}

QString ruleFault(const ArgumentRule& rule, const MyScriptAction& action, int index,
                  const std::function<QStringList()>& scriptFolders)
{
    const QByteArray& text = action.arguments[size_t(index)];
    const float value = action.values[size_t(index)];
    using Kind = ArgumentRule::Kind;
    switch (rule.kind) {
    case Kind::text:
        return text.size() > maximumTextLength ? QStringLiteral("is longer than %1 bytes").arg(maximumTextLength)
                                               : QString();
    case Kind::name:
        if (text.size() > maximumNameLength)
            return QStringLiteral("is longer than %1 bytes").arg(maximumNameLength);
        return hasControlCharacter(text) ? QStringLiteral("holds a control character") : QString();
    case Kind::flag:
        return std::isfinite(value) ? QString() : QStringLiteral("is no finite number");
    case Kind::number:
        // This test must come first, since NaN compares false with both limits and would pass the
        // range check.
        if (!std::isfinite(value))
            return QStringLiteral("is no finite number");
        if (double(value) < rule.low || double(value) > rule.high)
            return QStringLiteral("is out of the range %1 ... %2").arg(rule.low).arg(rule.high);
        return QString();
    case Kind::plainFile:
        return isPlainFileName(QString::fromUtf8(text))
                   ? QString()
                   : QStringLiteral("is no plain file name of the folder \"%1\"").arg(QLatin1String(rule.folder));
    case Kind::scriptFile:
        if (const QString refusal = scriptNameRefusal(QString::fromUtf8(text), scriptFolders()); !refusal.isEmpty())
            return QStringLiteral("is no script file of the Scripts folders: ") + refusal;
        return QString();
    }
    return QString();
}

} // namespace

const CommandDeclaration* findCommandDeclaration(int32_t code)
{
    // A local static is initialized once even when several threads arrive together, so lookups
    // need no lock.
    static const DeclarationIndex index = buildIndex();
    return code >= 1 && code <= lastDispatcherCode ? index[size_t(code)] : nullptr;
}

QString argumentFault(const CommandDeclaration& declaration, const MyScriptAction& action,
                      const std::function<QStringList()>& scriptFolders)
{
    // Clamping keeps both the action's arrays and the form's rules within bounds below.
    const int count = std::clamp(int(action.argumentCount), 0, MyScriptAction::maxArguments);
    const ArgumentForm& form = *formFor(declaration, count);
    for (int i = 0; i < count; ++i) {
        // With two listed rules and three arguments, the third follows rest. Arguments not given
        // are not checked.
        const ArgumentRule& rule = i < form.ruleCount ? form.rules[size_t(i)] : form.rest;
        if (const QString fault = ruleFault(rule, action, i, scriptFolders); !fault.isEmpty())
            return QStringLiteral("argument %1 %2").arg(i + 1).arg(fault);
    }
    return QString();
}
