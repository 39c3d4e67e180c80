#pragma once

// Before the application object exists: OpenGL for every window (the looper view's and the
// QML surfaces'), and Mesa's software rasterizer, where the machine has no graphics driver,
// kept to two threads unless the user's environment says otherwise (LP_NUM_THREADS).
void chooseGraphics();
