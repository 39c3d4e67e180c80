#include "engine/asiodriverstate.h"

AsioDriverState asioDriverState;
std::array<float*, 32> driverInputBuffers{};
std::array<float*, 33> driverOutputBuffers{};
