#include "Platform/ATSPI/ATSPIAccessibility.h"

#include "Platform/ATSPI/ATSPIMainContext.h"

// libatspi's headers speak C and GLib.
#include <atspi/atspi.h>
#include <cstring>
#include <mutex>
#include <optional>

namespace ondrix {

namespace {

// libatspi keeps process-wide state (its connection, its table of applications and objects) and
// is not thread-safe: every call into it, and every release of one of its objects, happens under
// this lock. Recursive, because an element made under it may also be released under it.
std::recursive_mutex g_mutex;

// The layer's hold on libatspi: its lock, and the mark that what libatspi does meanwhile is done
// for the layer.
struct Locked
{
    std::lock_guard<std::recursive_mutex> lock{g_mutex};
    ATSPICallScope scope;
};
// Whether libatspi is connected to the accessibility bus. Guarded by g_mutex.
bool g_connected = false;

// Connects libatspi once the bus can be reached. Requires g_mutex.
bool connectLocked()
{
    if (g_connected)
        return true;
    // Made before libatspi connects, so that its connection is attached to it from the start.
    GMainContext *context = atspiMainContext();
    const int status = atspi_init();
    if (status != 0 && status != 1) {
        // libatspi aborts the process when a call needs the bus it could not reach, so nothing
        // may be called until a later attempt succeeds; forgetting the failed one allows it.
        atspi_exit();
        return false;
    }
    // Its own timers and sources go there too.
    atspi_set_main_context(context);
    g_connected = true;
    return true;
}

// Handles what arrived on the bus meanwhile (events, applications that went away, the
// connections to applications met during the call), so that it does not pile up. Requires
// g_mutex and a connection.
void settleLocked()
{
    while (g_main_context_iteration(atspiMainContext(), FALSE)) {
    }
}

// A GError that frees itself.
struct ErrorSlot
{
    GError *error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
    GError **operator&() { return &error; }
    explicit operator bool() const { return error != nullptr; }
};

// A GLib string that frees itself; nullopt for null or after an error.
std::optional<std::string> takeString(gchar *text, const ErrorSlot &error)
{
    std::optional<std::string> result;
    if (text && !error)
        result = std::string(text);
    g_free(text);
    return result;
}

bool hasState(AtspiAccessible *object, AtspiStateType state)
{
    AtspiStateSet *states = atspi_accessible_get_state_set(object);
    if (!states)
        return false;
    const bool contains = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return contains;
}

class ATSPIElement final : public AccessibleElement
{
public:
    // Takes over one reference to `object`. Requires g_mutex.
    explicit ATSPIElement(AtspiAccessible *object) : m_object(object) {}

    ~ATSPIElement() override
    {
        const Locked locked;
        g_object_unref(m_object);
    }

    ATSPIElement(const ATSPIElement &) = delete;
    ATSPIElement &operator=(const ATSPIElement &) = delete;

    AccessibleValue attribute(const std::string &name) override
    {
        const Locked locked;
        AccessibleValue value = read(name);
        settleLocked();
        return value;
    }

    int setAttribute(const std::string &name, const AccessibleValue &value) override
    {
        const Locked locked;
        const int result = write(name, value);
        settleLocked();
        return result;
    }

    int performAction(const std::string &action) override
    {
        const Locked locked;
        const int result = perform(action);
        settleLocked();
        return result;
    }

    bool isSameElement(const AccessibleElement &other) const override
    {
        const auto *element = dynamic_cast<const ATSPIElement *>(&other);
        if (!element)
            return false;
        if (element->m_object == m_object)
            return true;
        const Locked locked;
        const AtspiObject &mine = m_object->parent;
        const AtspiObject &theirs = element->m_object->parent;
        return mine.app && theirs.app && mine.app->bus_name && theirs.app->bus_name && mine.path &&
               theirs.path && std::strcmp(mine.app->bus_name, theirs.app->bus_name) == 0 &&
               std::strcmp(mine.path, theirs.path) == 0;
    }

private:
    // The rest requires g_mutex.

    std::optional<std::string> name()
    {
        ErrorSlot error;
        gchar *text = atspi_accessible_get_name(m_object, &error);
        return takeString(text, error);
    }

    std::optional<std::string> description()
    {
        ErrorSlot error;
        gchar *text = atspi_accessible_get_description(m_object, &error);
        return takeString(text, error);
    }

    std::optional<AtspiRole> role()
    {
        ErrorSlot error;
        const AtspiRole role = atspi_accessible_get_role(m_object, &error);
        if (error)
            return std::nullopt;
        return role;
    }

    AccessibleValue roleName()
    {
        const std::optional<AtspiRole> found = role();
        if (!found)
            return {};
        switch (*found) {
        case ATSPI_ROLE_LINK:
            return std::string("AXLink");
        case ATSPI_ROLE_ENTRY:
            return std::string("AXTextField");
        case ATSPI_ROLE_TEXT:
            if (hasState(m_object, ATSPI_STATE_MULTI_LINE))
                return std::string("AXTextArea");
            break;
        case ATSPI_ROLE_DOCUMENT_WEB:
            return std::string("AXWebArea");
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_SECTION:
            return std::string("AXGroup");
        default:
            break;
        }
        // Other roles by AT-SPI's own name, which no caller mistakes for one of the above.
        gchar *text = atspi_role_get_name(*found);
        std::string roleText = text ? text : "";
        g_free(text);
        return roleText;
    }

