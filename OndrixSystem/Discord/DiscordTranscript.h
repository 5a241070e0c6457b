#pragma once
// From the text lines recognised in a picture of a Discord window to the conversation's text:
// the lines of the conversation column, top to bottom, the pieces of one line left to right.
// Pure functions; thread-safe.

#include "OndrixCore/Screen/Geometry.h"
#include "Platform/TextRecognizer.h"

#include <string>
#include <vector>

namespace ondrix {

struct DiscordTranscript
{
    // Horizontal centres at or left of this fraction of the width belong to the side bars.
    static constexpr double kColumnLeft = 0.22;
    // Horizontal centres at or right of this fraction belong to the member list.
    static constexpr double kColumnRight = 0.84;
    // Text lower than this fraction of the height is too small to be a message.
    static constexpr double kMinimumHeight = 0.012;
    // Pieces whose vertical centres are this close (fraction of the height) share a line.
    static constexpr double kSameLine = 0.008;

    // A recognised line in the picture's normalised frame: 0 to 1 both ways, origin at the
    // bottom left, y up.
    struct Observation
    {
        std::string text;
        Rect box;

        friend bool operator==(const Observation &, const Observation &) = default;
    };

    // Pixel boxes of a `width` x `height` picture (y-down, origin top left) in the normalised
    // frame. A picture without pixels gives nothing.
    static std::vector<Observation> normalized(const std::vector<RecognizedLine> &lines, int width,
                                               int height);

    // The observations of the conversation column: horizontal centre strictly between
    // kColumnLeft and kColumnRight, height at least kMinimumHeight.
    static std::vector<Observation> conversationColumn(std::vector<Observation> observations);

    // Top to bottom by vertical centre; an observation joins the line above while its centre is
    // within kSameLine of that line's first (topmost) observation, and each line reads left to
    // right by left edge (ties keep their order).
    static std::vector<Observation> readingOrder(std::vector<Observation> observations);

    // The whole way: normalized, conversationColumn, readingOrder, texts joined by "\n";
    // observations without text are left out.
    static std::string text(const std::vector<RecognizedLine> &lines, int width, int height);
};

} // namespace ondrix
