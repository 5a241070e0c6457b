#include "OndrixSystem/Discord/DiscordTranscript.h"

#include <algorithm>
#include <cmath>

namespace ondrix {

std::vector<DiscordTranscript::Observation>
DiscordTranscript::normalized(const std::vector<RecognizedLine> &lines, int width, int height)
{
    std::vector<Observation> observations;
    if (width <= 0 || height <= 0)
        return observations;
    const double w = width;
    const double h = height;
    for (const RecognizedLine &line : lines) {
        Observation observation;
        observation.text = line.text;
        observation.box = Rect(line.box.minX() / w, (h - line.box.maxY()) / h,
                               line.box.size.width / w, line.box.size.height / h);
        observations.push_back(std::move(observation));
    }
    return observations;
}

std::vector<DiscordTranscript::Observation>
DiscordTranscript::conversationColumn(std::vector<Observation> observations)
{
    std::erase_if(observations, [](const Observation &observation) {
        const double centre = observation.box.midX();
        return !(centre > kColumnLeft && centre < kColumnRight &&
                 observation.box.size.height >= kMinimumHeight);
    });
    return observations;
}

std::vector<DiscordTranscript::Observation>
DiscordTranscript::readingOrder(std::vector<Observation> observations)
{
    // Closeness is not transitive (a ~ b and b ~ c without a ~ c), so it cannot serve as a sort
    // order: a sort given such a comparison may misorder or run out of bounds. Instead the
    // pieces are sorted by height alone, which is a strict order, and grouped into lines after.
    std::stable_sort(
        observations.begin(), observations.end(),
        [](const Observation &a, const Observation &b) { return a.box.midY() > b.box.midY(); });
    std::vector<Observation> ordered;
    ordered.reserve(observations.size());
    auto lineStart = observations.begin();
    while (lineStart != observations.end()) {
        const double top = lineStart->box.midY();
        const auto lineEnd =
            std::find_if(lineStart, observations.end(), [top](const Observation &observation) {
                return std::abs(top - observation.box.midY()) > kSameLine;
            });
        std::stable_sort(lineStart, lineEnd, [](const Observation &a, const Observation &b) {
            return a.box.minX() < b.box.minX();
        });
        std::move(lineStart, lineEnd, std::back_inserter(ordered));
        lineStart = lineEnd;
    }
    return ordered;
}

std::string DiscordTranscript::text(const std::vector<RecognizedLine> &lines, int width, int height)
{
    std::string joined;
    bool first = true;
    for (const Observation &observation :
         readingOrder(conversationColumn(normalized(lines, width, height)))) {
        if (observation.text.empty())
            continue;
        if (!first)
            joined += '\n';
        joined += observation.text;
        first = false;
    }
    return joined;
}

} // namespace ondrix
