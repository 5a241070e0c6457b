#pragma once
// The places a command that runs without the user's approval may not see: the application's
// data folder (the stored keys), the desktop keyrings, the user's runtime folder (the session
// bus, the keyring and the other sockets there), the X11 socket folder, and /run with /var/run
// (the system bus, which can power the machine off, and the other daemons' sockets). One list,
// read by the sandbox of such commands. Reads the environment only; thread-safe.

#include "OndrixSystem/Shell/BashSafety.h"

#include <filesystem>
#include <vector>

namespace ondrix {

// The sensitive places of `dataFolder`'s user, absolute, as named (not resolved), each once.
std::vector<std::filesystem::path> sensitivePaths(const BashSafety::DataFolder &dataFolder);

} // namespace ondrix
