#include "Platform/VdirCalendarStore.h"

#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Foundation/UserFolders.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libical/ical.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix {

namespace {

namespace fs = std::filesystem;

// Occurrences looked at per repeating event: enough for a daily event over decades, and a bound
// on what a rule repeating every second can cost.
constexpr int kMaxOccurrences = 50000;

void setUpLibical()
{
    static std::once_flag once;
    // A malformed file must never end the process.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

std::string trimmedLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string readSmallFile(const fs::path &path)
{
    try {
        return readFileIfExists(path).value_or("");
    } catch (const Error &) {
        return "";
    }
}

std::optional<StoredCalendar> calendarAt(const fs::path &folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return std::nullopt;
    const std::string name = folder.filename().string();
    // Hidden folders are synchronisers' state and our own calendars being made.
    if (name.empty() || name.front() == '.')
        return std::nullopt;
    StoredCalendar calendar;
    calendar.identifier = name;
    calendar.title = trimmedLine(readSmallFile(folder / "displayname"));
    if (calendar.title.empty())
        calendar.title = name;
    calendar.color = trimmedLine(readSmallFile(folder / "color"));
    return calendar;
}

const char *tzidOf(icalproperty *property)
{
    if (!property)
        return nullptr;
    icalparameter *parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? icalparameter_get_tzid(parameter) : nullptr;
}

// The moment of an iCalendar time: UTC as is, a zone by its rules (the zone database's, else the
// file's own), a date at local midnight, a floating time in the local zone. nullopt for a null
// time.
std::optional<Date> momentOf(icaltimetype time, const char *tzid, icalcomponent *root,
                             const Calendar &local)
{
    if (icaltime_is_null_time(time))
        return std::nullopt;
    if (icaltime_is_date(time))
        return local.date(time.year, time.month, time.day);
    if (icaltime_is_utc(time))
        return Date{static_cast<double>(
            icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone()))};
    // A zone the database knows by its id is taken from there: writers often put into the file
    // only the clock changes around the first occurrence, which would put every later winter
    // of a repeating event an hour off.
    if (tzid)
        if (const icaltimezone *known = icaltimezone_get_builtin_timezone(tzid))
            time.zone = known;
    if (!time.zone && tzid && root)
        time.zone = icalcomponent_get_timezone(root, tzid);
    if (time.zone)
        return Date{static_cast<double>(icaltime_as_timet_with_zone(time, time.zone))};
    if (tzid)
        // A zone the file does not define: its id is an IANA name in practice.
        return Calendar(tzid).date(time.year, time.month, time.day, time.hour, time.minute,
                                   time.second);
    return local.date(time.year, time.month, time.day, time.hour, time.minute, time.second);
}

std::string textOf(const char *text)
{
    return text ? std::string(text) : std::string();
}

// Texts go into the standard properties, which other clients show, in the form iCalendar gives
// them: a TEXT value carries no control character but the line feed and the tab, and readers
// drop the blanks around a value. When that form loses something, the exact text goes beside it
// in a property of our own (Base64), and it is read back for as long as the standard property
// still reads as that text would (another client that changes the title wins).
constexpr const char *kExactTitle = "X-ONDRIX-SUMMARY";
constexpr const char *kExactLocation = "X-ONDRIX-LOCATION";
constexpr const char *kExactNotes = "X-ONDRIX-DESCRIPTION";

// What `text` reads back as after a trip through an iCalendar TEXT value.
std::string readingOf(const std::string &text)
{
    Component event(icalcomponent_new_vevent());
    icalcomponent_set_summary(event.get(), text.c_str());
    char *written = icalcomponent_as_ical_string_r(event.get());
    if (!written)
        return {};
    Component parsed(icalparser_parse_string(written));
    icalmemory_free_buffer(written);
    return parsed ? textOf(icalcomponent_get_summary(parsed.get())) : std::string();
}

// Adds `property` holding `text` to the event, and the exact text under `exactName` when the
// property alone would not bring it back.
void addText(icalcomponent *event, icalproperty *property, const char *exactName,
             const std::string &text)
{
    icalcomponent_add_property(event, property);
    if (readingOf(text) == text)
        return;
    icalproperty *exact = icalproperty_new_x(base64Encode(text).c_str());
    icalproperty_set_x_name(exact, exactName);
    icalproperty_add_parameter(exact, icalparameter_new_encoding(ICAL_ENCODING_BASE64));
    icalproperty_add_parameter(exact, icalparameter_new_value(ICAL_VALUE_BINARY));
    icalcomponent_add_property(event, exact);
}

// The text of a standard property as read (`standard`), or the exact text kept under
// `exactName` while the standard property still reads as that text does.
std::string exactText(icalcomponent *event, const char *exactName, const char *standard)
{
    std::string read = textOf(standard);
    for (icalproperty *property = icalcomponent_get_first_property(event, ICAL_X_PROPERTY);
         property; property = icalcomponent_get_next_property(event, ICAL_X_PROPERTY)) {
        const char *name = icalproperty_get_x_name(property);
        if (!name || std::strcmp(name, exactName) != 0)
            continue;
        const char *value = icalproperty_get_value_as_string(property);
        const auto exact = base64Decode(value ? value : "");
        if (exact && readingOf(*exact) == read)
            return *exact;
    }
    return read;
}

bool overlaps(Date start, Date end, Date from, Date to)
{
    if (end <= start)
        return start >= from && start <= to;
    return start < to && end > from;
}

// The events of one parsed file that overlap [from, to].
void collectEvents(icalcomponent *root, const StoredCalendar &calendar, Date from, Date to,
                   const Calendar &local, std::vector<StoredEvent> &out)
{
    std::vector<icalcomponent *> events;
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        events.push_back(root);
    } else {
        for (icalcomponent *event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
             event; event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
            events.push_back(event);
    }

    // Occurrences that a component of their own replaces, per event UID.
    std::map<std::string, std::set<double>> replaced;
    for (icalcomponent *event : events) {
        icalproperty *property =
            icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        if (!property)
            continue;
        if (const auto moment =
                momentOf(icalproperty_get_recurrenceid(property), tzidOf(property), root, local))
            replaced[textOf(icalcomponent_get_uid(event))].insert(moment->secondsSince1970);
    }

    for (icalcomponent *event : events) {
        icalproperty *startProperty =
            icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        if (!startProperty)
            continue;
        const icaltimetype start = icalcomponent_get_dtstart(event);
        const char *startZone = tzidOf(startProperty);
        const auto startMoment = momentOf(start, startZone, root, local);
        if (!startMoment)
            continue;
        icaltimetype end = icalcomponent_get_dtend(event);
        icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
        const bool allDay = icaltime_is_date(start) != 0;

        StoredEvent base;
        base.title = exactText(event, kExactTitle, icalcomponent_get_summary(event));
        base.location = exactText(event, kExactLocation, icalcomponent_get_location(event));
        base.notes = exactText(event, kExactNotes, icalcomponent_get_description(event));
        base.isAllDay = allDay;
        base.calendarIdentifier = calendar.identifier;
        base.calendarTitle = calendar.title;

        // How long each occurrence lasts: whole days for all-day events (so each ends at a local
        // midnight whatever the clock changes in between), seconds otherwise.
        int days = 1;
        double seconds = 0;
        if (allDay) {
            if (!icaltime_is_null_time(end) && icaltime_is_date(end)) {
                const double span =
                    static_cast<double>(
                        icaltime_as_timet_with_zone(end, icaltimezone_get_utc_timezone()) -
                        icaltime_as_timet_with_zone(start, icaltimezone_get_utc_timezone())) /
                    86400.0;
                days = std::max(0, static_cast<int>(std::lround(span)));
            }
        } else {
            const auto endMoment =
                momentOf(end, endProperty ? tzidOf(endProperty) : startZone, root, local);
            seconds = endMoment ? std::max(0.0, *endMoment - *startMoment) : 0;
        }
        const auto occurrence = [&](icaltimetype occurrenceStart) -> std::optional<StoredEvent> {
            StoredEvent item = base;
            const auto moment = momentOf(occurrenceStart, startZone, root, local);
            if (!moment)
                return std::nullopt;
            item.start = *moment;
            if (allDay) {
                const auto endDate = local.date(occurrenceStart.year, occurrenceStart.month,
                                                occurrenceStart.day + days);
                item.end = endDate.value_or(item.start);
            } else {
                item.end = item.start + seconds;
            }
            return item;
        };

        icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
        const bool isOverride =
            icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (!rule || isOverride) {
            if (const auto item = occurrence(start);
                item && overlaps(item->start, item->end, from, to))
                out.push_back(*item);
            continue;
        }

        std::set<double> skipped;
        if (const auto found = replaced.find(textOf(icalcomponent_get_uid(event)));
            found != replaced.end())
            skipped = found->second;
        for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY);
             exdate; exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            icaltimetype excluded = icalproperty_get_exdate(exdate);
            if (icaltime_is_date(excluded) && !allDay) {
                // A date-only exclusion of a timed event names the occurrence on that day.
                excluded.is_date = 0;
                excluded.hour = start.hour;
                excluded.minute = start.minute;
                excluded.second = start.second;
            }
            if (const auto moment = momentOf(excluded, tzidOf(exdate), root, local))
                skipped.insert(moment->secondsSince1970);
        }

