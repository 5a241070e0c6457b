#include "Platform/ATSPI/ATSPIMainContext.h"

// libatspi's headers speak C and GLib.
#include <atspi/atspi.h>
#include <dlfcn.h>

namespace ondrix {

namespace {

// How many call scopes the thread is in (the layer's lock is recursive, and so are its calls).
thread_local int t_callDepth = 0;

} // namespace

GMainContext *atspiMainContext()
{
    static GMainContext *const context = g_main_context_new();
    return context;
}

ATSPICallScope::ATSPICallScope()
{
    ++t_callDepth;
}

ATSPICallScope::~ATSPICallScope()
{
    --t_callDepth;
}

} // namespace ondrix

// libatspi attaches every connection it opens to GLib's default context: its bus connection in
// atspi_init (before atspi_set_main_context can move it) and, while a call is under way, the
// private connection to each application it meets, which it never moves. The GUI thread would
// then dispatch that connection alongside the worker that called libatspi, running libatspi's
// handlers without its lock, and libdbus aborts the process when the connection is moved while
// the GUI thread handles it. libatspi attaches them through this exported function, which the
// program defines in its place (exported from the executable: see Platform/CMakeLists.txt), so
// that those attached during the layer's calls go to the layer's own context from the start.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection *connection,
                                                        GMainContext *context)
{
    using Setup = void (*)(DBusConnection *, GMainContext *);
    static const auto library =
        reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    // Without libatspi loaded nothing calls this.
    if (!library)
        return;
    if (ondrix::t_callDepth > 0 && (!context || context == g_main_context_default()))
        context = ondrix::atspiMainContext();
    library(connection, context);
}
