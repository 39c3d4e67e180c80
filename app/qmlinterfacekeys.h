#pragma once

#include <cstdint>

// The interface ids of the QML interfaces shown in a window of their own, for the MIDI
// input and audio threads: an association that acts only while its interface is shown
// asks here. The GUI thread enters and removes keys; readers never lock, wait or allocate.

// Enters the key of an interface (the owner is any pointer that names it) with its id,
// replacing the owner's earlier id; id 0 removes the owner's key. GUI thread. Returns
// false when every place is taken (the interface then never counts as shown).
bool setQmlInterfaceWindowKey(const void* owner, int32_t interfaceId);
// Whether some interface with that id is shown in a live window of its own. Any thread.
bool isQmlInterfaceMidiKey(int32_t interfaceId);
