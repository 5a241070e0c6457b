// ondrix-open: opens apps, files and links for the open-app tool. See OpenCommand.h.

#include "OndrixSystem/Apps/OpenCommand.h"
#include "Platform/X11/X11RunningApplications.h"

#include <csignal>
#include <iostream>
#include <memory>

int main(int argc, char **argv)
{
    using namespace ondrix;
    // A write into a pipe whose reader has gone (a child's input, the caller's end of our
    // errors) fails with EPIPE instead of ending the program. The libraries leave signal
    // dispositions to the program's main.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // This program is part of the Linux build, whose desktop is X11.
    const auto running = std::make_shared<X11RunningApplications>();
    const auto plan = OpenCommand::plan(arguments, DesktopEntries::load(), *running);
    return OpenCommand::perform(plan, *running, std::cerr);
}
