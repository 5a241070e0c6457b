/*
 * Turns requests given in screenshot pixels into desktop input, and the desktop into JPEG images.
 * Coordinates from a request go through point(), which uses the geometry cached by
 * ensureGeometry() to reach global screen points; screenshot() and zoom() use that geometry too
 * and meet in capture(). Events leave through post(), which records key events before handing them
 * to the synthesizer. The geometry, the hook and two image buffers are shared under m_mutex, which
 * is held for short copies and moves but not while the platform, the hook or a wait runs.
 */
#include "OndrixSystem/Computer/ComputerController.h"

#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixSystem/Computer/ComputerError.h"
#include "OndrixSystem/Computer/KeyMap.h"
#include "OndrixSystem/Computer/ScreenshotEncoding.h"

#include <algorithm>
#include <cmath>

namespace ondrix {
namespace {

// The waits are in seconds and go to m_sleep together with the caller's stop token, so a stop
// request can end one early with an exception.
constexpr double kAfterMoveWait = 0.04;
constexpr double kBetweenClicksWait = 0.06;
// A drag takes 20 steps of 0.012 s, about 0.24 s, whatever its length: a longer drag makes larger
// jumps, not more events.
constexpr int kDragSteps = 20;
constexpr double kDragStepWait = 0.012;
constexpr double kAfterComboWait = 0.025;
constexpr double kAfterChunkWait = 0.008;
constexpr double kAfterReturnWait = 0.015;
constexpr size_t kChunkUnits = 15; // a chunk is sent once it holds more than this many units
constexpr int kJPEGQuality = 75;
// Key codes in the numbering KeyMap::parse() also yields, so type() can press these two keys
// without parsing a name.
constexpr uint16_t kTabKey = 48;
constexpr uint16_t kReturnKey = 36;

using Type = InputEvent::Type;

// Modifiers held during a mouse or wheel action. A missing or empty text gives none, and text that
// names no modifier is not an error here, unlike in key().
uint64_t modifierFlagsOf(const JSONValue &input)
{
    const std::optional<std::string> text = input.string("text");
    if (!text || text->empty())
        return 0;
    return KeyMap::modifierFlags(text);
}

// Splits on one separator character, dropping empty pieces.
std::vector<std::string> splitDroppingEmpty(const std::string &text, char separator)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is cleared before the next piece
            // is gathered in it.
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

// Clamps while the value is still a double, because converting an out-of-range double to int is
// undefined. A side of 0.4 rounds to 0 and becomes 1, so no image has an empty side.
int imageSide(double value)
{
    return static_cast<int>(std::clamp(std::round(value), 1.0, 100000.0));
}

} // namespace

ComputerController::ComputerController(std::shared_ptr<ScreenCapturer> screen,
                                       std::shared_ptr<InputSynthesizer> input, SleepFunction sleep)
    : m_screen(std::move(screen)), m_input(std::move(input)), m_sleep(std::move(sleep)),
      m_ownEvents(std::make_shared<SyntheticEventRecord>())
{}

void ComputerController::setOnAction(ActionHook hook)
{
    MutexLock lock(m_mutex);
    m_onAction = std::move(hook);
}

bool ComputerController::canControl()
{
    return m_input->canControl();
}

bool ComputerController::canSee()
{
    return m_screen->canSee();
}

// The lock is not held while the pointer and displays are read. Two threads that find the cache
// stale may both choose; the later one to finish overwrites the cache, and each returns its own
// choice.
DisplayGeometry ComputerController::ensureGeometry()
{
    // Read before the displays: a change in between makes the next call choose again.
    const uint64_t layout = m_screen->layoutGeneration();
    {
        MutexLock lock(m_mutex);
        // Both conditions matter: resetDisplay() clears the geometry but leaves the old layout
        // number, so equal numbers alone do not mean that a geometry is cached.
        if (m_geometry && m_geometryLayout == layout)
            return *m_geometry;
    }
    const Point pointer = currentPointer();
    const std::vector<DisplayInfo> displays = m_screen->displays();
    if (displays.empty())
        throw ComputerError::noDisplay();
    // With displays spanning x 0 to 1512 and 1512 to 3432, a pointer at x 1512 fails the first and
    // matches the second.
    const auto under = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo &d) {
        // Half-open, so a point on the edge between two displays belongs to one of them.
        return pointer.x >= d.bounds.minX() && pointer.x < d.bounds.maxX() &&
               pointer.y >= d.bounds.minY() && pointer.y < d.bounds.maxY();
    });
    const DisplayInfo &chosen = under != displays.end() ? *under : displays.front();
    DisplayGeometry geometry;
    geometry.displayID = chosen.displayID;
    geometry.bounds = chosen.bounds;
    geometry.shotSize = DisplayGeometry::shotSizeFor(
        chosen.bounds.size, DisplayGeometry::kMaxLongEdge, DisplayGeometry::kMaxPixels);
    MutexLock lock(m_mutex);
    // Stored under the same lock as its layout number, so no reader can pair a new geometry with
    // an old layout.
    m_geometry = geometry;
    m_geometryLayout = layout;
    return geometry;
}

