#pragma once
// Media players over MPRIS on a session bus, read with GDBus: a player is a bus name
// "org.mpris.MediaPlayer2.<name>" whose object /org/mpris/MediaPlayer2 tells its PlaybackStatus
// and the Metadata of its track.
//
// Each call opens a connection of its own and closes it before returning, so a bus that goes
// away costs one failed call and never the process. Thread-safe.

#include "Platform/MediaPlayers.h"

#include <optional>
#include <string>

namespace ondrix {

class MprisMediaPlayers final : public MediaPlayers
{
public:
    // `busAddress`: a D-Bus address; nullopt means no bus (nothing runs, nothing plays).
    explicit MprisMediaPlayers(std::optional<std::string> busAddress);

    bool isRunning(std::string_view player) override;
    std::optional<MediaTrack> nowPlaying(std::string_view preferred, double timeout,
                                         std::stop_token stop) override;

private:
    const std::optional<std::string> m_busAddress;
};

} // namespace ondrix
