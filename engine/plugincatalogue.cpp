/*
 * Keeps the plug-in records and answers questions about them by walking the list from the front,
 * so record order decides which of several equal names wins. The records are owned raw pointers,
 * and pointers handed out by the find methods end with clearRecords. The collecting methods look
 * at active records only and share the duplicate check and the sort. The text helpers at the end
 * convert between lists and their stored form.
 */
#include "engine/plugincatalogue.h"

#include "app/textfunctions.h"

#include <QDateTime>

#include <algorithm>

namespace {

// A plug-in whose name is exactly this restores only its parameter values.
const QString parametersOnlyPluginName = QStringLiteral("Graillon 2");

void sortCaseInsensitively(QStringList& list)
{
    // Names that differ only in case count as equal here, and std::sort leaves the order among
    // them open.
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return lessCaseInsensitive(a.toStdString(), b.toStdString()); });
}

// The categories a record is grouped by: the user's when it has any, else the class's.
QStringList groupingCategories(const PluginRecord& record)
{
    return record.userSubCategories.isEmpty() ? record.subCategories : splitAtBar(record.userSubCategories);
}

bool belongsTo(const PluginRecord& record, int mode, const QString& key)
{
    if (mode == 1)
        return record.vendor == key;
    if (mode != 2)
        return false;
    // The user's categories are one text, so this is a substring test: "verb" matches
    // "Reverb|Hall". The class's categories below are a list, where an entry must equal the key.
    if (!record.userSubCategories.isEmpty())
        return record.userSubCategories.contains(key);
    return record.subCategories.contains(key);
}

} // namespace

PluginCatalogue::~PluginCatalogue()
{
    clearRecords();
}

void PluginCatalogue::clearRecords()
{
    for (PluginRecord* record : records)
        delete record;
    records.clear();
}

PluginRecord* PluginCatalogue::findByName(const QString& name, int n) const
{
    for (PluginRecord* record : records) {
        // The count goes down only on a name match, as && stops before it otherwise: n = 1 passes
        // over the first match and returns the second.
        if (record->name == name && n-- == 0)
            return record;
    }
    return nullptr;
}

PluginRecord* PluginCatalogue::findByPath(const QString& path) const
{
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const PluginRecord* record) { return record->path == path; });
    return found == records.end() ? nullptr : *found;
}

QString PluginCatalogue::findActivePath(const QString& name, int32_t& sidechain) const
{
    for (const PluginRecord* record : records) {
        if (record->active && record->name == name) {
            sidechain = record->Sidechain;
            return record->path;
        }
    }
    return {};
}

int PluginCatalogue::stateModeOf(const QString& name) const
{
    // Tested first, so an entry in stateExceptions cannot change the mode of this name.
    if (name == parametersOnlyPluginName)
        return 2;
    for (const StateException& exception : stateExceptions) {
        if (exception.pluginName == name)
            return exception.stateMode;
    }
    return 1;
}

void PluginCatalogue::setSidechain(const QString& name, int32_t value)
{
    for (PluginRecord* record : records) {
        if (record->name == name)
            record->Sidechain = value;
    }
}

void PluginCatalogue::deactivateDuplicates()
{
    // The inner loop clears flags that the outer loop has yet to read. With records A (inactive),
    // A (active), A (active), the second is kept and switches off the third, which the outer loop
    // then skips.
    for (const PluginRecord* kept : records) {
        if (!kept->active)
            continue;
        for (PluginRecord* other : records) {
            if (other != kept && other->name == kept->name)
                other->active = false;
        }
    }
}

void PluginCatalogue::collectNamesBy(int mode, const QString& key, QStringList& out) const
{
    for (const PluginRecord* record : records) {
        if (record->active && belongsTo(*record, mode, key))
            appendUnique(out, record->name);
    }
    // Sorts the whole list, including entries the caller had put in before.
    sortCaseInsensitively(out);
}

void PluginCatalogue::collectDistinct(int mode, QStringList& out) const
{
    for (const PluginRecord* record : records) {
        if (!record->active)
            continue;
        if (mode == 0)
            appendUnique(out, record->name);
        else if (mode == 1)
            appendUnique(out, record->vendor);
        else if (mode == 2) {
            // One record can add several categories, or none when its list is empty.
            for (const QString& category : groupingCategories(*record))
                appendUnique(out, category);
        }
    }
    sortCaseInsensitively(out);
}

bool appendUnique(QStringList& list, const QString& text)
{
    if (list.contains(text))
        return true;
    list.append(text);
    return false;
}

QString joinWithBar(const QStringList& list)
{
    return list.join(QLatin1Char('|'));
}

QStringList splitAtBar(const QString& text)
{
    QStringList pieces = text.split(QLatin1Char('|'));
    // Splitting gives at least one piece even for an empty text, so last() is valid here. "Fx|EQ|"
    // gives Fx and EQ, while an empty piece in the middle, as in "Fx||EQ", stays.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    return pieces;
}

QString currentDateText()
{
    // Read once, so that date and time belong to the same moment even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return QString::asprintf("%d/%02d/%02d - %02d:%02d", now.date().year(), now.date().month(), now.date().day(),
                             now.time().hour(), now.time().minute());
}

QString forwardSlashPath(const QString& path)
{
    // replace works in place, hence the copy of the constant argument.
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}