std::optional<DisplayGeometry> ComputerController::geometry() const
{
    MutexLock lock(m_mutex);
    return m_geometry;
}

void ComputerController::resetDisplay()
{
    MutexLock lock(m_mutex);
    m_geometry.reset();
}

void ComputerController::requireControl()
{
    if (!m_input->canControl())
        throw ComputerError::accessibilityNotGranted();
}

void ComputerController::requireSight()
{
    if (!m_screen->canSee())
        throw ComputerError::screenRecordingNotGranted();
}

// A pointer that cannot be read counts as the global origin, so callers need no failure path of
// their own.
Point ComputerController::currentPointer()
{
    return m_input->pointerLocation().value_or(Point{0, 0});
}

// Copies the hook under the lock and calls the copy after releasing it. The hook may therefore
// block, or call back into the controller, without a deadlock; one replaced meanwhile still
// finishes its call.
void ComputerController::callHook(const std::string &action, std::optional<Point> point)
{
    ActionHook hook;
    {
        MutexLock lock(m_mutex);
        hook = m_onAction;
    }
    if (hook)
        hook(action, point);
}

// The note comes first because a posted event can reach a listener on another thread before post()
// returns. Mouse, wheel and unicode text events are not noted.
void ComputerController::post(const InputEvent &event)
{
    if (event.type == Type::keyDown || event.type == Type::keyUp)
        m_ownEvents->note(event.keyCode, event.type == Type::keyDown);
    m_input->post(event);
}

// `source` is relative to the display's own top left corner, not to the global origin; without it
// the whole display is captured.
ToolResultContent ComputerController::capture(const DisplayGeometry &geometry,
                                              std::optional<Rect> source, Size outSize)
{
    const std::vector<DisplayInfo> displays = m_screen->displays();
    if (displays.empty())
        throw ComputerError::noDisplay();
    const auto match = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo &d) {
        return d.displayID == geometry.displayID;
    });
    // The display may have vanished since its geometry was cached; the first one listed is
    // captured then.
    const DisplayInfo &display = match != displays.end() ? *match : displays.front();
    const Rect region = source.value_or(Rect{{0, 0}, display.bounds.size});
    // Megabytes for every step: the memory of the last capture is used again rather than fresh
    // memory that the system must hand out and fault in each time.
    RGBImage picture, scaled;
    {
        MutexLock lock(m_mutex);
        picture = std::move(m_pictureBuffer);
        scaled = std::move(m_scaledBuffer);
    }
    // Runs without the lock, so a slow capture does not hold up other operations. If it throws,
    // the buffers taken out above are gone and the next capture allocates anew.
    m_screen->captureInto(display.displayID, region, picture);
    scaleAreaAverage(picture, imageSide(outSize.width), imageSide(outSize.height), scaled);
    const std::string jpeg = encodeJPEG(scaled, kJPEGQuality);
    {
        // The buffers go back before the check for an empty encoding, so a failure there does not
        // cost their memory.
        MutexLock lock(m_mutex);
        m_pictureBuffer = std::move(picture);
        m_scaledBuffer = std::move(scaled);
    }
    if (jpeg.empty())
        throw ComputerError::badInput("Couldn't encode the screenshot.");
    return ToolResultContent::makeImage(base64Encode(jpeg), "image/jpeg");
}

