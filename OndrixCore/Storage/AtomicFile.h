#pragma once
// File operations of the data folder: atomic replacement of a file, reading a file that may be
// missing, removing one, keeping an unreadable file aside (or a copy of it beside it) and
// sweeping away the temporaries of saves that never finished. Each call is independent and may
// run on any thread; all of them block on disk I/O, so keep them off the GUI thread where files
// can be large.

#include "OndrixCore/Foundation/Date.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ondrix {

// Replaces the file at `path` with `bytes` so that a reader sees either the old or the new
// content, never a mixture: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target (a link at `path` is replaced, never written
// through). The temporary file has exactly `mode` from its creation, before any byte is written,
// so private content is never readable by others; the umask and the old file's mode play no
// part. Missing folders above `path` are created with mode 0700 (they hold the user's private
// data). Throws ondrix::Error naming the path and the system's reason; the old file then stays
// as it was and no temporary file is left behind.
void writeFileAtomically(const std::filesystem::path &path, std::string_view bytes, mode_t mode);

// Who may read a file that writeFileAtomically() makes where none was.
enum class NewFileAccess {
    // The program's own reports, pictures and logs: 0600, less where the umask takes more away.
    ownerOnly,
    // A file at a place the person chose for their own work: 0666 less the umask, as any
    // program of theirs would make it.
    umask,
};

// The same replacement, for files whose mode is the person's to decide: a regular file already
// at `path` keeps its permission bits (they may have opened or closed it on purpose); where
// there is none, or only a link, the new file gets the mode that `access` names.
void writeFileAtomically(const std::filesystem::path &path, std::string_view bytes,
                         NewFileAccess access);

// The same replacement (with `access` for a new file) only where the folder of `path` (the
// current one for a bare name) already is one: a report goes where it was asked to, never into
// folders made for it. False, and nothing written, when that folder is missing or not a folder,
// when `path` names no file ("", "a/"), or when the write fails. Never throws.
bool writeFileIntoExistingFolder(const std::filesystem::path &path, std::string_view bytes,
                                 NewFileAccess access);

// Removes what interrupted writeFileAtomically() calls left in `folder`: a process killed between
// creating its temporary file and renaming it leaves ".<name>.tmp-<20 hexadecimal digits>"
// behind, possibly holding a copy of private content such as a key. Only regular files directly
// in `folder` with exactly that name form are removed; symbolic links, other files and subfolders
// are left alone. Meant for a folder only this process writes, at its start, before any save can
// be under way. A missing folder is fine; failures are ignored (the next start tries again).
void removeLeftoverTemporaries(const std::filesystem::path &folder);

// Moves the item at `path`, which its owner could not read, out of the way as
// "<path>.unreadable-<now, ISO-8601>" ("-1", "-2", ... appended while that name is taken), so a
// fresh file can be written without destroying what the user had. Returns the new path, or
// nullopt when the item could not be moved (it then stays where it was).
std::optional<std::filesystem::path> keepUnreadableFileAside(const std::filesystem::path &path,
                                                             Date now);

// Keeps a copy of the file at `path`, which its owner could read only in part, beside it under
// the name keepUnreadableFileAside() would give, without moving the file itself: a write that
// replaces the file afterwards and fails (a full disk) then leaves it where it was, so what could
// be read is read again at the next start. The copy is a second name of the same file where the
// file system allows one (it takes no room and cannot be half made), else a copy written whole.
// Returns the copy's path. Throws ondrix::Error naming the reason when no copy could be made;
// nothing is left behind then.
std::filesystem::path keepUnreadableFileBeside(const std::filesystem::path &path, Date now);

// Closes the data folder `folder` to everyone but its owner (mode 0700) when it is this user's
// own folder and others may look in: a folder made before files were private, or by hand, keeps
// its mode otherwise, and every file in it would be as open as the folder. A symbolic link is
// followed (the folder may live elsewhere), but a folder of another user is left alone, and so
// are the folders above. A missing folder is fine (writes create it private); failures are
// ignored.
void makeOwnFolderPrivate(const std::filesystem::path &folder);

// Creates `folder` and each missing folder above it with mode 0700; existing folders are left
// as they are. Throws ondrix::Error when a folder cannot be created (a file in the way).
void createPrivateFolders(const std::filesystem::path &folder);

// The whole content of the file at `path`; nullopt when nothing exists there. Throws
// ondrix::Error when something exists but cannot be read (a folder, no permission).
std::optional<std::string> readFileIfExists(const std::filesystem::path &path);

// Whether a file system item exists at `path` (symbolic links followed).
bool itemExists(const std::filesystem::path &path);

// Removes the item at `path` if there is one; a missing item is fine. Throws ondrix::Error when
// the removal fails (a folder that is not empty, no permission).
void removeItemIfExists(const std::filesystem::path &path);

} // namespace ondrix
