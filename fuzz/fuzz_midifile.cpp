// MidiFile's reader on arbitrary bytes, in a common signature and in one without a
// usable signature or tempo.
#include "files/midifile.h"
#include "fuzzinput.h"
#include "model/midievent.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size);
    const std::string& path = input.path;
    std::vector<MidiEvent*> events;
    MidiFile file(events);
    file.read(path, 1.0, 4, 4, -0.25, 120.0);
    file.read(path, 3.0, 0, 0, 0.0, 0.0);
    for (MidiEvent* event : events)
        delete event;
    return 0;
}