ToolResultContent ComputerController::screenshot()
{
    // Checked before the display is chosen, so that a desktop that cannot be seen at all (no X
    // display) reports the missing sight rather than a missing display.
    requireSight();
    const DisplayGeometry geometry = ensureGeometry();
    return capture(geometry, std::nullopt, geometry.shotSize);
}

// Accepts the two corners in either order: [300, 200, 100, 50] and [100, 50, 300, 200] select the
// same region.
ToolResultContent ComputerController::zoom(const std::vector<double> &region)
{
    if (region.size() != 4 ||
        !std::all_of(region.begin(), region.end(), [](double v) { return std::isfinite(v); }))
        throw ComputerError::badInput("zoom needs region [x0, y0, x1, y1].");
    requireSight();
    const DisplayGeometry geometry = ensureGeometry();
    const Point topLeft =
        geometry.toScreen(std::min(region[0], region[2]), std::min(region[1], region[3]));
    const Point bottomRight =
        geometry.toScreen(std::max(region[0], region[2]), std::max(region[1], region[3]));
    // Made relative to the display, as capture() expects. Equal corners would give an empty
    // region, so each side is at least one point.
    const Rect source{
        {topLeft.x - geometry.bounds.minX(), topLeft.y - geometry.bounds.minY()},
        {std::max(bottomRight.x - topLeft.x, 1.0), std::max(bottomRight.y - topLeft.y, 1.0)}};

    // Falls back to the width in points, hence scale 1, when the display is no longer listed.
    double pixelsWide = geometry.bounds.size.width;
    for (const DisplayInfo &display : m_screen->displays()) {
        if (display.displayID == geometry.displayID)
            pixelsWide = display.pixelsWide;
    }
    const double pointsWide = geometry.bounds.size.width > 1 ? geometry.bounds.size.width : 1.0;
    double scale = pixelsWide / pointsWide;
    if (!(scale >= 1)) // also a scale that is not a number
        scale = 1;
    // Asks for the region's size in device pixels, within the usual shot limits: 200 by 150 points
    // at scale 2 requests 400 by 300.
    const Size outSize =
        DisplayGeometry::shotSizeFor({source.size.width * scale, source.size.height * scale},
                                     DisplayGeometry::kMaxLongEdge, DisplayGeometry::kMaxPixels);
    return capture(geometry, source, outSize);
}

// Has three outcomes: a missing or non-array member gives nullopt, which click() and scroll() take
// as "stay at the pointer"; an array of two finite numbers is converted; any other array throws.
// The geometry is needed only in the second case.
std::optional<Point> ComputerController::point(const JSONValue &input, const std::string &key)
{
    const JSONValue *member = input.find(key);
    if (!member)
        return std::nullopt;
    const JSONValue::Array *list = member->arrayPointer();
    if (!list)
        return std::nullopt;
    if (list->size() == 2) {
        const std::optional<double> x = (*list)[0].doubleValue();
        const std::optional<double> y = (*list)[1].doubleValue();
        if (x && y && std::isfinite(*x) && std::isfinite(*y))
            return ensureGeometry().toScreen(*x, *y);
    }
    throw ComputerError::badInput(key + " must be [x, y] in screenshot pixels.");
}

void ComputerController::move(Point to)
{
    post(InputEvent::mouse(Type::mouseMoved, to));
}

