#include "script/myscript.h"

MyScript::MyScript(const QString& id, const QString& fileName, const QString& arguments)
    : id(id)
    , fileName(fileName)
{
    setArguments(arguments);
}

void MyScript::setArguments(const QString& line)
{
    arguments = line;
    argumentValues = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void MyScript::setVariable(const QString& name, const QString& value)
{
    variables.insert(name, value);
}
