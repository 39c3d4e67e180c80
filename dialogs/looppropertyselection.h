#pragma once

#include <bitset>

// The properties of a loop that the loop property dialogs compare and copy, one flag each,
// in this fixed order (the dialogs and the looper view index the flags by it).
enum LoopProperty {
    volumeProperty,               // loopVolume (every loop)
    overdubRatioProperty,         // loopOverdubRatio (every loop but play loops)
    delayProperty,                // offsetBar and delayUnity (play loops)
    playbackSpeedProperty,        // playbackSpeed, its sign the reverse flag (play loops)
    changeMidiPitchProperty,      // changeMidiPitchWithSpeed (play loops)
    midiTransposeProperty,        // midiNoteTranspose (play loops)
    alternativeNameProperty,      // loopAlternativeName (play loops)
    fadeInProperty,               // loopFadeIn
    fadeOutProperty,              // loopFadeOut
    fadeInStartVolumeProperty,    // loopFadeInStartVolume
    fadeOutEndVolumeProperty,     // loopFadeOutEndVolume
    loopLengthProperty,           // loopStart and loopEnd
    enterScriptProperty,          // enterLoopScriptFilename
    enterScriptArgumentsProperty, // enterLoopScriptArguments
    leaveScriptProperty,          // leaveLoopScriptFilename
    leaveScriptArgumentsProperty, // leaveLoopScriptArguments
    enterScriptLinkedProperty,    // enterScriptApplyToLinkedPlayLoops
    leaveScriptLinkedProperty,    // leaveScriptApplyToLinkedPlayLoops
    loopPropertyCount
};

using LoopPropertySelection = std::bitset<loopPropertyCount>;
