#pragma once
// Display connections of our own, each used by one object of this layer. Xlib's default error
// handler ends the process; errors on these connections are expected (a window that vanished, a
// request the server refuses) and are absorbed, while errors of every other connection in the
// process go to whatever handler was there before, or to the one a library installed after ours
// (Qt does when it connects), which is put back behind ours. Thread-safe.

#include <X11/Xlib.h>

namespace ondrix {

// Opens a connection to `displayName` (nullptr: $DISPLAY) whose errors are absorbed; nullptr
// when no display can be reached. A server busy with other clients now and then drops a
// connection during its setup, so a few immediate attempts are made.
Display *openOwnDisplay(const char *displayName);

// Closes a connection made by openOwnDisplay(). Null is fine.
void closeOwnDisplay(Display *display);

// Tells which requests on a connection of openOwnDisplay() the server refused: Xlib reports
// errors asynchronously, so a request that may be refused (a key grab another client holds) is
// followed by sync(). Confined to the one thread that uses the connection; one check per
// connection at a time.
class XRequestCheck final
{
public:
    // Waits for the server to answer what was sent before, so earlier errors do not count.
    explicit XRequestCheck(Display *display);
    ~XRequestCheck();

    XRequestCheck(const XRequestCheck &) = delete;
    XRequestCheck &operator=(const XRequestCheck &) = delete;

    // Sends what is queued, waits until the server has answered it, and returns the code of the
    // first error among the requests since the check began or since the last sync() (BadAccess,
    // ...); 0 when there was none.
    int sync();

private:
    Display *m_display;
};

// How a watching thread's wait on its connection ended.
struct XWait
{
    bool woken = false; // `wakeFd` became readable (a stop, or work for the thread)
    bool over = false;  // the server went away or the wait failed: the thread must end
};

// Waits, for as long as it takes, until `display` has something to read or `wakeFd` is
// readable; an interrupted wait is taken up again. A server that went away is reported as over:
// Xlib would end the process on the next read.
XWait waitForEventsOrWake(Display *display, int wakeFd);

} // namespace ondrix
