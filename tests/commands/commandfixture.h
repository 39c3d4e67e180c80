#pragma once

// A main window on the "Null" driver whose commands a test runs as a script line would
// reach the dispatcher, with the variables the commands answer into.

#include "mainwindow/nulldriverwindow.h"
#include "script/myscriptaction.h"
#include "script/scriptvariables.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class CommandFixture {
public:
    CommandFixture()
        : window(makeNullDriverWindow(folder.path()))
    {
    }
    // What the window handed to deleteLater (the QML interfaces' views and widgets, each
    // with its JavaScript engine) goes with it: no event loop may run after the test.
    ~CommandFixture()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The line compiled as a script compiles it; an argument in double quotes is one
    // argument without its quotes, as the stepper hands it on.
    static MyScriptAction compile(const QString& line)
    {
        MyScriptAction action;
        const std::vector<std::string> tokens = MyScriptAction::tokenizeCommand(line.toStdString());
        action.parseCommandName(QByteArray::fromStdString(tokens.front()), QStringLiteral("test"), 1, false);
        for (size_t i = 1; i < tokens.size() && i <= size_t(MyScriptAction::maxArguments); ++i) {
            QByteArray token = QByteArray::fromStdString(tokens[i]);
            if (token.size() >= 2 && token.startsWith('"') && token.endsWith('"'))
                token = token.mid(1, token.size() - 2);
            action.setArgument(int(i) - 1, token);
            action.argumentCount = int(i);
        }
        return action;
    }

    bool run(const QString& line)
    {
        MyScriptAction action = compile(line);
        return window->executeActionForScriptAndOSC(variables, {}, &action, QString());
    }

    // Runs the lines; false when one was not handled.
    bool runAll(const QStringList& lines)
    {
        bool handled = true;
        for (const QString& line : lines)
            handled = run(line) && handled;
        return handled;
    }

    // The value of the caller's variable, "<none>" when the commands stored none.
    QString variable(const QString& name) const
    {
        for (const MyAlias& alias : variables) {
            if (alias.variable == name)
                return alias.replacement;
        }
        return QStringLiteral("<none>");
    }

    QTemporaryDir folder;
    std::unique_ptr<WindowTarno2> window;
    ScriptVariableList variables;
};
