#pragma once
// Text recognition in pictures: the lines of text a picture shows, each with its place. Pure
// function objects; implementations are thread-safe (each call works on its own).

#include "OndrixCore/Screen/Geometry.h"
#include "Platform/ScreenCapturer.h"

#include <memory>
#include <string>
#include <vector>

namespace ondrix {

struct RecognizedLine
{
    // The line's text, without a line break at its end.
    std::string text;
    // Where it is, in pixels of the picture: y-down, origin at the picture's top left.
    Rect box;

    friend bool operator==(const RecognizedLine &, const RecognizedLine &) = default;
};

class TextRecognizer
{
public:
    virtual ~TextRecognizer() = default;

    // The lines of text in the picture, in the recognizer's own order. Blocks while it works
    // (about a second for a large window). Throws Error when recognition cannot run.
    virtual std::vector<RecognizedLine> recognizeLines(const RGBImage &picture) = 0;

    // English text recognition (tesseract, its neural-network engine).
    static std::shared_ptr<TextRecognizer> english();
};

} // namespace ondrix
