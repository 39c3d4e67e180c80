#pragma once

#include <QString>

// A send as a chain file gives it: the target chain by name, which may not exist yet
// while the chains of a document are read. The main window turns these into ChainSend
// links once every chain of the list exists.
struct ChainSendByName {
    QString name;
    float gain = 1.0f;
};
