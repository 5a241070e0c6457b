/*
 * Asks the session bus through GIO which MPRIS players exist and what the playing one plays. Each
 * query opens a connection of its own, makes blocking calls over it and closes it. A CallLimit
 * made beforehand supplies the cancellable those calls share, so one deadline covers connecting
 * and every question together. Bus failures come out as false or nullopt, while a stop surfaces as
 * Cancelled.
 */
#include "Platform/MprisMediaPlayers.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixCore/Foundation/ThreadOwner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <gio/gio.h>
#include <vector>

namespace ondrix {

namespace {

constexpr std::string_view kPrefix = "org.mpris.MediaPlayer2.";

template <typename T> struct GObjectDeleter
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Drops one full reference. The floating variants that g_variant_new returns don't go in here:
// they are passed straight to a call, which consumes them.
struct VariantDeleter
{
    void operator()(GVariant *variant) const
    {
        if (variant)
            g_variant_unref(variant);
    }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// Cancels one call's bus traffic when the caller stops it or its time is up, so a bus or a
// player that never answers cannot hold the caller longer than the time-out.
class CallLimit final
{
public:
    // A stop requested beforehand runs the callback right here, so the cancellable is already
    // cancelled when the first bus call gets it.
    CallLimit(double timeout, std::stop_token stop)
        : m_cancellable(g_cancellable_new()),
          m_onStop(stop, [cancellable = m_cancellable.get()] { g_cancellable_cancel(cancellable); })
    {
        const auto deadline = deadlineAfter(timeout);
        m_timer.start([cancellable = m_cancellable.get(), deadline](std::stop_token done) {
            // The lock guards nothing: the wait for the deadline or the end of the call needs one.
            Mutex mutex;
            std::condition_variable_any wake;
            MutexLock lock(mutex);
            // The predicate is never true, so spurious wakes go back to waiting and the wait ends
            // only at the deadline or when the timer thread is told to stop. The second test tells
            // these apart: a call that finished in time must not be cancelled.
            if (!wake.wait_until(lock, done, deadline, [] { return false; }) &&
                !done.stop_requested())
                g_cancellable_cancel(cancellable);
        });
    }

