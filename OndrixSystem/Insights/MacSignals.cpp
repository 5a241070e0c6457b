#include "OndrixSystem/Insights/MacSignals.h"

#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UUID.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ondrix {

namespace {

enum class Mailbox { inbox, sent };

// The listing script shared by the inbox and the sent mailbox: the newest `count` mails of the
// last `days` days, read one property at a time for the whole set; recipients for the first
// `detail` of them, and their content cut to `length` characters when `length` is positive.
std::string listingScript(Mailbox mailbox, int days, int count, int detail, int length)
{
    const std::string box = mailbox == Mailbox::inbox ? "inbox" : "sentMailbox";
    const std::string date = mailbox == Mailbox::inbox ? "dateReceived" : "dateSent";
    // slice(0, n) with a negative n keeps all but the last mails: a count below one keeps none.
    const std::string keep = std::to_string(std::max(0, count));
    std::string script = "const Mail = Application('Mail');\n"
                         "if (!Mail.running()) {\n"
                         "  JSON.stringify({notRunning: true});\n"
                         "} else {\n"
                         "  const box = Mail." +
                         box +
                         "();\n"
                         "  const cutoff = new Date(Date.now() - " +
                         std::to_string(days) +
                         " * 86400000);\n"
                         "  const found = box.messages.whose({" +
                         date +
                         ": {'>': cutoff}});\n"
                         "  const ids = found.messageId();\n"
                         "  const senders = found.sender();\n"
                         "  const subjects = found.subject();\n"
                         "  const dates = found." +
                         date +
                         "();\n"
                         "  const read = found.readStatus();\n"
                         "  const replied = found.wasRepliedTo();\n"
                         "  const flagged = found.flaggedStatus();\n"
                         "  const order = dates.map((d, i) => i)"
                         ".sort((a, b) => dates[b] - dates[a]).slice(0, " +
                         keep +
                         ");\n"
                         "  const mails = order.map(i => ({id: ids[i], sender: senders[i], "
                         "subject: subjects[i] || '',\n"
                         "    date: dates[i].getTime() / 1000, read: read[i], replied: "
                         "replied[i], flagged: flagged[i],\n"
                         "    to: [], snippet: ''}));\n"
                         "  for (let k = 0; k < mails.length && k < " +
                         std::to_string(detail) +
                         "; k++) {\n"
                         "    const message = found[order[k]];\n"
                         "    try { mails[k].to = message.toRecipients.address(); } catch (e) {}\n";
    if (length > 0)
        // Cut by code points: a cut inside a surrogate pair would make text that no JSON
        // reader accepts, and the whole listing would be lost.
        script += "    try { mails[k].snippet = Array.from(message.content() || '').slice(0, " +
                  std::to_string(length) + ").join(''); } catch (e) {}\n";
    script += "  }\n"
              "  JSON.stringify(mails);\n"
              "}";
    return script;
}

std::string libraryScript(int limit)
{
    return "const M = Application('Music');\n"
           "const tracks = M.libraryPlaylists[0].tracks.whose({playedCount: {'>': 0}});\n"
           "const names = tracks.name();\n"
           "const artists = tracks.artist();\n"
           "const albums = tracks.album();\n"
           "const genres = tracks.genre();\n"
           "const counts = tracks.playedCount();\n"
           "const ids = tracks.persistentID();\n"
           "let played = [];\n"
           "try { played = tracks.playedDate(); } catch (e) { played = []; }\n"
           "const order = counts.map((c, i) => i).sort((a, b) => counts[b] - counts[a])"
           ".slice(0, " +
           std::to_string(std::max(0, limit)) +
           ");\n"
           "JSON.stringify(order.map(i => ({name: names[i], artist: artists[i], album: "
           "albums[i],\n"
           "  genre: genres[i], count: counts[i],\n"
           "  last: played[i] ? played[i].getTime() / 1000 : null, ref: 'music:' + ids[i]})));";
}

std::string nowPlayingScript(bool spotify, bool music)
{
    std::string script = "function now(app, isSpotify) {\n"
                         "  const a = Application(app);\n"
                         "  if (a.playerState() !== 'playing') return null;\n"
                         "  const t = a.currentTrack;\n"
                         "  return {name: t.name(), artist: t.artist(), album: t.album(),\n"
                         "          ref: isSpotify ? t.id() : 'music:' + t.persistentID()};\n"
                         "}\n"
                         "let r = null;\n";
    if (spotify)
        script += "try { r = now('Spotify', true); } catch (e) {}";
    script += "\n";
    if (music)
        script += "if (!r) { try { r = now('Music', false); } catch (e) {} }";
    script += "\nJSON.stringify(r);";
    return script;
}

std::string playlistScript(const std::string &idsJSON)
{
    return "const M = Application('Music');\n"
           "const name = 'Ondrix Mix';\n"
           "let pl = M.userPlaylists.whose({name: name})();\n"
           "pl = pl.length ? pl[0] : M.make({new: 'userPlaylist', withProperties: {name: "
           "name}});\n"
           "pl.tracks().forEach(t => M.delete(t));\n"
           "for (const id of " +
           idsJSON +
           ") {\n"
           "  const found = M.libraryPlaylists[0].tracks.whose({persistentID: id})();\n"
           "  if (found.length) M.duplicate(found[0], {to: pl});\n"
           "}\n"
           "pl.play();\n"
           "JSON.stringify(true);";
}

// The text in a single-quoted script string: backslashes doubled first, then quotes escaped.
std::string singleQuoted(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\'')
            out += "\\'";
        else
            out += c;
    }
    return out;
}

