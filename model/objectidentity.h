#pragma once

#include <cstdint>

// A number that names one loop, marker or track for as long as the process runs. Each
// object takes the next one when it is built, a copy (an undo record's, a clipboard's)
// too, and none is ever given twice: a dialog that keeps it instead of a pointer finds
// the live object again, or nothing once it is gone, never a parked copy (EditedObject).
using ObjectIdentity = uint64_t;

// The next identity, never 0 (which names nothing). Any thread.
ObjectIdentity newObjectIdentity();