// The waits stand before the first press and between a release and the next press, so a cancelled
// click leaves no button down.
void ComputerController::click(const JSONValue &input, MouseButton button, int count,
                               std::stop_token stop)
{
    requireControl();
    const std::optional<Point> given = point(input, "coordinate");
    const Point spot = given ? *given : currentPointer();
    callHook("click", spot);
    const uint64_t flags = modifierFlagsOf(input);
    post(InputEvent::mouse(Type::mouseMoved, spot));
    m_sleep(kAfterMoveWait, stop);

    Type down = Type::leftMouseDown, up = Type::leftMouseUp;
    int number = 0;
    if (button == MouseButton::right) {
        down = Type::rightMouseDown;
        up = Type::rightMouseUp;
        number = 1;
    } else if (button == MouseButton::center) {
        down = Type::otherMouseDown;
        up = Type::otherMouseUp;
        number = 2;
    }
    // The rising click state marks the presses as one multiple click: a count of 2 posts states 1,
    // 1, 2, 2.
    for (int i = 1; i <= count; ++i) {
        post(InputEvent::mouse(down, spot, number, i, flags));
        post(InputEvent::mouse(up, spot, number, i, flags));
        if (i < count)
            m_sleep(kBetweenClicksWait, stop);
    }
}

void ComputerController::drag(const JSONValue &input, std::stop_token stop)
{
    requireControl();
    // Both points are resolved before the hook and the press, so a malformed one cannot break off
    // a drag with the button down.
    const std::optional<Point> start = point(input, "start_coordinate");
    const std::optional<Point> end = point(input, "coordinate");
    if (!start || !end)
        throw ComputerError::badInput("left_click_drag needs start_coordinate and coordinate.");
    callHook("drag", end);
    const uint64_t flags = modifierFlagsOf(input);
    post(InputEvent::mouse(Type::mouseMoved, *start));
    post(InputEvent::mouse(Type::leftMouseDown, *start, 0, 0, flags));
    Point reached = *start;
    try {
        for (int i = 1; i <= kDragSteps; ++i) {
            // From x 0 to 200, step 5 is at 50 and step 20 at 200.
            const Point step{start->x + (end->x - start->x) * i / kDragSteps,
                             start->y + (end->y - start->y) * i / kDragSteps};
            post(InputEvent::mouse(Type::leftMouseDragged, step, 0, 0, flags));
            reached = step;
            m_sleep(kDragStepWait, stop);
        }
    } catch (...) {
        // Never leave the button down: the user's next move would drag whatever is under it.
        post(InputEvent::mouse(Type::leftMouseUp, reached, 0, 0, flags));
        throw;
    }
    post(InputEvent::mouse(Type::leftMouseUp, *end, 0, 0, flags));
}

void ComputerController::mouseButton(bool down)
{
    requireControl();
    post(InputEvent::mouse(down ? Type::leftMouseDown : Type::leftMouseUp, currentPointer()));
}

void ComputerController::scroll(const JSONValue &input)
{
    requireControl();
    if (const std::optional<Point> spot = point(input, "coordinate")) {
        callHook("scroll", spot);
        post(InputEvent::mouse(Type::mouseMoved, *spot));
    }
    int32_t amount = 3;
    // Truncated and clamped before the cast: 2.9 gives 2, 0 and -7 give 1, 500 gives 50. An amount
    // that is missing or not a number stays 3.
    if (const std::optional<double> value = input.number("scroll_amount");
        value && std::isfinite(*value))
        amount = static_cast<int32_t>(std::clamp(std::trunc(*value), 1.0, 50.0));
    const std::string direction = input.string("scroll_direction").value_or("down");
    int32_t vertical = 0, horizontal = 0;
    if (direction == "up")
        vertical = amount;
    else if (direction == "down")
        vertical = -amount;
    else if (direction == "left")
        horizontal = amount;
    else if (direction == "right")
        horizontal = -amount;
    else
        throw ComputerError::badInput("scroll_direction must be up, down, left or right.");
    post(InputEvent::scroll(vertical, horizontal, modifierFlagsOf(input)));
}

// The result is not clamped: a pointer left of the cached display gives a negative X.
std::string ComputerController::cursorPosition()
{
    const Point pointer = currentPointer();
    const auto [x, y] = ensureGeometry().toShot(pointer);
    return "X=" + std::to_string(x) + ", Y=" + std::to_string(y);
}

