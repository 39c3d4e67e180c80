#pragma once

#include "lyrics/chordsviewer.h"

// Keeps the viewer's autoFormatEnabled off for its lifetime and restores what it was, so
// that the viewer's own edits of its document start no bar computation.
class ChordsViewer::AutoFormatPause {
public:
    explicit AutoFormatPause(ChordsViewer* viewer)
        : viewer(viewer)
        , was(viewer->autoFormatEnabled)
    {
        viewer->autoFormatEnabled = false;
    }
    ~AutoFormatPause() { viewer->autoFormatEnabled = was; }
    AutoFormatPause(const AutoFormatPause&) = delete;
    AutoFormatPause& operator=(const AutoFormatPause&) = delete;

private:
    ChordsViewer* viewer;
    bool was;
};