bool startsWith(const std::string &text, std::string_view prefix)
{
    return std::string_view(text).starts_with(prefix);
}

std::optional<Date> parseStamp(std::string_view stamp, const Calendar &gmt)
{
    // "yyyy-MM-dd HH:mm:ss Z": the wall time read strictly in GMT, then moved by the offset.
    if (stamp.size() != 25 || stamp[19] != ' ' || (stamp[20] != '+' && stamp[20] != '-'))
        return std::nullopt;
    for (size_t i = 21; i < 25; ++i)
        if (stamp[i] < '0' || stamp[i] > '9')
            return std::nullopt;
    const auto wall = gmt.parse(stamp.substr(0, 19), "yyyy-MM-dd HH:mm:ss");
    if (!wall)
        return std::nullopt;
    const int hours = (stamp[21] - '0') * 10 + (stamp[22] - '0');
    const int minutes = (stamp[23] - '0') * 10 + (stamp[24] - '0');
    if (minutes > 59)
        return std::nullopt;
    const double offset = (stamp[20] == '-' ? -1 : 1) * (hours * 3600.0 + minutes * 60.0);
    return *wall - offset;
}

// Spotify's id of a track in the "spotify:track:<id>" form, from what its player publishes.
std::string spotifyRef(const MediaTrack &playing)
{
    if (startsWith(playing.trackID, "spotify:track:"))
        return playing.trackID;
    const auto last = [](std::string_view text, std::string_view marker) -> std::string {
        const size_t at = text.find(marker);
        if (at == std::string_view::npos)
            return "";
        std::string_view id = text.substr(at + marker.size());
        id = id.substr(0, id.find_first_of("/?#"));
        return std::string(id);
    };
    std::string id = last(playing.trackID, "/com/spotify/track/");
    if (id.empty())
        id = last(playing.url, "open.spotify.com/track/");
    return id.empty() ? "" : "spotify:track:" + id;
}

} // namespace

MacSignals::MacSignals(Services services) : m_services(std::move(services)) {}

MacSignals::Runner MacSignals::processRunner()
{
    return [](const std::string &path, const std::vector<std::string> &arguments, double timeout,
              const std::optional<std::string> &input,
              std::stop_token stop) { return runProcess(path, arguments, timeout, input, stop); };
}

MacSignals::RunningProbe MacSignals::mediaPlayerProbe(std::shared_ptr<MediaPlayers> players)
{
    return [players = std::move(players)](const std::string &bundleID) {
        return players && bundleID == kSpotifyID && players->isRunning("spotify");
    };
}

std::shared_ptr<MacSignals> MacSignals::forDesktop()
{
    const auto players = MediaPlayers::forSession();
    Services services;
    services.run = processRunner();
    services.isRunning = mediaPlayerProbe(players);
    services.calendars = CalendarStore::forUser();
    services.desktop = DesktopActivity::forDesktop();
    services.mediaPlayers = players;
    return std::make_shared<MacSignals>(std::move(services));
}

// MARK: scripts and Mail

JSONValue MacSignals::jxa(const std::string &script, double timeout, std::stop_token stop)
{
    const ProcessResult result =
        m_services.run(kScriptRunner, {"-l", "JavaScript", "-"}, timeout, script, stop);
    const std::string output = trimmingWhitespaceAndNewlines(result.output);
    if (!result.status || *result.status != 0) {
        const std::string lower = lowercased(output);
        if (output.find("-1743") != std::string::npos ||
            lower.find("not authorized") != std::string::npos ||
            lower.find("not allowed") != std::string::npos)
            throw SignalError(kAutomationMessage);
        if (!output.empty())
            throw SignalError(graphemePrefix(output, 300));
        throw SignalError("Script failed.");
    }
    try {
        return JSONValue::parse(output);
    } catch (const JSONError &) {
        return JSONValue();
    }
}

