/*
 * Reads the arguments of one script action by index and writes answers back to script variables.
 * Texts come from the action's byte arguments and numbers from its separate values, both bounded
 * by count(), so a missing argument reads as empty or zero. The store methods take the index of
 * the argument that holds the variable's name, not the name itself.
 */
#include "commands/commandcall.h"

#include "script/myscriptaction.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

CommandCall::CommandCall(const MyScriptAction& action, ScriptVariableList& variables, const QString& namespaceString,
                         const QList<QByteArray>& oscAddressVector)
    : commandAction(action)
    , variables(variables)
    , namespaceString(namespaceString)
    , addresses(oscAddressVector)
{
}

int32_t CommandCall::code() const
{
    return commandAction.code;
}

int CommandCall::count() const
{
    return std::clamp(int(commandAction.argumentCount), 0, MyScriptAction::maxArguments);
}

QByteArray CommandCall::bytes(int index) const
{
    return index >= 0 && index < count() ? commandAction.arguments[size_t(index)] : QByteArray();
}

QString CommandCall::text(int index) const
{
    return QString::fromUtf8(bytes(index));
}

float CommandCall::number(int index) const
{
    return index >= 0 && index < count() ? commandAction.values[size_t(index)] : 0.0f;
}

int32_t CommandCall::integer(int index) const
{
    const float value = number(index);
    if (!std::isfinite(value))
        return 0;
    // 2147483520 is the largest float below 2^31; 2147483647 would round up to 2147483648 and
    // overflow the cast.
    return int32_t(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

bool CommandCall::flag(int index) const
{
    // NaN counts as set here, though integer() turns it into 0.
    return number(index) != 0.0f;
}

QStringList CommandCall::textsFrom(int index) const
{
    QStringList texts;
    for (int i = std::max(index, 0); i < count(); ++i)
        texts.append(text(i));
    return texts;
}

QString CommandCall::joinedTexts() const
{
    return textsFrom(0).join(QLatin1Char(' '));
}

void CommandCall::storeNumber(int nameIndex, float value)
{
    setScriptVariableFloat(variables, text(nameIndex), value, false, false, namespaceString, 0.0f);
}

void CommandCall::storeInteger(int nameIndex, int64_t value)
{
    storeText(nameIndex, QString::number(value));
}

void CommandCall::storeText(int nameIndex, const QString& text)
{
    // The parameter hides the method text(), hence this->.
    setScriptVariable(variables, this->text(nameIndex), text, false, false, namespaceString, 0.0f);
}

void CommandCall::storeTempo(int nameIndex, double tempo)
{
    // Six significant digits: 133.33333 is stored as 133.333.
    storeText(nameIndex, QString::number(tempo, 'g', 6));
}
