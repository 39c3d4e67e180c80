#pragma once

// libjack prints every failed connection attempt and much else; our JACK clients report
// through their results instead (no server is the normal case, not an error). Any
// thread; the first call silences the library for the whole process.
void silenceJackMessages();