void MacSignals::pause(double seconds, std::stop_token stop) const
{
    try {
        m_services.sleep(seconds, stop);
    } catch (const Cancelled &) {
        // Cut short; whoever asked finds out at its next wait.
    }
}

void MacSignals::ensureMail(std::stop_token stop)
{
    if (m_services.isRunning(kMailID))
        return;
    ProcessResult opened;
    try {
        opened = m_services.run(kOpenProgram, {"-g", "-j", "-a", "Mail"}, 20, std::nullopt, stop);
    } catch (const Cancelled &) {
        return;
    }
    // An opener that could not start, or that said it could not open Mail, starts nothing:
    // waiting for Mail then only delays the listing's own answer by 14 seconds.
    const bool couldNotStart =
        !opened.status && startsWith(opened.output, std::string("Couldn't run ") + kOpenProgram);
    if (couldNotStart || (opened.status && *opened.status != 0))
        return;
    for (int check = 0; check < 20; ++check) {
        if (!m_services.isRunning(kMailID))
            pause(0.5, stop);
    }
    pause(4, stop);
}

std::vector<MailItem> MacSignals::inbox(int limit, int snippets, std::stop_token stop)
{
    ensureMail(stop);
    const int days = limit > 100 ? 90 : 21;
    const int detail = std::max(snippets, std::min(limit, 40));
    const int length = snippets > 0 ? 700 : 0;
    const JSONValue listing =
        jxa(listingScript(Mailbox::inbox, days, limit, detail, length), 120, stop);
    const std::vector<std::string> addresses = myAddresses(stop);
    return parseMail(listing, std::set<std::string>(addresses.begin(), addresses.end()), "INBOX");
}

std::vector<MailItem> MacSignals::sent(int limit, int bodies, std::stop_token stop)
{
    ensureMail(stop);
    const JSONValue listing =
        jxa(listingScript(Mailbox::sent, 60, limit, limit, bodies > 0 ? 1200 : 0), 120, stop);
    std::vector<MailItem> mails = parseMail(listing, {}, "Sent");
    for (size_t i = 0; i < mails.size(); ++i) {
        mails[i].isFromMe = true;
        if (static_cast<int64_t>(i) >= bodies)
            mails[i].snippet.clear();
    }
    return mails;
}

std::vector<std::string> MacSignals::myAddresses(std::stop_token stop)
{
    {
        MutexLock lock(m_mutex);
        if (m_cachedAddresses)
            return *m_cachedAddresses;
    }
    const JSONValue result =
        jxa("const Mail = Application('Mail');\n"
            "Mail.running() ? JSON.stringify([].concat(...Mail.accounts.emailAddresses())) : "
            "'[]';",
            30, stop);
    std::vector<std::string> addresses;
    if (const auto *elements = result.arrayPointer())
        for (const JSONValue &element : *elements)
            if (const auto *address = element.stringPointer())
                addresses.push_back(lowercased(*address));
    if (!addresses.empty()) {
        MutexLock lock(m_mutex);
        m_cachedAddresses = addresses;
    }
    return addresses;
}

void MacSignals::saveDraft(const MailItem &replyingTo, const std::string &body,
                           std::stop_token stop)
{
    const std::string script =
        "const Mail = Application('Mail');\n"
        "const found = Mail.inbox.messages.whose({messageId: '" +
        singleQuoted(replyingTo.id) +
        "'})();\n"
        "if (found.length === 0) { throw new Error('That email is no longer in the inbox.'); }\n"
        "const r = Mail.reply(found[0], {openingWindow: false, replyToAll: false});\n"
        "r.content = " +
        JSONValue(body).jsonString(false) +
        " + '\\n\\n' + (r.content() || '');\n"
        "r.save();\n"
        "JSON.stringify({ok: true});";
    jxa(script, 60, stop);
}

