#pragma once
// The personal signals together with the three readings the activity sampler takes once a
// minute: the track playing, the application in front and the idle time. Implementations
// accept calls from any thread at once.

#include "OndrixCore/Insights/PersonalSignals.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace ondrix {

class DesktopSignals : public PersonalSignals
{
public:
    // The track playing now; nullopt when nothing plays or it cannot be read. Blocks on the
    // players; throws only Cancelled, once `stop` is requested.
    virtual std::optional<TrackItem> nowPlaying(std::stop_token stop) = 0;

    // The front application's name and bundle identifier, each "" when missing. Never throws.
    virtual std::pair<std::string, std::string> frontmost() = 0;

    // Seconds since the user's last input of any kind; +infinity when it cannot be known, so a
    // sample taken then is never stored as activity. Never throws.
    virtual double idleSeconds() = 0;
};

} // namespace ondrix
