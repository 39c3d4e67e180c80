/*
 * Stamps each picture with the current drawing's number, by which dropUnused tells the ones to
 * erase.
 */
#include "looperview/looppictures.h"

LoopPicture& LoopPictures::of(const Loop* loop)
{
    LoopPicture& picture = pictures[loop];
    picture.usedInDrawing = drawing;
    return picture;
}

void LoopPictures::dropUnused()
{
    std::erase_if(pictures, [this](const auto& entry) { return entry.second.usedInDrawing != drawing; });
}
