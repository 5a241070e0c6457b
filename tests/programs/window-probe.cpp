// ondrix-window-probe: a stand-in for one of the user's apps in desktop tests.
//
//   ondrix-window-probe --class CLASS [--windows N] [--skip-taskbar] [--record FILE]
//                       [--ready FIFO] [ARGUMENT...]
//
// Opens N (default 1) windows of class CLASS that name this process (_NET_WM_PID), optionally
// marked to stay off the task bar, and waits until the window manager lists all of them. Then it
// writes FILE (its process id, its windows and the arguments after the options, one per line),
// writes "up" to FIFO, and keeps its windows until it is ended by a signal.
//
// Started through a link whose path, with ".options" appended, names a file, it reads options
// from that file first, one word a line: a desktop entry that Ondrix may hand a target holds no
// option with a value, so such an entry names the link and the file carries the options.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool allListed(Display *display, Window root, Atom clientList, const std::vector<Window> &windows)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    std::vector<Window> listed;
    if (XGetWindowProperty(display, root, clientList, 0, 65536, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data) {
        const auto *ids = reinterpret_cast<const unsigned long *>(data);
        listed.assign(ids, ids + count);
        XFree(data);
    }
    return std::all_of(windows.begin(), windows.end(), [&](Window window) {
        return std::find(listed.begin(), listed.end(), window) != listed.end();
    });
}

int fail(const char *message)
{
    std::fprintf(stderr, "ondrix-window-probe: %s\n", message);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // A ready FIFO whose reader has gone fails the write instead of ending the probe.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> words;
    if (std::string(argv[0]).find('/') != std::string::npos) {
        std::ifstream file(std::string(argv[0]) + ".options");
        for (std::string line; std::getline(file, line);)
            words.push_back(line);
    }
    const size_t fromFile = words.size();
    words.insert(words.end(), argv + 1, argv + argc);

    std::string windowClass, recordPath, readyPath;
    int count = 1;
    bool skipTaskbar = false;
    size_t index = 0;
    for (; index < words.size(); ++index) {
        const std::string &option = words[index];
        const bool hasValue = index + 1 < words.size();
        if (option == "--class" && hasValue)
            windowClass = words[++index];
        else if (option == "--windows" && hasValue)
            count = std::atoi(words[++index].c_str());
        else if (option == "--record" && hasValue)
            recordPath = words[++index];
        else if (option == "--ready" && hasValue)
            readyPath = words[++index];
        else if (option == "--skip-taskbar")
            skipTaskbar = true;
        else if (index >= fromFile)
            break;
    }
    if (windowClass.empty() || count < 1)
        return fail("usage: --class CLASS [--windows N] [--skip-taskbar] [--record FILE] "
                    "[--ready FIFO] [ARGUMENT...]");

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return fail("no display");
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    // Watched before any window is mapped, so the change that lists them cannot be missed.
    XSelectInput(display, root, PropertyChangeMask);

    std::vector<Window> windows;
    for (int i = 0; i < count; ++i) {
        const Window window =
            XCreateSimpleWindow(display, root, 40 * i, 40 * i, 300, 200, 0, 0, 0xffffff);
        std::string instance = windowClass;
        XClassHint hint{instance.data(), windowClass.data()};
        XSetClassHint(display, window, &hint);
        XStoreName(display, window, (windowClass + " " + std::to_string(i + 1)).c_str());
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
        if (skipTaskbar) {
            const Atom state = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM,
                            32, PropModeReplace, reinterpret_cast<const unsigned char *>(&state),
                            1);
        }
        XMapWindow(display, window);
        windows.push_back(window);
    }
    XFlush(display);

    while (!allListed(display, root, clientList, windows)) {
        XEvent event;
        XNextEvent(display, &event);
    }

    if (!recordPath.empty()) {
        std::ofstream record(recordPath + ".part");
        record << "pid " << ::getpid() << "\n";
        for (const Window window : windows)
            record << "window " << window << "\n";
        for (size_t i = index; i < words.size(); ++i)
            record << "arg " << words[i] << "\n";
        record.close();
        std::rename((recordPath + ".part").c_str(), recordPath.c_str());
    }
    if (!readyPath.empty()) {
        std::ofstream ready(readyPath);
        ready << "up\n";
    }

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
