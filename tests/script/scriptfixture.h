#pragma once

#include "script/myscript.h"

#include <QDir>
#include <QStringList>

#include <memory>

// The folder of the fixture scripts.
inline QString scriptFixtureFolder()
{
    return QStringLiteral(CADENZIO_TEST_DATA "/script");
}

// A script loaded and compiled from a fixture file named relative to folder.
inline std::unique_ptr<MyScript> loadFixtureScript(const QString& name, const QString& folder = scriptFixtureFolder(),
                                                   bool* loaded = nullptr)
{
    auto script = std::make_unique<MyScript>();
    const bool ok = script->loadScript(QString(), folder, name, true, true, {"test"});
    if (loaded)
        *loaded = ok;
    return script;
}

// One action as "line:word(argument|argument...)", quotes as written.
inline QString describeAction(const MyScriptAction& action)
{
    QStringList arguments;
    for (int i = 0; i < action.argumentCount; ++i)
        arguments.append(QString::fromUtf8(action.arguments[size_t(i)]));
    return QStringLiteral("%1:%2(%3)")
        .arg(action.lineNumber)
        .arg(QString::fromUtf8(action.commandName), arguments.join(u'|'));
}

inline QStringList describeProgram(const MyScript& script)
{
    QStringList lines;
    for (const MyScriptAction& action : script.program())
        lines.append(describeAction(action));
    return lines;
}

// Each stored line as "file:line text".
inline QStringList describeSourceLines(const MyScript& script)
{
    QStringList lines;
    for (const SourceLine& line : script.sourceLines) {
        lines.append(QStringLiteral("%1:%2 %3")
                         .arg(line.sourceFileName)
                         .arg(line.lineNumber)
                         .arg(QString::fromStdString(line.text)));
    }
    return lines;
}