void ComputerController::key(const std::string &text, int repeatCount, std::stop_token stop)
{
    requireControl();
    callHook("key", std::nullopt);
    const std::vector<std::string> combos = splitDroppingEmpty(text, ' ');
    const int repeats = std::clamp(repeatCount, 1, 100);
    if (combos.empty())
        return;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (const std::string &comboText : combos) {
            // Parsed when its turn comes, so the combos before an unknown one have already been
            // pressed.
            const std::optional<KeyMap::Combo> combo = KeyMap::parse(comboText);
            // Tests whether a key code is present, not whether it is nonzero: "a" has key code 0.
            // A combo of modifiers alone is refused.
            if (!combo || !combo->keyCode)
                throw ComputerError::unknownKey(comboText);
            for (uint16_t modifier : combo->modifierKeyCodes)
                post(InputEvent::key(true, modifier, combo->flags));
            post(InputEvent::key(true, *combo->keyCode, combo->flags));
            post(InputEvent::key(false, *combo->keyCode, combo->flags));
            // Modifiers are released in reverse order of pressing and without flags. The wait
            // follows the last release, so cancelling it leaves nothing pressed.
            for (auto it = combo->modifierKeyCodes.rbegin(); it != combo->modifierKeyCodes.rend();
                 ++it)
                post(InputEvent::key(false, *it, 0));
            m_sleep(kAfterComboWait, stop);
        }
    }
}

void ComputerController::holdKey(const std::string &text, double seconds, std::stop_token stop)
{
    requireControl();
    const std::optional<KeyMap::Combo> combo = KeyMap::parse(text);
    if (!combo || !combo->keyCode)
        throw ComputerError::unknownKey(text);
    const auto release = [&] {
        post(InputEvent::key(false, *combo->keyCode, combo->flags));
        for (auto it = combo->modifierKeyCodes.rbegin(); it != combo->modifierKeyCodes.rend(); ++it)
            post(InputEvent::key(false, *it, 0));
    };
    for (uint16_t modifier : combo->modifierKeyCodes)
        post(InputEvent::key(true, modifier, combo->flags));
    post(InputEvent::key(true, *combo->keyCode, combo->flags));
    // Gives 300 for 1000 or positive infinity, and 0 for negative values or NaN, which std::clamp
    // could not bring into range.
    const double hold =
        std::isfinite(seconds) ? std::clamp(seconds, 0.0, 300.0) : (seconds > 0 ? 300.0 : 0.0);
    try {
        m_sleep(hold, stop);
    } catch (...) {
        // A key left down would repeat, or modify the user's own typing, until pressed again.
        release();
        throw;
    }
    release();
}

void ComputerController::type(const std::string &text, std::stop_token stop)
{
    requireControl();
    callHook("type", std::nullopt);
    std::string chunk;
    size_t units = 0;
    // An empty chunk posts nothing, so a tab at the start or two returns in a row cause no empty
    // text event.
    const auto flush = [&] {
        if (units == 0)
            return;
        post(InputEvent::unicode(chunk));
        chunk.clear();
        units = 0;
    };
    const auto press = [&](uint16_t keyCode) {
        // Text gathered so far must go out before the key, or "ab", tab, "c" would arrive in the
        // wrong order.
        flush();
        post(InputEvent::key(true, keyCode, 0));
        post(InputEvent::key(false, keyCode, 0));
    };
    // Ill-formed bytes become U+FFFD the way every other reader of outside text treats them.
    for (const char32_t scalar : codePoints(text)) {
        if (scalar == U'\t') {
            press(kTabKey);
        } else if (scalar == U'\r' || scalar == U'\n') {
            press(kReturnKey);
            m_sleep(kAfterReturnWait, stop);
        } else {
            appendUTF8(chunk, scalar);
            // Counts UTF-16 units: a scalar from 0x10000 up takes two. It is added whole, so a
            // chunk holds 16 or 17 units when sent and a surrogate pair is never split.
            units += scalar >= 0x10000 ? 2 : 1;
            if (units > kChunkUnits) {
                flush();
                m_sleep(kAfterChunkWait, stop);
            }
        }
    }
    flush();
}

} // namespace ondrix
