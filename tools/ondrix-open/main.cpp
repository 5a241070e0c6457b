// ondrix-open: opens apps, files and links for the open-app tool. See OpenCommand.h.

#include "OndrixSystem/Apps/OpenCommand.h"

#include <iostream>

int main(int argc, char **argv)
{
    using namespace ondrix;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto running = RunningApplications::forDesktop();
    const auto plan = OpenCommand::plan(arguments, DesktopEntries::load(), *running);
    return OpenCommand::perform(plan, *running, std::cerr);
}
