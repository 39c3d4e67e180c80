#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

// Maps variable names to text values for the script language and the QML control
// surfaces. Besides stored values it holds getters, which compute a name's value at every
// read, and indexed getters, which answer a family of names "base" followed by a number
// counted from 1 ("trackName1" is index 0). The main window owns one for the built-in
// and song variables. Names are compared exactly.
//
// Threads: stored values may be set and read from any thread (a lock of the store guards
// them). Getters are registered before the store is shared with another thread and run on
// the thread that reads; a getter registered for the GUI thread only reads what only that
// thread may read (widgets, lists the GUI changes), and other threads ask
// answersOnGuiThreadOnly before they read a name.
class VariableStore {
public:
    enum class GetterThreads { guiOnly, any };

    using Getter = std::function<QString(const QByteArray& name)>;
    using IndexedGetter = std::function<QString(const QByteArray& baseName, int32_t index)>;

    // Stores the value under the name, creating or replacing the entry.
    void setValue(const QByteArray& name, const QString& value);
    // The value of a name and whether any entry answered (empty text when none did): a
    // getter of the name first, then a stored value, then the indexed getter of the name
    // split into a base and trailing digits (the shortest base that leaves only digits).
    QString getValue(const QByteArray& name, bool* found = nullptr) const;
    // Makes the getter answer the name (replacing an earlier one), then stores what it
    // answers now, so the name is listed among the stored ones. An empty getter is
    // ignored.
    void registerGetter(const QByteArray& name, Getter getter, GetterThreads threads = GetterThreads::guiOnly);
    // Makes the getter answer the names baseName followed by a number; nothing is stored.
    // An empty getter is ignored.
    void registerIndexedGetter(const QByteArray& baseName, IndexedGetter getter,
                               GetterThreads threads = GetterThreads::guiOnly);
    // The name is answered by a getter that only the GUI thread may run.
    bool answersOnGuiThreadOnly(const QByteArray& name) const;
    // The stored names in byte order, one line each: with namesOnly the name (after a "$"
    // with dollarPrefix), otherwise the name and " :" padded to the longest name plus 2,
    // five blanks and the value as getValue gives it. Indexed families are not listed.
    QString listVariables(bool namesOnly, bool dollarPrefix) const;

private:
    // The indexed getter of the name and its base; null when none answers.
    const IndexedGetter* findIndexedGetter(const QByteArray& name, QByteArray& base, int32_t& index) const;
    QString storedValue(const QByteArray& name, bool& found) const;

    mutable QMutex valuesMutex; // guards values
    QHash<QByteArray, QString> values;
    QHash<QByteArray, Getter> getters;
    QHash<QByteArray, IndexedGetter> indexedGetters;
    QSet<QByteArray> guiOnlyGetters; // names and indexed bases
};
