#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// One loaded script: its id, its file, its argument line and its variables. The script
// engine owns every listed script.
class MyScript {
public:
    MyScript(const QString& id, const QString& fileName, const QString& arguments);

    // Keeps the argument line and splits it at blanks into the numbered arguments.
    void setArguments(const QString& line);
    // Sets a script variable.
    void setVariable(const QString& name, const QString& value);

    QString id;
    QString fileName;
    QString arguments;          // the argument line as given
    QStringList argumentValues; // its pieces, argument 1 first
    QHash<QString, QString> variables;
    int state = 0; // 0 stopped; any other value running
};
