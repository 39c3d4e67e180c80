/*
 * Keeps script variables in flat lists, searched in order by name and namespace, and carries the
 * persistent ones to and from the program's settings. The other setters and the restore at
 * start-up all go through setScriptVariable, which rounds the value, picks the list and asks the
 * byte budget before it changes any text. Names are escaped on the way to the settings and
 * unescaped on the way back. Charges for new entries come from variableEntryBytes, so a new text
 * member in MyAlias has to be counted there.
 */
#include "script/scriptvariables.h"

#include "platform/registry.h"
#include "script/scripttree.h"

#include <QSettings>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

ScriptVariableList globalVariables;

namespace {

// The value as a multiple of quantization, "%g" with 6 significant digits; false when
// the value is not one whole number in range.
bool quantizeValue(const QString& value, float quantization, QString& result)
{
    const QByteArray text = value.toUtf8();
    char* end = nullptr;
    errno = 0;
    const float number = std::strtof(text.constData(), &end);
    // The whole text must be a number: empty text, "abc" and "12abc" are refused, and so is a
    // value out of float's range.
    if (end == text.constData() || *end != '\0' || errno == ERANGE)
        return false;
    // Truncation works on the count of steps: 1.3 with 0.5 gives 2.6, then 2, then "1"; -0.75
    // gives -1.5, then -1, then "-0.5".
    const double q = quantization;
    result = QString::asprintf("%g", q * std::trunc(number / q));
    return true;
}

// The characters a settings key cannot hold as they are, and their escapes; "%" first,
// so that escaping it never touches the escapes of the others.
constexpr std::array<std::pair<char16_t, QStringView>, 3> keyEscapes{{
    {u'%', u"%25"},
    {u'/', u"%2F"},
    {u'\\', u"%5C"},
}};

} // namespace

bool MyAlias::hasKey(QStringView key) const
{
    // The size test also keeps the two parts from overlapping or leaving a gap: without it, "a::"
    // and "x" would match the key "a::yx".
    return key.size() == namespaceString.size() + variable.size() && key.startsWith(namespaceString)
           && key.endsWith(variable);
}

qint64 variableEntryBytes(const MyAlias& entry)
{
    // Counts the entry itself plus two bytes per UTF-16 unit: "x" in "a::" with value "10" has 6
    // units, so 12 bytes on top of the struct.
    return qint64(sizeof(MyAlias))
           + qint64(entry.variable.size() + entry.replacement.size() + entry.namespaceString.size())
                 * qint64(sizeof(QChar));
}

qint64 variableListBytes(const ScriptVariableList& list)
{
    qint64 bytes = 0;
    for (const MyAlias& entry : list)
        bytes += variableEntryBytes(entry);
    return bytes;
}

bool setScriptVariable(ScriptVariableList& list, const QString& name, const QString& value, bool isGlobal,
                       bool persistent, const QString& namespaceString, float quantization)
{
    QString stored = value;
    if (double(quantization) > 1e-4 && !quantizeValue(value, quantization, stored)) {
        qInfo("Error : _variable = %s  replacement = %s  isGlobal = %d  quantization = %f", qUtf8Printable(name),
              qUtf8Printable(value), int(isGlobal), double(quantization));
        stored = value;
    }
    ScriptVariableList& target = isGlobal ? globalVariables : list;
    for (MyAlias& entry : target) {
        if (entry.variable == name && entry.namespaceString == namespaceString) {
            // Name and namespace match already, so only the value's length counts; going from
            // "100" to "5" is a growth of -4 bytes.
            const qint64 growth = qint64(stored.size() - entry.replacement.size()) * qint64(sizeof(QChar));
            if (admitVariableBytes(growth, isGlobal))
                entry.replacement = stored;
            // Set even when the budget refused the new text; the true returned below says that the
            // entry existed, not that its value changed.
            entry.persistent = entry.persistent || persistent;
            return true;
        }
    }
    MyAlias added{name, stored, namespaceString, persistent};
    // The whole entry is charged before it joins the list. False is returned whether it was added
    // or refused.
    if (admitVariableBytes(variableEntryBytes(added), isGlobal))
        target.push_back(std::move(added));
    return false;
}

QString scriptNumberText(float value)
{
    return QString::asprintf("%.8f", double(value));
}

bool setScriptVariableFloat(ScriptVariableList& list, const QString& name, float value, bool isGlobal, bool persistent,
                            const QString& namespaceString, float quantization)
{
    // The 8 decimals remain only when no rounding applies: 0.75 is stored as "0.75000000", but as
    // "0.5" with a quantization of 0.5.
    return setScriptVariable(list, name, scriptNumberText(value), isGlobal, persistent, namespaceString, quantization);
}

QString namespacePrefix(const QStringList& namespaceStack, int depth)
{
    QString prefix;
    // Nothing is put between the entries, so each must bring its own "::". A depth beyond the
    // stack takes all of it.
    for (int i = 0; i < depth && i < namespaceStack.size(); ++i)
        prefix += namespaceStack.at(i);
    return prefix;
}

QString stripGlobalQualifier(const QString& name, int depth)
{
    if (name.startsWith(QLatin1String("::")) && (depth <= 0 || name.count(QLatin1Char(':')) > 2))
        return name.mid(2);
    return name;
}

QString persistentVariableKey(const QString& name)
{
    QString key;
    for (QChar c : name) {
        const auto escape = std::find_if(keyEscapes.begin(), keyEscapes.end(),
                                         [c](const auto& entry) { return entry.first == c.unicode(); });
        if (escape != keyEscapes.end())
            key += escape->second;
        else
            key += c;
    }
    return key;
}

QString persistentVariableName(const QString& key)
{
    QString name;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QStringView rest = QStringView(key).mid(i);
        const auto escape = std::find_if(keyEscapes.begin(), keyEscapes.end(),
                                         [rest](const auto& entry) { return rest.startsWith(entry.second); });
        if (escape == keyEscapes.end()) {
            name += key.at(i);
            continue;
        }
        name += QChar(escape->first);
        // The loop adds the last step itself. An escape is decoded once and its result is not read
        // again, so "%252F" becomes "%2F" and not "/".
        i += escape->second.size() - 1;
    }
    return name;
}

void setPersistentVariable(const QString& name, const QString& value, const QString& namespaceString,
                           float quantization)
{
    setScriptVariable(globalVariables, name, value, true, true, namespaceString, quantization);
    if (name.isEmpty())
        return;
    // The key holds no namespace, so one name used in two namespaces shares one setting, and the
    // later write stays.
    if (const std::unique_ptr<QSettings> settings = openProgramSettings())
        settings->setValue(persistentVariableKey(name), value);
}

// An empty key would remove every setting of the program, the user folder's among them.
void removePersistentVariable(const QString& name)
{
    if (name.isEmpty())
        return;
    if (const std::unique_ptr<QSettings> settings = openProgramSettings())
        settings->remove(persistentVariableKey(name));
}

void restorePersistentVariables()
{
    const std::unique_ptr<QSettings> settings = openProgramSettings();
    if (!settings)
        return;
    for (const QString& key : settings->allKeys()) {
        // Quantization 0 takes the saved text over unchanged.
        setScriptVariable(globalVariables, persistentVariableName(key), settings->value(key).toString(), true, true,
                          QString(), 0.0f);
    }
}
