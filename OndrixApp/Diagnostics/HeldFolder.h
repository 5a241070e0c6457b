#pragma once
// The folders a diagnostic run works in are held with a lock (flock) for as long as the run
// lasts, wherever they lie, so that a later start tells the folder of a run still going from one
// a killed run left behind. Functions of the file system; thread-safe.

#include "OndrixCore/Foundation/FileDescriptor.h"

#include <filesystem>

namespace ondrix {

// Opens `folder` (never through a link) and waits for its lock. Returns the descriptor that holds
// it, or an invalid one when the folder cannot be opened, or is no longer the folder of that
// name once the lock is had (a start removed it as a leftover in the moment before). Blocks.
FileDescriptor holdFolder(const std::filesystem::path &folder);

// The folder at `folder`, locked, when it is this user's (never a link) and no run holds it;
// else an invalid descriptor. Never waits.
FileDescriptor takeUnheldFolder(const std::filesystem::path &folder);

} // namespace ondrix
