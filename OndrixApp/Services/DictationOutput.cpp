#include "OndrixApp/Services/DictationOutput.h"

#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Storage/AtomicFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace ondrix {

bool writeDictationOutput(const std::string &path, std::string_view text)
{
    if (path == kStandardOutputPath) {
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return std::fflush(stdout) == 0 && written;
    }
    // A pipe or a terminal someone reads from is written into as it is; nothing can be renamed
    // over it. Looked at without following a link: a link is replaced below, never followed.
    // Without a reader a pipe is not waited for: the test ends either way.
    struct stat info = {};
    if (::lstat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        const FileDescriptor fd(
            ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        return fd.isValid() && writeAll(fd.get(), text) == 0;
    }
    // Only into a folder that is there: the output goes where asked, never into folders made
    // for it.
    return writeFileIntoExistingFolder(path, text, NewFileAccess::ownerOnly);
}

} // namespace ondrix
