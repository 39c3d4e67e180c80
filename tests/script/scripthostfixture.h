#pragma once

#include "app/timebase.h"
#include "commands/commanddeclaration.h"
#include "commands/commanddispatcher.h"
#include "model/enginemode.h"
#include "script/myscript.h"
#include "script/myscriptengine.h"
#include "script/scripthost.h"
#include "script/scriptkeywords.h"
#include "script/scriptloaders.h"
#include "script/scriptpasses.h"
#include "script/variablestore.h"

#include "logreader.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

// The program around the scripts in a test: the song's timing is set by the test, the
// commands of the dispatcher are recorded (and handled when the test says how), and
// the dialogs answer as told. Installed as the script engine's host for its lifetime,
// with the engine emptied before and after.
class TestScriptHost : public ScriptHost {
public:
    TestScriptHost()
    {
        scriptEngine.deleteAllScripts();
        scriptEngine.setHost(this);
    }
    ~TestScriptHost() override
    {
        workers.waitForDone();
        scriptEngine.deleteAllScripts();
        scriptEngine.setHost(nullptr);
    }

    // The stepper reads the timing once for every action it visits: timingReads counts them.
    SongTiming songTiming() const override
    {
        ++timingReads;
        QMutexLocker lock(&mutex);
        return timing;
    }
    void setTiming(const SongTiming& newTiming)
    {
        QMutexLocker lock(&mutex);
        timing = newTiming;
    }
    const VariableStore* builtInVariables() const override { return &builtins; }

    // Records the command as "word(argument|argument...)"; handled when commandHandler
    // says so (by default: every code of the dispatcher's range).
    bool executeActionForScriptAndOSC(ScriptVariableList& variables, const QList<QByteArray>&, MyScriptAction* action,
                                      const QString& namespaceString) override
    {
        QStringList arguments;
        for (int i = 0; i < action->argumentCount; ++i)
            arguments.append(QString::fromUtf8(action->arguments[size_t(i)]));
        {
            QMutexLocker lock(&mutex);
            commands.append(QStringLiteral("%1(%2)").arg(QString::fromUtf8(action->commandName), arguments.join(u'|')));
        }
        if (commandHandler)
            return commandHandler(variables, *action, namespaceString);
        return action->code >= 1 && action->code <= 274;
    }
    QStringList takeCommands()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(commands, {});
    }
    // The commands of the dispatcher are counted into count (any thread); past limit of
    // them every listed script is stopped, so that a step that runs away fails its test
    // instead of hanging it.
    void countCommandsStoppingAfter(std::atomic<int>& count, int limit)
    {
        commandHandler = [&count, limit](ScriptVariableList&, MyScriptAction&, const QString&) {
            if (++count > limit) {
                std::vector<MyScript*> listed;
                scriptEngine.listedScripts(listed);
                for (MyScript* script : listed)
                    script->state = MyScript::stopped;
            }
            return true;
        };
    }

    // Where the commands run, as the dispatcher's declarations say (this host registers no
    // command that a shortcut command could reach).
    bool commandNeedsGuiThread(const MyScriptAction& action) const override
    {
        const CommandDeclaration* declaration = findCommandDeclaration(action.code);
        return declaration && declaration->thread == CommandThread::gui;
    }
    bool commandWaitsForProgram(const MyScriptAction& action) const override
    {
        return ::commandWaitsForProgram(action);
    }
    bool commandEndsStep(const MyScriptAction& action) const override { return ::commandEndsStep(action); }
    bool isScriptOutputShown() const override { return outputShown; }
    QString scriptDataFolder() const override { return dataFolder; }
    int64_t offlineTickCount() const override { return 7; }

    // Work for the GUI thread's event loop waits here until runGuiWork.
    void runOnGuiThreadLater(std::function<void()> work) override
    {
        QMutexLocker lock(&mutex);
        guiWork.push_back(std::move(work));
    }
    int runGuiWork()
    {
        int count = 0;
        while (true) {
            std::function<void()> work;
            {
                QMutexLocker lock(&mutex);
                if (guiWork.empty())
                    return count;
                work = std::move(guiWork.front());
                guiWork.pop_front();
            }
            work();
            ++count;
        }
    }
    void runAside(std::function<void()> work) override { workers.start(std::move(work)); }

    void showMessageDialog(const QString& text, bool blocking) override
    {
        messages.append((blocking ? QStringLiteral("blocking: ") : QStringLiteral("box: ")) + text);
    }
    bool askForScriptInput(const QString& label, QString& text) override
    {
        prompts.append(label);
        text = inputAnswer;
        return inputConfirmed;
    }
    void setAutoTrackBar(bool on) override { autoTrackBar = on; }
    void showStopScriptButton(bool anyRunning) override { stopButtonShown.append(anyRunning); }
    void warnUnableToLoadScript(const QString& fileName) override { unloadable.append(fileName); }

    std::function<bool(ScriptVariableList&, MyScriptAction&, const QString&)> commandHandler;
    VariableStore builtins;
    bool outputShown = true;
    QString dataFolder;
    QStringList messages;
    QStringList prompts;
    QString inputAnswer;
    bool inputConfirmed = true;
    bool autoTrackBar = false;
    QList<bool> stopButtonShown;
    QStringList unloadable;
    mutable std::atomic<int> timingReads{0};

private:
    mutable QMutex mutex; // the timing, the commands and the GUI work
    SongTiming timing;
    QStringList commands;
    std::deque<std::function<void()>> guiWork;
    QThreadPool workers;
};

// The offline engine's clock for the scripts: 120 BPM in 4/4 (a bar lasts 2000 ms), time
// moved by hand in 10 ms blocks.
class OfflineScriptClock {
public:
    OfflineScriptClock()
    {
        useOfflineClock(48000.0, 480);
        setOfflineClockBlocks(0);
    }
    ~OfflineScriptClock() { useRealTimeClock(); }
    // The clock reads ms (a multiple of 10).
    void setMs(int ms) { setOfflineClockBlocks(ms / 10); }
};

// Script files written into a folder of their own, loaded from it.
class ScriptFolder {
public:
    // A name may hold folders, which are made.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = folder.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, text);
        return path;
    }
    // Writes the script and runs it as the window's loader would; its id.
    QString run(const QByteArray& text, const QString& name = QStringLiteral("script.cdzs"))
    {
        return loadScriptFile(QString(), folder.path(), write(name, text), QString(), true, false, "test");
    }
    QString path() const { return folder.path(); }

private:
    QTemporaryDir folder;
};
