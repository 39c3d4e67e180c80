#pragma once

#include <QImage>
#include <QLineF>
#include <QPoint>
#include <QRgb>

#include <cstdint>
#include <unordered_map>
#include <vector>

class Loop;

// What the looper view draws inside a loop that takes time to work out, kept between
// frames: the waveform's columns and the MIDI lines, drawn once into an image of the
// loop's box (CoverageCanvas) and placed at whole pixels, so that a scroll by whole pixels
// moves it as it is. Each picture remembers the key it was made with: the song's change
// count, the loop's (and its material's) content counts and what else its drawing reads
// (zoom, lane height, hover, settings, where the loop's edges fall within their pixels).
// After a zoom a picture may stand in for a few frames, stretched to the loop's new width,
// while the pictures of the other loops are made again (the shape key holds all of its key
// but the horizontal zoom).
struct LoopPicture {
    uint64_t key = 0;
    uint64_t shapeKey = 0;
    double madeWidth = 0.0; // the loop's width (pixels) the image was made for
    bool made = false;
    bool stretched = false; // made for another zoom, standing in until it is made again
    QImage image;           // premultiplied, transparent where nothing is drawn
    QPoint topLeft;         // the image's place, from the loop's left edge in whole pixels and its row's top
    bool growing = false;   // a held note grows with the play head: made again every drawing
    uint32_t usedInDrawing = 0;
};

// The lines a loop's picture is drawn from: the waveform's columns of the first channel
// (in the pen's colour) and of the second (lighter), as lines of the loop's pen; the MIDI
// lines by colour, in drawing order, midiLineWidth thick with flat ends.
struct PictureLines {
    struct Coloured {
        QRgb colour = 0;
        std::vector<QLineF> lines;
    };
    std::vector<QLineF> waveformFirst;
    std::vector<QLineF> waveformSecond;
    std::vector<Coloured> midi;
    int midiLineWidth = 6;
    bool growing = false; // a held note grows with the play head

    void clear()
    {
        waveformFirst.clear();
        waveformSecond.clear();
        midi.clear();
        growing = false;
    }
    bool empty() const { return waveformFirst.empty() && waveformSecond.empty() && midi.empty(); }
};

// The loops' pictures, by loop. An entry lives while its loop is drawn: those the last
// drawing of the tracks did not use go. A loop is only ever looked up while it is in a
// track, so an entry of a deleted loop is never read; one of a new loop at the same address
// does not match (its key holds the song's change count, which a deletion moves). GUI
// thread.
class LoopPictures {
public:
    // A drawing of the tracks begins: the pictures it asks for count as used.
    void beginDrawing() { ++drawing; }
    // The loop's picture, made empty when new.
    LoopPicture& of(const Loop* loop);
    // Forgets the pictures the drawing did not ask for.
    void dropUnused();
    void clear() { pictures.clear(); }
    size_t size() const { return pictures.size(); }

private:
    std::unordered_map<const Loop*, LoopPicture> pictures;
    uint32_t drawing = 0;
};
