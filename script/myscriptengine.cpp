#include "script/myscriptengine.h"

#include "script/myscript.h"

#include <QMutexLocker>

#include <algorithm>

QRecursiveMutex scriptEngineMutex;
MyScriptEngine scriptEngine;

MyScriptEngine::MyScriptEngine() = default;
MyScriptEngine::~MyScriptEngine() = default;

bool MyScriptEngine::restartScriptFromFile(QString& key, const QString& fileName, const QString& arguments)
{
    QMutexLocker lock(&scriptEngineMutex);
    if (MyScript* script = findScript(key)) {
        script->fileName = fileName;
        script->setArguments(arguments);
        return false;
    }
    auto script = std::make_unique<MyScript>();
    script->fileName = fileName;
    script->setArguments(arguments);
    script->state = MyScript::running;
    key = script->id;
    scripts.push_back(std::move(script));
    return true;
}

// A least body waiting for the script engine: the file is neither read nor compiled here,
// so a file that will not load gets an id all the same and no warning is shown.
QString MyScriptEngine::loadLinkedScript(const QString& fileName, const QString& arguments,
                                         [[maybe_unused]] bool useMidiEventAsArguments,
                                         [[maybe_unused]] int folderContext)
{
    if (fileName.isEmpty())
        return {};
    QMutexLocker lock(&scriptEngineMutex);
    auto script = std::make_unique<MyScript>();
    script->fileName = fileName;
    script->setArguments(arguments);
    const QString id = script->id;
    scripts.push_back(std::move(script));
    return id;
}

// A least body waiting for the script runtime: a script to run now is listed running and
// left for the stepping that will take it; nothing steps it here.
void MyScriptEngine::addScript(MyScript* script, bool runNow, bool keepAfterStop)
{
    if (!script)
        return;
    QMutexLocker lock(&scriptEngineMutex);
    const bool listed = std::any_of(scripts.begin(), scripts.end(),
                                    [script](const std::unique_ptr<MyScript>& entry) { return entry.get() == script; });
    if (!listed)
        scripts.emplace_back(script);
    script->keepAfterStop = keepAfterStop;
    if (runNow) {
        script->resetRunState();
        script->state = MyScript::running;
    } else {
        script->state = MyScript::stopped;
    }
}

bool MyScriptEngine::stopScript(const QString& id)
{
    QMutexLocker lock(&scriptEngineMutex);
    if (id.isEmpty())
        return false;
    const auto removed =
        std::erase_if(scripts, [&](const std::unique_ptr<MyScript>& script) { return script->id == id; });
    return removed > 0;
}

MyScript* MyScriptEngine::findScript(const QString& id) const
{
    QMutexLocker lock(&scriptEngineMutex);
    if (id.isEmpty())
        return nullptr;
    for (const auto& script : scripts) {
        if (script->id == id)
            return script.get();
    }
    return nullptr;
}

void MyScriptEngine::runScriptNow(MyScript* script, bool run)
{
    QMutexLocker lock(&scriptEngineMutex);
    if (script)
        script->state = 1;
}

void MyScriptEngine::deleteAllScripts()
{
    QMutexLocker lock(&scriptEngineMutex);
    scripts.clear();
}
