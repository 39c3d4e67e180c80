// The reader of other applications' ".alk" projects on arbitrary bytes.
#include "files/alkproject.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    readAlkProject(QString::fromStdString(input.path));
    return 0;
}
