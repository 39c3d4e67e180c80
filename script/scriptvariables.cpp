#include "script/scriptvariables.h"

#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstdlib>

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
    if (end == text.constData() || *end != '\0' || errno == ERANGE)
        return false;
    const double q = quantization;
    result = QString::asprintf("%g", q * std::trunc(number / q));
    return true;
}

} // namespace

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
            entry.replacement = stored;
            entry.persistent = entry.persistent || persistent;
            return true;
        }
    }
    target.push_back({name, stored, namespaceString, persistent});
    return false;
}
