#pragma once
// The user's own folders as the freedesktop base-directory rules name them. Reads the process
// environment and the password database; safe on any thread.

#include <filesystem>

namespace ondrix {

// $HOME when set and not empty; without it (a bare service environment) the home folder of the
// account; "/" when neither is known.
std::filesystem::path homeFolder();

// The folder in the environment variable `variable` (XDG_CONFIG_HOME, XDG_DATA_HOME ...) when it
// holds an absolute path, which the rules ask for (a relative one is ignored); otherwise
// `underHome` inside the home folder.
std::filesystem::path baseFolder(const char *variable, const std::filesystem::path &underHome);

} // namespace ondrix
