/*
 * Defines the single driver record that the whole program shares.
 */
#include "engine/asiodriverstate.h"

AsioDriverState asioDriverState;
