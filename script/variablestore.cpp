#include "script/variablestore.h"

#include <algorithm>
#include <cctype>

namespace {

// The name as base and index: the shortest base of at least one character followed by
// digits up to the end ("track12" is "track" and 12, "123" is "1" and 23). False when the
// name does not end in digits or the number does not fit 32 bits.
bool splitIndexedName(const QByteArray& name, QByteArray& base, int32_t& number)
{
    qsizetype digitsStart = name.size();
    while (digitsStart > 1 && std::isdigit(static_cast<unsigned char>(name.at(digitsStart - 1))))
        --digitsStart;
    if (digitsStart == name.size())
        return false;
    bool ok = false;
    number = name.mid(digitsStart).toInt(&ok);
    base = name.left(digitsStart);
    return ok;
}

} // namespace

void VariableStore::setValue(const QByteArray& name, const QString& value)
{
    values.insert(name, value);
}

QString VariableStore::getValue(const QByteArray& name, bool* found) const
{
    bool answered = true;
    QString value;
    if (const auto getter = getters.constFind(name); getter != getters.constEnd()) {
        value = (*getter)(name);
    } else if (const auto stored = values.constFind(name); stored != values.constEnd()) {
        value = *stored;
    } else {
        QByteArray base;
        int32_t number = 0;
        const auto indexed =
            splitIndexedName(name, base, number) ? indexedGetters.constFind(base) : indexedGetters.constEnd();
        answered = indexed != indexedGetters.constEnd();
        if (answered)
            value = (*indexed)(base, number - 1);
    }
    if (found)
        *found = answered;
    return value;
}

void VariableStore::registerGetter(const QByteArray& name, Getter getter)
{
    if (!getter)
        return;
    getters.insert(name, std::move(getter));
    setValue(name, getValue(name));
}

void VariableStore::registerIndexedGetter(const QByteArray& baseName, IndexedGetter getter)
{
    if (getter)
        indexedGetters.insert(baseName, std::move(getter));
}

QString VariableStore::listVariables(bool namesOnly, bool dollarPrefix) const
{
    QList<QByteArray> names = values.keys();
    std::sort(names.begin(), names.end());
    QString listing;
    if (namesOnly) {
        for (const QByteArray& name : names)
            listing += (dollarPrefix ? QStringLiteral("$") : QString()) + QString::fromUtf8(name) + u'\n';
        return listing;
    }
    qsizetype width = 0;
    for (const QByteArray& name : names)
        width = std::max(width, name.size() + 2);
    for (const QByteArray& name : names) {
        const QString field = (QString::fromUtf8(name) + QStringLiteral(" :")).leftJustified(width);
        listing += QStringLiteral("%1     %2\n").arg(field, getValue(name));
    }
    return listing;
}
