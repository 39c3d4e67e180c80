#include "model/enginelocks.h"

QRecursiveMutex engineMutex;
QRecursiveMutex loopBufferMutex;