std::vector<MailItem> MacSignals::parseMail(const JSONValue &listing,
                                            const std::set<std::string> &mine,
                                            const std::string &mailbox)
{
    if (const JSONValue *notRunning = listing.find("notRunning");
        notRunning && notRunning->boolValue() == true)
        throw SignalError(kMailNotRunningMessage);
    const auto *elements = listing.arrayPointer();
    if (!elements)
        return {};
    std::vector<MailItem> mails;
    mails.reserve(elements->size());
    for (const JSONValue &element : *elements) {
        auto [name, address] = splitSender(element.string("sender").value_or(""));
        std::vector<std::string> to;
        if (const JSONValue *list = element.find("to"))
            if (const auto *items = list->arrayPointer())
                for (const JSONValue &item : *items)
                    if (const auto *text = item.stringPointer())
                        to.push_back(*text);
        const bool fromMe = mine.contains(lowercased(address));
        mails.emplace_back(
            element.string("id").value_or(UUID::random().string()), std::move(name),
            std::move(address), std::move(to), element.string("subject").value_or(""),
            Date{element.number("date").value_or(0)}, element.boolean("read").value_or(true),
            element.boolean("replied").value_or(false), element.boolean("flagged").value_or(false),
            element.string("snippet").value_or(""), fromMe, mailbox);
    }
    return mails;
}

std::pair<std::string, std::string> MacSignals::splitSender(std::string_view sender)
{
    const size_t open = sender.rfind('<');
    const size_t close = sender.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view name = sender.substr(0, open);
        // Only spaces and double quotes come off the name.
        const auto isTrimmed = [](char c) { return c == ' ' || c == '"'; };
        while (!name.empty() && isTrimmed(name.front()))
            name.remove_prefix(1);
        while (!name.empty() && isTrimmed(name.back()))
            name.remove_suffix(1);
        return {std::string(name), lowercased(sender.substr(open + 1, close - open - 1))};
    }
    return {"", lowercased(trimmingWhitespace(sender))};
}

// MARK: calendar

