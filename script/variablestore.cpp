#include "script/variablestore.h"

void VariableStore::setValue(const QByteArray& name, const QString& value)
{
    values.insert(name, value);
}

QString VariableStore::getValue(const QByteArray& name, bool* found) const
{
    const auto entry = values.constFind(name);
    if (found)
        *found = entry != values.constEnd();
    return entry != values.constEnd() ? *entry : QString();
}
