// The clipboard's owners read from a real X server (under xvfb-run): a window of the test's own
// takes the selections and never answers anything asked of it.

#include "Platform/X11/X11ClipboardOwnership.h"

// GoogleTest before Xlib: Xlib defines macros (None, Bool) that clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "tests/support/OwnDisplay.h"
#include <X11/Xlib.h>
// clang-format on

using namespace ondrix;

namespace {

// A client that owns the selections it is told to, and answers none of the requests.
class Owner final
{
public:
    Owner()
    {
        Display *display = m_display.get();
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    void own(const char *selection, bool owned)
    {
        Display *display = m_display.get();
        XSetSelectionOwner(display, XInternAtom(display, selection, False), owned ? m_window : None,
                           CurrentTime);
        XSync(display, False);
    }

private:
    test::OwnDisplay m_display;
    Window m_window = 0;
};

} // namespace

TEST(X11ClipboardOwnershipOnX, TellsWhetherTheClipboardAndAManagerHaveOwners)
{
    Owner owner;
    const struct
    {
        const char *what;
        bool clipboard, manager;
    } cases[] = {
        {"nobody", false, false},
        {"a program that answers nothing", true, false},
        {"a clipboard manager alone", false, true},
        {"both", true, true},
    };
    X11ClipboardOwnership ownership;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        owner.own("CLIPBOARD", c.clipboard);
        owner.own("CLIPBOARD_MANAGER", c.manager);
        EXPECT_EQ(ownership.owners(), (ClipboardOwnership::Owners{c.clipboard, c.manager}));
    }
    owner.own("CLIPBOARD", false);
    owner.own("CLIPBOARD_MANAGER", false);

    EXPECT_EQ(X11ClipboardOwnership(":9999").owners(), std::nullopt);
}
