#pragma once

#include "app/messagelog.h"

#include <QStringList>

// Reads the message log for its lifetime, in the main window's place, so that a test
// without a window can take the lines its code logged.
class ScopedLogReader {
public:
    ScopedLogReader() { messageLog().setReaderAttached(true); }
    ~ScopedLogReader()
    {
        messageLog().takeAll();
        messageLog().setReaderAttached(false);
    }
    ScopedLogReader(const ScopedLogReader&) = delete;
    ScopedLogReader& operator=(const ScopedLogReader&) = delete;

    // The lines logged since the last call.
    QStringList take() { return messageLog().takeAll(); }
};