    GCancellable *cancellable() const { return m_cancellable.get(); }

private:
    // Declared first because the callback and the timer below hold its raw pointer. Members are
    // destroyed in reverse order, so neither can still use it when the reference is dropped.
    GObjectPtr<GCancellable> m_cancellable;
    std::stop_callback<std::function<void()>> m_onStop;
    ThreadOwner m_timer; // last: stops and joins before the rest goes
};

// Returns a new private connection that the caller owns, or null on failure. Being unshared, it
// can be closed without disturbing other users of the bus in this process.
GDBusConnection *connect(const std::string &address, GCancellable *cancellable)
{
    GError *error = nullptr;
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, &error);
    if (error)
        g_error_free(error);
    if (connection)
        // The default would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

// Returns null for any failure, including a reply whose type isn't `replyType`, so callers may
// unpack a non-null reply without checking it. The no-auto-start flag keeps a question from
// launching the service it is addressed to.
Variant call(GDBusConnection *connection, const char *destination, const char *path,
             const char *interface, const char *method, GVariant *parameters,
             const GVariantType *replyType, GCancellable *cancellable)
{
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        connection, destination, path, interface, method, parameters, replyType,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, &error);
    if (error)
        g_error_free(error);
    return Variant(reply);
}

// Gives "" when the key is missing or holds another type. Object paths are accepted too because
// track ids may arrive as either.
std::string stringMember(GVariant *dictionary, const char *key)
{
    std::string value;
    if (GVariant *member = g_variant_lookup_value(dictionary, key, nullptr)) {
        if (g_variant_is_of_type(member, G_VARIANT_TYPE_STRING) ||
            g_variant_is_of_type(member, G_VARIANT_TYPE_OBJECT_PATH))
            value = g_variant_get_string(member, nullptr);
        g_variant_unref(member);
    }
    return value;
}

// A list of strings joined with ", "; a single string is taken as it is.
std::string stringListMember(GVariant *dictionary, const char *key)
{
    std::string value;
    if (GVariant *member = g_variant_lookup_value(dictionary, key, nullptr)) {
        if (g_variant_is_of_type(member, G_VARIANT_TYPE_STRING_ARRAY)) {
            gsize count = 0;
            const gchar **items = g_variant_get_strv(member, &count);
            for (gsize i = 0; i < count; ++i) {
                // The separator depends on the text so far, not on the index: {"A", "B"} gives "A,
                // B", while {"", "B"} gives "B" without a leading comma.
                if (!value.empty())
                    value += ", ";
                value += items[i];
            }
            // Only the array is ours to free; the strings belong to `member`, which must therefore
            // outlive the loop.
            g_free(items);
        } else if (g_variant_is_of_type(member, G_VARIANT_TYPE_STRING)) {
            value = g_variant_get_string(member, nullptr);
        }
        g_variant_unref(member);
    }
    return value;
}

// The player's track when it is playing.
std::optional<MediaTrack> playingTrack(GDBusConnection *connection, const std::string &busName,
                                       GCancellable *cancellable)
{
    // One GetAll brings status and metadata in the same reply, so the track belongs to the status
    // that was checked.
    const Variant reply = call(connection, busName.c_str(), "/org/mpris/MediaPlayer2",
                               "org.freedesktop.DBus.Properties", "GetAll",
                               g_variant_new("(s)", "org.mpris.MediaPlayer2.Player"),
                               G_VARIANT_TYPE("(a{sv})"), cancellable);
    if (!reply)
        return std::nullopt;
    Variant properties(g_variant_get_child_value(reply.get(), 0));
    if (stringMember(properties.get(), "PlaybackStatus") != "Playing")
        return std::nullopt;
    MediaTrack track;
    // `busName` must start with kPrefix, which nowPlaying ensures when it collects the names. A
    // player without metadata still yields a track, with just this field filled.
    track.player = busName.substr(kPrefix.size());
    if (Variant metadata{
            g_variant_lookup_value(properties.get(), "Metadata", G_VARIANT_TYPE_VARDICT)}) {
        track.title = stringMember(metadata.get(), "xesam:title");
        track.artist = stringListMember(metadata.get(), "xesam:artist");
        track.album = stringMember(metadata.get(), "xesam:album");
        track.trackID = stringMember(metadata.get(), "mpris:trackid");
        track.url = stringMember(metadata.get(), "xesam:url");
    }
    return track;
}

} // namespace

std::shared_ptr<MediaPlayers> MediaPlayers::forSession()
{
    // Without the variable GIO would try to launch a bus of its own through X11.
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as unset.
    return std::make_shared<MprisMediaPlayers>(
        address && *address ? std::optional<std::string>(address) : std::nullopt);
}

MprisMediaPlayers::MprisMediaPlayers(std::optional<std::string> busAddress)
    : m_busAddress(std::move(busAddress))
{}

bool MprisMediaPlayers::isRunning(std::string_view player)
{
    if (!m_busAddress || player.empty())
        return false;
    // A question about names needs no long wait.
    CallLimit limit(5, {});
    GObjectPtr<GDBusConnection> connection(connect(*m_busAddress, limit.cancellable()));
    if (!connection)
        return false;
    const std::string name = std::string(kPrefix) + std::string(player);
    const Variant reply =
        call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name.c_str()),
             G_VARIANT_TYPE("(b)"), limit.cancellable());
    // Stays FALSE when there is no reply, so a failed question reads as not running.
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &owned);
    // Takes no cancellable, so the connection is closed even after the limit has cancelled the
    // calls.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return owned != FALSE;
}

std::optional<MediaTrack> MprisMediaPlayers::nowPlaying(std::string_view preferred, double timeout,
                                                        std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    if (!m_busAddress)
        return std::nullopt;
    // Lives outside the block so that the result outlasts the connection and the limit, whose
    // timer thread has ended by the final stop check.
    std::optional<MediaTrack> found;
    {
        CallLimit limit(timeout, stop);
        GObjectPtr<GDBusConnection> connection(connect(*m_busAddress, limit.cancellable()));
        if (connection) {
            std::vector<std::string> players;
            if (const Variant reply =
                    call(connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"),
                         limit.cancellable())) {
                GVariantIter *names = nullptr;
                g_variant_get(reply.get(), "(as)", &names);
                const gchar *name = nullptr;
                // "&s" lends the name only until the next round, hence the copy into `players`. A
                // name that is the bare prefix is dropped, as it would leave an empty player name.
                while (g_variant_iter_loop(names, "&s", &name))
                    if (std::string_view(name).starts_with(kPrefix) &&
                        std::string_view(name).size() > kPrefix.size())
                        players.emplace_back(name);
                g_variant_iter_free(names);
            }
            std::sort(players.begin(), players.end());
            const std::string first = std::string(kPrefix) + std::string(preferred);
            // Moves the preferred player to the front and keeps the others sorted: with s
            // preferred, [a, m, s] becomes [s, a, m]. An empty `preferred` matches nothing, since
            // the bare prefix was filtered out above.
            if (const auto at = std::find(players.begin(), players.end(), first);
                at != players.end())
                std::rotate(players.begin(), at, at + 1);
            // Once the limit has cancelled, the remaining calls fail at once, so the loop runs out
            // quickly instead of waiting on each player.
            for (const std::string &player : players) {
                found = playingTrack(connection.get(), player, limit.cancellable());
                if (found)
                    break;
            }
            g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
        }
    }
    // A stop and a time-out both look like failed calls above; this tells them apart. A stop wins
    // even when a track was found.
    if (stop.stop_requested())
        throw Cancelled();
    return found;
}

} // namespace ondrix