        icalrecur_iterator *iterator = icalrecur_iterator_new(icalproperty_get_rrule(rule), start);
        if (!iterator)
            continue;
        for (int count = 0; count < kMaxOccurrences; ++count) {
            icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next))
                break;
            next.zone = start.zone;
            next.is_date = start.is_date;
            const auto item = occurrence(next);
            if (!item)
                continue;
            if (item->start > to)
                break;
            if (skipped.contains(item->start.secondsSince1970))
                continue;
            if (overlaps(item->start, item->end, from, to))
                out.push_back(*item);
        }
        icalrecur_iterator_free(iterator);
    }
}

bool isICalendarFile(const fs::directory_entry &entry)
{
    std::error_code error;
    const std::string name = entry.path().filename().string();
    return entry.is_regular_file(error) && name.size() > 4 && name.front() != '.' &&
           name.ends_with(".ics");
}

icaltimetype utcTime(Date date)
{
    return icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(date.secondsSince1970)), 0,
                                         icaltimezone_get_utc_timezone());
}

// The end of the name of a calendar folder that makeCalendar() builds before it is complete.
constexpr std::string_view kHalfMadeEnd = ".new";

// ".<UUID>.new": a calendar that makeCalendar() had not finished.
bool isHalfMadeCalendar(const std::string &name)
{
    constexpr std::string_view kEnd = kHalfMadeEnd;
    if (name.size() <= 1 + kEnd.size() || name.front() != '.' || !name.ends_with(kEnd))
        return false;
    const std::string identifier = name.substr(1, name.size() - 1 - kEnd.size());
    const auto uuid = UUID::parse(identifier);
    return uuid && uuid->string() == identifier;
}

