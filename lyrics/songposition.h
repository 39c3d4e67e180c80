#pragma once

class WindowTarno2;

// Moves the song to a bar from the chord sheet: while the transport runs only the start
// position (where the next rewind returns) moves; while stopped or paused the play head
// moves there, the start position follows it and the song rewinds to it. The positions
// are written under engineMutex, the rewind after it is released. GUI thread.
void moveSongToSheetBar(WindowTarno2* window, double bar);
