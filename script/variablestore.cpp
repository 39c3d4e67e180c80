/*
 * Answers a variable name from three layers tried in a fixed order: exact getter, stored text,
 * indexed getter. The mutex covers only the stored values and is released before a getter runs, so
 * a getter may itself read or set values of the store. The getter tables are read without a lock,
 * which is why registration has to be finished before other threads use the store.
 * answersOnGuiThreadOnly repeats the order of getValue, and the two must change together.
 */
#include "script/variablestore.h"

#include <algorithm>
#include <cctype>

namespace {

// The name as base and index: the shortest base of at least one character followed by
// digits up to the end ("track12" is "track" and 12, "123" is "1" and 23). False when the
// name does not end in digits or the number does not fit 32 bits.
bool splitIndexedName(const QByteArray& name, QByteArray& base, int32_t& number)
{
    // Stopping at 1 keeps one character for the base, so "5" and the empty name have no index. The
    // cast is needed because isdigit is undefined for the negative char values that UTF-8 bytes
    // can give.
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
    const QMutexLocker lock(&valuesMutex);
    values.insert(name, value);
}

QString VariableStore::storedValue(const QByteArray& name, bool& found) const
{
    const QMutexLocker lock(&valuesMutex);
    // found tells a stored empty text from a missing name; the text is copied out while the lock
    // is still held.
    const auto stored = values.constFind(name);
    found = stored != values.constEnd();
    return found ? *stored : QString();
}

const VariableStore::IndexedGetter* VariableStore::findIndexedGetter(const QByteArray& name, QByteArray& base,
                                                                     int32_t& index) const
{
    int32_t number = 0;
    if (!splitIndexedName(name, base, number))
        return nullptr;
    const auto indexed = indexedGetters.constFind(base);
    // "track0" gives index -1 and nothing here checks an upper limit, so an indexed getter has to
    // handle both ends. The pointer returned below holds only until indexedGetters changes.
    index = number - 1;
    return indexed != indexedGetters.constEnd() ? &*indexed : nullptr;
}

QString VariableStore::getValue(const QByteArray& name, bool* found) const
{
    bool answered = true;
    QString value;
    if (const auto getter = getters.constFind(name); getter != getters.constEnd()) {
        value = (*getter)(name);
    } else {
        value = storedValue(name, answered);
        if (!answered) {
            QByteArray base;
            int32_t index = 0;
            const IndexedGetter* indexed = findIndexedGetter(name, base, index);
            answered = indexed != nullptr;
            if (answered)
                value = (*indexed)(base, index);
        }
    }
    if (found)
        *found = answered;
    return value;
}

void VariableStore::registerGetter(const QByteArray& name, Getter getter, GetterThreads threads)
{
    if (!getter)
        return;
    getters.insert(name, std::move(getter));
    if (threads == GetterThreads::guiOnly)
        guiOnlyGetters.insert(name);
    else
        guiOnlyGetters.remove(name);
    // The getter must be in the table by now, since getValue finds it there. It runs at once on
    // the registering thread, so what it reads has to be ready. Later reads call the getter again
    // and don't use this stored copy.
    setValue(name, getValue(name));
}

void VariableStore::registerIndexedGetter(const QByteArray& baseName, IndexedGetter getter, GetterThreads threads)
{
    if (!getter)
        return;
    indexedGetters.insert(baseName, std::move(getter));
    if (threads == GetterThreads::guiOnly)
        guiOnlyGetters.insert(baseName);
    else
        guiOnlyGetters.remove(baseName);
}

// A stored value shadows an indexed getter, as in getValue.
bool VariableStore::answersOnGuiThreadOnly(const QByteArray& name) const
{
    if (getters.contains(name))
        return guiOnlyGetters.contains(name);
    bool stored = false;
    storedValue(name, stored);
    if (stored)
        return false;
    QByteArray base;
    int32_t index = 0;
    return findIndexedGetter(name, base, index) && guiOnlyGetters.contains(base);
}

QString VariableStore::listVariables(bool namesOnly, bool dollarPrefix) const
{
    QList<QByteArray> names;
    {
        // The lock ends with this block because getValue below takes the same non-recursive mutex
        // and would deadlock.
        const QMutexLocker lock(&valuesMutex);
        names = values.keys();
    }
    std::sort(names.begin(), names.end());
    QString listing;
    if (namesOnly) {
        for (const QByteArray& name : names)
            listing += (dollarPrefix ? QStringLiteral("$") : QString()) + QString::fromUtf8(name) + u'\n';
        return listing;
    }
    qsizetype width = 0;
    // The 2 is for " :", so with "bpm" and "volume" both fields are 8 wide.
    for (const QByteArray& name : names)
        width = std::max(width, name.size() + 2);
    for (const QByteArray& name : names) {
        const QString field = (QString::fromUtf8(name) + QStringLiteral(" :")).leftJustified(width);
        // Both texts go into one arg call, so a "%1" or "%2" inside a name or value is not
        // replaced. getValue runs the getters here, GUI-only ones included; the names-only listing
        // runs none.
        listing += QStringLiteral("%1     %2\n").arg(field, getValue(name));
    }
    return listing;
}