// Removes what saves of this store that were cut off left in the root: half-made calendars,
// and the temporaries of event, title and colour files inside the calendars (by the rule of
// removeLeftoverTemporaries, so nothing another client wrote is touched). Links are not
// followed; failures are ignored.
void removeLeftovers(const fs::path &root)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->symlink_status(kind).type() == fs::file_type::directory)
            folders.push_back(it->path());
    }
    for (const fs::path &folder : folders) {
        const std::string name = folder.filename().string();
        if (isHalfMadeCalendar(name)) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        } else if (!name.empty() && name.front() != '.') {
            removeLeftoverTemporaries(folder);
        }
    }
}

} // namespace

VdirCalendarStore::VdirCalendarStore(std::filesystem::path root) : m_root(std::move(root))
{
    setUpLibical();
    removeLeftovers(m_root);
}

std::filesystem::path VdirCalendarStore::defaultRoot()
{
    if (const char *dir = std::getenv("ONDRIX_CALENDAR_DIR"); dir && *dir)
        return dir;
    return baseFolder("XDG_DATA_HOME", ".local/share") / "calendars";
}

std::shared_ptr<CalendarStore> CalendarStore::forUser()
{
    return std::make_shared<VdirCalendarStore>(VdirCalendarStore::defaultRoot());
}

CalendarAuthorization VdirCalendarStore::authorization()
{
    try {
        createPrivateFolders(m_root);
    } catch (const Error &) {
        return CalendarAuthorization::denied;
    }
    std::error_code error;
    if (!fs::is_directory(m_root, error) || ::access(m_root.c_str(), R_OK | W_OK | X_OK) != 0)
        return CalendarAuthorization::denied;
    return CalendarAuthorization::fullAccess;
}

