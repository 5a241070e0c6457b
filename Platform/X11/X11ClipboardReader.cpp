#include "Platform/X11/X11ClipboardReader.h"

#include "OndrixCore/Foundation/StopWake.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "Platform/X11/XlibConnection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {
namespace {

using Clock = std::chrono::steady_clock;

// The owner's text formats, best first, and whether the bytes are Latin-1 rather than UTF-8.
constexpr std::pair<const char *, bool> kTextTargets[] = {
    {"UTF8_STRING", false},
    {"text/plain;charset=utf-8", false},
    {"text/plain", false},
    {"STRING", true},
};

enum class Got {
    data,       // the whole value is in the output
    refused,    // the owner has no such value: left out, the read is still complete
    incomplete, // too large, too late, stopped or the connection failed
};

struct Reading
{
    Display *display = nullptr;
    Window window = 0;
    Atom selection = 0;
    Atom property = 0;
    Atom incr = 0;
    Clock::time_point deadline;
    std::stop_token stop;
    int wakeFd = -1; // readable once `stop` is requested; -1 without one
};

// Waits for the next event of `type` on our window, until the deadline or a stop. Without a wake
// descriptor a stop that comes during a wait is noticed only as the wait ends: by the deadline.
bool waitForEvent(const Reading &r, int type, XEvent &event)
{
    for (;;) {
        // Flushes what we asked and takes in what the server has sent, without blocking.
        if (XCheckTypedWindowEvent(r.display, r.window, type, &event))
            return true;
        if (r.stop.stop_requested())
            return false;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(r.deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd wait[2] = {{ConnectionNumber(r.display), POLLIN, 0}, {r.wakeFd, POLLIN, 0}};
        const int ready = poll(wait, 2, int(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return false;
        // A server that went away: Xlib would end the process on the next read.
        if (ready > 0 && (wait[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        if (ready > 0 && wait[1].revents != 0)
            return false;
    }
}

struct Property
{
    Atom type = None; // None: there is no such property
    int format = 0;
    unsigned long items = 0;
    unsigned long bytesLeft = 0;
    unsigned char *data = nullptr;

    Property() = default;
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;
    ~Property()
    {
        if (data)
            XFree(data);
    }

    // The value's bytes as the server holds them (32-bit items are longs in Xlib's memory).
    std::string bytes() const
    {
        if (!data || format == 0)
            return {};
        if (format == 8)
            return std::string(reinterpret_cast<const char *>(data), items);
        std::string out;
        for (unsigned long i = 0; i < items; ++i) {
            const unsigned long item = format == 16
                                           ? reinterpret_cast<const unsigned short *>(data)[i]
                                           : reinterpret_cast<const unsigned long *>(data)[i];
            for (int shift = 0; shift < format; shift += 8)
                out.push_back(char((item >> shift) & 0xff));
        }
        return out;
    }
};

// The 32-bit items whose bytes Property::bytes() wrote (least significant first), for values
// that come through convert() as bytes, INCR pieces joined; a cut last item is left out.
std::vector<unsigned long> items32(std::string_view bytes)
{
    std::vector<unsigned long> items;
    items.reserve(bytes.size() / 4);
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        unsigned long item = 0;
        for (size_t i = 0; i < 4; ++i)
            item |= static_cast<unsigned long>(static_cast<unsigned char>(bytes[at + i]))
                    << (8 * i);
        items.push_back(item);
    }
    return items;
}

// Reads our property: only its size and type when `whole` is false, else all of it (deleted
// afterwards when `remove`). The owner may write it between the two requests a whole read takes
// (the next piece of an incremental transfer, say): a property that was not there when its size
// was asked counts as not there, and one that grew in between as a failed read, never as the
// empty or cut value the second request saw.
bool readProperty(const Reading &r, bool whole, bool remove, Property &out)
{
    long length = 0;
    if (whole) {
        Property size;
        if (!readProperty(r, false, false, size))
            return false;
        if (size.type == None)
            return true;
        length = long((size.bytesLeft + 3) / 4);
    }
    if (XGetWindowProperty(r.display, r.window, r.property, 0, length, remove ? True : False,
                           AnyPropertyType, &out.type, &out.format, &out.items, &out.bytesLeft,
                           &out.data) != Success)
        return false;
    return !whole || out.bytesLeft == 0;
}

// Asks the owner for `target` and takes the answer, up to `budget` bytes.
Got convert(const Reading &r, Atom target, size_t budget, std::string &out)
{
    XDeleteProperty(r.display, r.window, r.property);
    XConvertSelection(r.display, r.selection, target, r.property, r.window, CurrentTime);
    XEvent event;
    do {
        if (!waitForEvent(r, SelectionNotify, event))
            return Got::incomplete;
        // An answer to an earlier request that came too late is not this one.
    } while (event.xselection.target != target || event.xselection.selection != r.selection);
    if (event.xselection.property == None)
        return Got::refused;

    Property head;
    if (!readProperty(r, false, false, head) || head.type == None)
        return Got::refused;

    if (head.type != r.incr) {
        if (head.bytesLeft > budget) {
            XDeleteProperty(r.display, r.window, r.property);
            return Got::incomplete;
        }
        Property value;
        if (!readProperty(r, true, true, value) || value.type == None)
            return Got::incomplete;
        out = value.bytes();
        return Got::data;
    }

    // Incremental: the owner announces at least how large the value is; deleting the
    // announcement asks for the first piece, and each piece read and deleted for the next, until
    // an empty one ends it. One too many is not asked for: the transfer ends with our window.
    Property announcement;
    if (!readProperty(r, true, true, announcement))
        return Got::incomplete;
    const std::vector<unsigned long> lowerBound = items32(announcement.bytes());
    if (!lowerBound.empty() && lowerBound.front() > budget)
        return Got::incomplete;
    out.clear();
    for (;;) {
        do {
            if (!waitForEvent(r, PropertyNotify, event))
                return Got::incomplete;
        } while (event.xproperty.atom != r.property || event.xproperty.state != PropertyNewValue);
        Property piece;
        if (!readProperty(r, true, true, piece))
            return Got::incomplete;
        // A notice of a value already read (the announcement's): wait for the next.
        if (piece.type == None)
            continue;
        const std::string bytes = piece.bytes();
        if (bytes.empty())
            return Got::data;
        if (out.size() + bytes.size() > budget)
            return Got::incomplete;
        out += bytes;
    }
}

// The targets an owner offers that describe the clipboard or act on it (ICCCM's and the
// clipboard managers'), never a format of its content.
constexpr const char *kBookkeepingTargets[] = {"TARGETS",        "TIMESTAMP", "MULTIPLE",
                                               "SAVE_TARGETS",   "DELETE",    "INSERT_SELECTION",
                                               "INSERT_PROPERTY"};

// The names of the formats in `offered`, but for the bookkeeping targets.
std::vector<std::string> contentFormats(Display *display, const std::vector<Atom> &offered)
{
    std::vector<std::string> names;
    for (const Atom target : offered) {
        char *name = XGetAtomName(display, target);
        if (!name)
            continue;
        const std::string text(name);
        XFree(name);
        if (std::find(std::begin(kBookkeepingTargets), std::end(kBookkeepingTargets), text) ==
                std::end(kBookkeepingTargets) &&
            std::find(names.begin(), names.end(), text) == names.end())
            names.push_back(text);
    }
    return names;
}

// Each Latin-1 byte is the code point of the same number.
std::string latin1ToUTF8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        appendUTF8(out, static_cast<unsigned char>(c));
    return out;
}

Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}

ClipboardRead readOn(Display *display, const ClipboardReadLimits &limits, std::stop_token stop,
                     Clock::time_point deadline)
{
    Reading r;
    r.display = display;
    r.selection = atom(display, "CLIPBOARD");
    if (XGetSelectionOwner(display, r.selection) == None)
        return ClipboardRead{{}, true};
    r.window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, r.window, PropertyChangeMask);
    r.property = atom(display, "ONDRIX_CLIPBOARD");
    r.incr = atom(display, "INCR");
    r.deadline = deadline;
    // Ends a wait on the owner at once when the read is stopped.
    const StopWake wake{stop};
    r.wakeFd = wake.fd();
    r.stop = std::move(stop);

    ClipboardRead read;
    read.complete = true;
    size_t left = limits.maxBytes;

    // What the owner offers.
    std::vector<Atom> offered;
    std::string targets;
    const Got listed = convert(r, atom(display, "TARGETS"), 64 * 1024, targets);
    if (listed == Got::incomplete)
        read.complete = false;
    for (const unsigned long item : items32(targets))
        offered.push_back(Atom(item));
    // An owner that lists nothing is asked for its text all the same.
    const bool listsTargets = listed == Got::data && !offered.empty();
    const auto isOffered = [&](Atom target) {
        return !listsTargets || std::find(offered.begin(), offered.end(), target) != offered.end();
    };

    // An owner that does not even list its formats in time answers nothing else either.
    for (const char *format : ClipboardReadLimits::kFormats) {
        if (listed == Got::incomplete)
            break;
        const bool text = std::string_view(format) == ClipboardContents::kPlainText;
        std::vector<std::pair<Atom, bool>> candidates;
        if (text) {
            for (const auto &[name, latin1] : kTextTargets)
                candidates.emplace_back(atom(display, name), latin1);
        } else {
            candidates.emplace_back(atom(display, format), false);
        }
        for (const auto &[target, latin1] : candidates) {
            if (!isOffered(target))
                continue;
            // Latin-1 grows as UTF-8, never shrinks: what does not fit as it comes does not fit
            // as it is kept either.
            std::string bytes;
            const Got got = convert(r, target, left, bytes);
            if (got == Got::refused)
                continue;
            if (got == Got::incomplete) {
                read.complete = false;
                break;
            }
            if (latin1)
                bytes = latin1ToUTF8(bytes);
            if (bytes.size() > left) {
                read.complete = false;
                break;
            }
            left -= bytes.size();
            read.contents.formats.emplace_back(format, std::move(bytes));
            break;
        }
    }
    // A clipboard that held something, none of it a format a paste takes (a JPEG alone), is not
    // kept: pasting over it loses it.
    if (read.complete && read.contents.empty() && listsTargets) {
        read.leftOut = contentFormats(display, offered);
        read.complete = read.leftOut.empty();
    }
    XDestroyWindow(display, r.window);
    return read;
}

} // namespace

ClipboardRead X11ClipboardReader::read(const ClipboardReadLimits &limits, std::stop_token stop)
{
    const Clock::time_point deadline = Clock::now() + limits.deadline;
    Display *display = openOwnDisplay(m_displayName ? m_displayName->c_str() : nullptr);
    if (!display)
        return {};
    ClipboardRead read = readOn(display, limits, std::move(stop), deadline);
    closeOwnDisplay(display);
    return read;
}

} // namespace ondrix
