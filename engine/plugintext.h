#pragma once

#include "platform/vst3/vst3base.h"

#include <QString>

// The text of a 128-character field of the plug-in interface (a title, a bus name, a
// parameter's value text), which a plug-in may fill without a final zero. UTF-16, kept
// whole: the program's texts are UTF-8 end to end.
QString pluginText(const VST3::String128 text);
