#include "OndrixSystem/Editor/EditorError.h"

#include <cstring>

namespace ondrix {

namespace {

std::string systemText(int errorNumber)
{
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    char buffer[256] = {};
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace

FileSystemError::FileSystemError(const std::string &verb, const std::filesystem::path &path,
                                 int errorNumber)
    : Error("Could not " + verb + " '" + path.string() + "': " + systemText(errorNumber)),
      m_errorNumber(errorNumber)
{}

} // namespace ondrix
