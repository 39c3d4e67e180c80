#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Maps variable names to text values for the script language and the QML control
// surfaces. The main window owns one for the built-in and song variables ("tempo",
// "topNumber" ...). Names are compared exactly. Takes no lock: its writers run on the
// GUI thread.
class VariableStore {
public:
    // Stores the value under the name, creating or replacing the entry.
    void setValue(const QByteArray& name, const QString& value);
    // The value of a name and whether any entry answered (empty text when none did).
    QString getValue(const QByteArray& name, bool* found = nullptr) const;

private:
    QHash<QByteArray, QString> values;
};
