/*
 * Calls prepareProcess before constructing the application object, then passes both to runProgram.
 */
#include "app/myqapplication.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    const QString userFolder = prepareProcess();
    MyQApplication application(argc, argv);
    return runProgram(application, userFolder);
}
