#pragma once
// The media players of the user's session and the track one of them is playing, as the players
// publish them on the session bus (MPRIS). Implementations are thread-safe; every call blocks on
// the bus, so never make one from the GUI thread.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ondrix {

// The track a player is playing, as the player describes it.
struct MediaTrack
{
    std::string player;  // the player's bus name without "org.mpris.MediaPlayer2." ("spotify")
    std::string title;   // "" when the player gives none
    std::string artist;  // the artists joined with ", "; "" when none
    std::string album;   // "" when none
    std::string trackID; // the player's own id of the track ("/com/spotify/track/..."), or ""
    std::string url;     // where the track lives ("https://open.spotify.com/track/..."), or ""

    friend bool operator==(const MediaTrack &, const MediaTrack &) = default;
};

class MediaPlayers
{
public:
    virtual ~MediaPlayers() = default;

    // Whether a player named `player` (the part after "org.mpris.MediaPlayer2.") is on the bus
    // now. False when the bus cannot be reached.
    virtual bool isRunning(std::string_view player) = 0;

    // The track of `preferred` when it is playing, else that of the first other player (by bus
    // name) that is playing; a paused or stopped player counts for nothing. nullopt when none
    // plays, or when the bus cannot be read within `timeout` seconds. Throws Cancelled when
    // `stop` ends the wait.
    virtual std::optional<MediaTrack> nowPlaying(std::string_view preferred, double timeout,
                                                 std::stop_token stop) = 0;

    // The players of this session's bus ($DBUS_SESSION_BUS_ADDRESS); without that variable no
    // player is ever seen.
    static std::shared_ptr<MediaPlayers> forSession();
};

} // namespace ondrix