bool VdirCalendarStore::requestFullAccess(std::stop_token)
{
    return authorization() == CalendarAuthorization::fullAccess;
}

std::vector<StoredCalendar> VdirCalendarStore::calendars()
{
    std::vector<StoredCalendar> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(m_root, error)) {
        if (auto calendar = calendarAt(entry.path()))
            found.push_back(std::move(*calendar));
    }
    if (error)
        throw CalendarStoreError("Couldn't read the calendars in " + m_root.string() + ": " +
                                 error.message());
    std::sort(found.begin(), found.end(), [](const StoredCalendar &a, const StoredCalendar &b) {
        return a.identifier < b.identifier;
    });
    return found;
}

std::vector<StoredEvent>
VdirCalendarStore::events(Date from, Date to,
                          const std::optional<std::vector<std::string>> &calendarIdentifiers)
{
    const Calendar local = Calendar::current();
    std::vector<StoredEvent> found;
    for (const StoredCalendar &calendar : calendars()) {
        if (calendarIdentifiers &&
            std::find(calendarIdentifiers->begin(), calendarIdentifiers->end(),
                      calendar.identifier) == calendarIdentifiers->end())
            continue;
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(m_root / calendar.identifier, error))
            if (isICalendarFile(entry))
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path &file : files) {
            const std::string text = readSmallFile(file);
            if (text.empty())
                continue;
            Component root(icalparser_parse_string(text.c_str()));
            if (root)
                collectEvents(root.get(), calendar, from, to, local, found);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const StoredEvent &a, const StoredEvent &b) { return a.start < b.start; });
    return found;
}

std::optional<StoredCalendar> VdirCalendarStore::makeCalendar(const std::string &title,
                                                              const std::string &color)
{
    StoredCalendar calendar{UUID::random().string(), title, color};
    const fs::path staging = m_root / ("." + calendar.identifier + std::string(kHalfMadeEnd));
    try {
        createPrivateFolders(staging);
        writeFileAtomically(staging / "displayname", title, 0600);
        writeFileAtomically(staging / "color", color, 0600);
    } catch (const Error &error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw CalendarStoreError("Couldn't save the calendar: " + error.description());
    }
    // Other clients see the calendar only once it has its title.
    std::error_code error;
    fs::rename(staging, m_root / calendar.identifier, error);
    if (error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        throw CalendarStoreError("Couldn't save the calendar: " + error.message());
    }
    return calendar;
}

void VdirCalendarStore::saveEvent(const StoredEvent &event)
{
    const fs::path folder = m_root / event.calendarIdentifier;
    std::error_code error;
    if (event.calendarIdentifier.empty() || event.calendarIdentifier.front() == '.' ||
        event.calendarIdentifier.find('/') != std::string::npos || !fs::is_directory(folder, error))
        throw CalendarStoreError("Couldn't save the event: the calendar no longer exists.");

    const std::string uid = UUID::random().string();
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Ondrix//Ondrix//EN"));
    icalcomponent *vevent = icalcomponent_new_vevent();
    icalcomponent_set_uid(vevent, uid.c_str());
    icalcomponent_set_dtstamp(vevent, utcTime(Date::now()));
    icalcomponent_set_dtstart(vevent, utcTime(event.start));
    icalcomponent_set_dtend(vevent, utcTime(std::max(event.start, event.end)));
    addText(vevent, icalproperty_new_summary(event.title.c_str()), kExactTitle, event.title);
    if (!event.location.empty())
        addText(vevent, icalproperty_new_location(event.location.c_str()), kExactLocation,
                event.location);
    if (!event.notes.empty())
        addText(vevent, icalproperty_new_description(event.notes.c_str()), kExactNotes,
                event.notes);
    icalcomponent_add_component(calendar.get(), vevent);

    char *text = icalcomponent_as_ical_string_r(calendar.get());
    if (!text)
        throw CalendarStoreError("Couldn't save the event: it could not be written as iCalendar.");
    const std::string bytes(text);
    icalmemory_free_buffer(text);
    try {
        writeFileAtomically(folder / (uid + ".ics"), bytes, 0600);
    } catch (const Error &failure) {
        throw CalendarStoreError("Couldn't save the event: " + failure.description());
    }
}

} // namespace ondrix
