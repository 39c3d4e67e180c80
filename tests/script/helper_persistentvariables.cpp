// The program across a restart, for the persistent variable tests: "set name value" and
// "remove name" run the commands persistentVariable and removePersistentVariable; "list"
// starts as the program does and prints every global variable it restored, "name=value"
// on a line each.
#include "script/scriptvariables.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const QString command = arguments.value(1);
    if (command == QLatin1String("set")) {
        setPersistentVariable(arguments.value(2), arguments.value(3), QString(), 0.0f);
    } else if (command == QLatin1String("remove")) {
        removePersistentVariable(arguments.value(2));
    } else if (command == QLatin1String("list")) {
        restorePersistentVariables();
        for (const MyAlias& variable : globalVariables)
            std::printf("%s=%s\n", qUtf8Printable(variable.variable), qUtf8Printable(variable.replacement));
    } else {
        return 2;
    }
    return 0;
}