    std::vector<AccessibleElementPtr> childList(bool framesOnly, bool activeOnly)
    {
        std::vector<AccessibleElementPtr> list;
        ErrorSlot countError;
        const gint count = atspi_accessible_get_child_count(m_object, &countError);
        if (countError || count < 0)
            return list;
        for (gint index = 0; index < count; ++index) {
            ErrorSlot error;
            AtspiAccessible *child = atspi_accessible_get_child_at_index(m_object, index, &error);
            if (!child)
                continue;
            bool wanted = !error;
            if (wanted && framesOnly) {
                ErrorSlot roleError;
                wanted =
                    atspi_accessible_get_role(child, &roleError) == ATSPI_ROLE_FRAME && !roleError;
            }
            if (wanted && activeOnly)
                wanted = hasState(child, ATSPI_STATE_ACTIVE);
            if (wanted)
                list.push_back(std::make_shared<ATSPIElement>(child));
            else
                g_object_unref(child);
        }
        return list;
    }

    AccessibleValue text()
    {
        AtspiText *text = atspi_accessible_get_text_iface(m_object);
        if (!text)
            return {};
        std::optional<std::string> contents;
        ErrorSlot countError;
        const gint count = atspi_text_get_character_count(text, &countError);
        if (!countError && count >= 0) {
            ErrorSlot error;
            gchar *chars = atspi_text_get_text(text, 0, count, &error);
            contents = takeString(chars, error);
        }
        g_object_unref(text);
        if (!contents)
            return {};
        return *contents;
    }

    AccessibleValue read(const std::string &attribute)
    {
        if (attribute == "AXRole")
            return roleName();
        if (attribute == "AXTitle") {
            if (auto text = name())
                return *text;
            return {};
        }
        if (attribute == "AXDescription") {
            const std::optional<std::string> text = name();
            if (text && !text->empty())
                return *text;
            if (auto other = description())
                return *other;
            return {};
        }
        if (attribute == "AXHelp") {
            if (auto text = description())
                return *text;
            return {};
        }
        if (attribute == "AXValue")
            return text();
        if (attribute == "AXFocused")
            return hasState(m_object, ATSPI_STATE_FOCUSED);
        if (attribute == "AXChildren" || attribute == "AXChildrenInNavigationOrder" ||
            attribute == "AXVisibleChildren" || attribute == "AXContents")
            return childList(false, false);
        if (attribute == "AXWindows" || attribute == "AXFocusedWindow") {
            if (role() != ATSPI_ROLE_APPLICATION)
                return {};
            const bool focused = attribute == "AXFocusedWindow";
            std::vector<AccessibleElementPtr> frames = childList(true, focused);
            if (!focused)
                return frames;
            if (frames.empty())
                return {};
            return frames.front();
        }
        return {};
    }

    int write(const std::string &attribute, const AccessibleValue &value)
    {
        if (attribute == "AXEnhancedUserInterface")
            return AXError::success;
        if (attribute == "AXFocused") {
            const bool *focus = std::get_if<bool>(&value);
            if (!focus)
                return AXError::illegalArgument;
            if (!*focus)
                return AXError::attributeUnsupported;
            AtspiComponent *component = atspi_accessible_get_component_iface(m_object);
            if (!component)
                return AXError::attributeUnsupported;
            ErrorSlot error;
            const gboolean done = atspi_component_grab_focus(component, &error);
            g_object_unref(component);
            return done && !error ? AXError::success : AXError::cannotComplete;
        }
        if (attribute == "AXValue") {
            const std::string *text = std::get_if<std::string>(&value);
            if (!text)
                return AXError::illegalArgument;
            AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(m_object);
            if (!editable)
                return AXError::attributeUnsupported;
            ErrorSlot error;
            const gboolean done =
                atspi_editable_text_set_text_contents(editable, text->c_str(), &error);
            g_object_unref(editable);
            return done && !error ? AXError::success : AXError::cannotComplete;
        }
        return AXError::attributeUnsupported;
    }

    int perform(const std::string &action)
    {
        if (action != "AXPress")
            return AXError::actionUnsupported;
        AtspiAction *actions = atspi_accessible_get_action_iface(m_object);
        if (!actions)
            return AXError::actionUnsupported;
        int result = AXError::actionUnsupported;
        ErrorSlot countError;
        if (atspi_action_get_n_actions(actions, &countError) > 0 && !countError) {
            ErrorSlot error;
            const gboolean done = atspi_action_do_action(actions, 0, &error);
            result = done && !error ? AXError::success : AXError::cannotComplete;
        }
        g_object_unref(actions);
        return result;
    }

    AtspiAccessible *const m_object; // One reference, released under g_mutex.
};

// The registry's desktop, or null when the bus cannot be reached. Requires g_mutex; the caller
// releases the reference.
AtspiAccessible *desktopLocked()
{
    if (!connectLocked())
        return nullptr;
    return atspi_get_desktop(0);
}

} // namespace

bool ATSPIAccessibility::isTrusted()
{
    const Locked locked;
    AtspiAccessible *desktop = desktopLocked();
    if (!desktop)
        return false;
    ErrorSlot error;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    settleLocked();
    g_object_unref(desktop);
    return !error && count >= 0;
}

AccessibleElementPtr ATSPIAccessibility::applicationElement(int64_t processID)
{
    const Locked locked;
    AtspiAccessible *desktop = desktopLocked();
    if (!desktop)
        return nullptr;
    AccessibleElementPtr found;
    ErrorSlot countError;
    const gint count = atspi_accessible_get_child_count(desktop, &countError);
    for (gint index = 0; !countError && index < count && !found; ++index) {
        ErrorSlot error;
        AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, index, &error);
        if (!application)
            continue;
        ErrorSlot pidError;
        const guint owner = error ? 0 : atspi_accessible_get_process_id(application, &pidError);
        if (!error && !pidError && owner != 0 && static_cast<int64_t>(owner) == processID)
            found = std::make_shared<ATSPIElement>(application);
        else
            g_object_unref(application);
    }
    settleLocked();
    g_object_unref(desktop);
    return found;
}

} // namespace ondrix