void MacSignals::calendarAccess(std::stop_token stop)
{
    CalendarStore &store = *m_services.calendars;
    switch (store.authorization()) {
    case CalendarAuthorization::fullAccess:
        return;
    case CalendarAuthorization::notDetermined: {
        bool granted = false;
        try {
            granted = store.requestFullAccess(stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            // The request's own failure reads as a refusal.
        }
        if (granted)
            return;
        throw SignalError(kCalendarMessage);
    }
    case CalendarAuthorization::restricted:
    case CalendarAuthorization::denied:
    case CalendarAuthorization::writeOnly:
        break;
    }
    throw SignalError(kCalendarMessage);
}

std::vector<CalendarItem> MacSignals::events(Date from, Date to, std::stop_token stop)
{
    calendarAccess(stop);
    std::vector<CalendarItem> items;
    for (const StoredEvent &event : m_services.calendars->events(from, to, std::nullopt)) {
        if (event.calendarTitle == kOwnCalendar)
            continue;
        items.push_back(CalendarItem{event.title, event.start, event.end, event.isAllDay,
                                     event.location, event.calendarTitle});
    }
    return items;
}

void MacSignals::addEvent(const CalendarItem &item, const std::optional<std::string> &calendar,
                          std::stop_token stop)
{
    addEventIfNew(item, calendar, stop);
}

bool MacSignals::addEventIfNew(const CalendarItem &item, const std::optional<std::string> &calendar,
                               std::stop_token stop)
{
    calendarAccess(stop);
    CalendarStore &store = *m_services.calendars;
    const std::string title = calendar.value_or(kOwnCalendar);
    std::optional<StoredCalendar> target;
    for (StoredCalendar &candidate : store.calendars()) {
        if (candidate.title == title) {
            target = std::move(candidate);
            break;
        }
    }
    if (!target) {
        target = store.makeCalendar(title, kCalendarColor);
        if (!target)
            throw SignalError(kNoCalendarSourceMessage);
    }
    for (const StoredEvent &existing :
         store.events(item.start, item.end, std::vector<std::string>{target->identifier}))
        if (existing.title == item.title)
            return false;
    StoredEvent event;
    event.title = item.title;
    event.start = item.start;
    event.end = item.end;
    event.notes = kEventNotes;
    event.calendarIdentifier = target->identifier;
    event.calendarTitle = target->title;
    store.saveEvent(event);
    return true;
}

// MARK: music and display

std::vector<TrackItem> MacSignals::topTracks(int limit, std::stop_token stop)
{
    if (!m_services.isRunning(kMusicID))
        return {};
    const JSONValue result = jxa(libraryScript(limit), 90, stop);
    std::vector<TrackItem> tracks;
    if (const auto *elements = result.arrayPointer())
        for (const JSONValue &element : *elements)
            tracks.push_back(track(element));
    return tracks;
}

std::optional<TrackItem> MacSignals::nowPlaying(std::stop_token stop)
{
    if (m_services.mediaPlayers) {
        std::optional<MediaTrack> playing;
        try {
            playing = m_services.mediaPlayers->nowPlaying("spotify", 10, stop);
        } catch (const Cancelled &) {
            throw;
        } catch (...) {
            return std::nullopt;
        }
        if (!playing)
            return std::nullopt;
        return track(*playing);
    }

    const bool spotify = m_services.isRunning(kSpotifyID);
    const bool music = m_services.isRunning(kMusicID);
    if (!spotify && !music)
        return std::nullopt;
    JSONValue result;
    try {
        result = jxa(nowPlayingScript(spotify, music), 10, stop);
    } catch (const Cancelled &) {
        throw;
    } catch (const Error &) {
        return std::nullopt;
    }
    if (result.isNull())
        return std::nullopt;
    return track(result);
}

std::string MacSignals::play(const std::vector<TrackItem> &tracks, std::stop_token stop)
{
    const auto isMusic = [](const TrackItem &item) { return startsWith(item.ref, "music:"); };
    const auto spotifyTrack = std::find_if(tracks.begin(), tracks.end(), [](const TrackItem &t) {
        return startsWith(t.ref, "spotify:");
    });
    if (spotifyTrack != tracks.end() &&
        (m_services.isRunning(kSpotifyID) || std::none_of(tracks.begin(), tracks.end(), isMusic))) {
        std::string ref = spotifyTrack->ref;
        std::erase(ref, '\'');
        jxa("Application('Spotify').playTrack('" + ref + "'); JSON.stringify(true);", 30, stop);
        return "Playing " + spotifyTrack->name + " by " + spotifyTrack->artist + " in Spotify.";
    }

    JSONValue::Array ids;
    for (const TrackItem &item : tracks)
        if (isMusic(item))
            ids.emplace_back(item.ref.substr(6));
    if (ids.empty())
        throw SignalError(kNoSongsMessage);
    const size_t count = ids.size();
    jxa(playlistScript(JSONValue(std::move(ids)).jsonString(false)), 60, stop);
    return "Playing your \"Ondrix Mix\" in Music (" + std::to_string(count) +
           " songs, starting with " + tracks.front().name + ".";
}

std::vector<ScreenEvent> MacSignals::screenHistory(std::stop_token stop)
{
    const ProcessResult result =
        m_services.run(kPowerLogProgram, {"-g", "log"}, 30, std::nullopt, stop);
    return parsePowerLog(result.output);
}

TrackItem MacSignals::track(const JSONValue &object)
{
    TrackItem item;
    item.name = object.string("name").value_or("");
    item.artist = object.string("artist").value_or("");
    item.album = object.string("album").value_or("");
    item.genre = object.string("genre").value_or("");
    item.ref = object.string("ref").value_or("");
    if (const auto count = object.number("count"); count && std::isfinite(*count)) {
        // Counts beyond 64 bits cannot be real; they are capped rather than converted wrongly.
        constexpr double kLimit = 9223372036854775807.0;
        if (*count >= kLimit)
            item.playCount = std::numeric_limits<int64_t>::max();
        else if (*count <= -kLimit)
            item.playCount = std::numeric_limits<int64_t>::min();
        else
            item.playCount = static_cast<int64_t>(std::trunc(*count));
    }
    if (const auto last = object.number("last"))
        item.lastPlayed = Date{*last};
    return item;
}

TrackItem MacSignals::track(const MediaTrack &playing)
{
    TrackItem item;
    item.name = playing.title;
    item.artist = playing.artist;
    item.album = playing.album;
    item.ref = playing.player == "spotify" ? spotifyRef(playing) : "";
    return item;
}

std::vector<ScreenEvent> MacSignals::parsePowerLog(std::string_view text)
{
    std::vector<ScreenEvent> events;
    const Calendar gmt("GMT", "en_US_POSIX");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.find("Display is turned") == std::string_view::npos ||
            graphemeCount(line) <= 25)
            continue;
        if (const auto date = parseStamp(graphemePrefix(line, 25), gmt))
            events.push_back(ScreenEvent{*date, line.find("turned on") != std::string_view::npos});
    }
    return events;
}

// MARK: the desktop

std::pair<std::string, std::string> MacSignals::frontmost()
{
    if (!m_services.desktop)
        return {"", ""};
    FrontmostApplication application = m_services.desktop->frontmost();
    return {std::move(application.name), std::move(application.bundleID)};
}

double MacSignals::idleSeconds()
{
    return m_services.desktop ? m_services.desktop->idleSeconds() : DesktopActivity::kUnknownIdle;
}

} // namespace ondrix
