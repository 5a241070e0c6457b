#pragma once
// The errors of the file access policy and the text editor tool. Immutable values; safe to share
// between threads.

#include "OndrixCore/Foundation/Error.h"

#include <filesystem>
#include <string>

namespace ondrix {

// A refusal or failure worded by the editor itself; the description is the message text.
class EditorError final : public Error
{
public:
    explicit EditorError(std::string message) : Error(std::move(message)) {}

    const std::string &message() const noexcept { return description(); }
};

// A failed file system call, described the platform's way: the path, ": " and the system's text
// for the error number (for example "/p/x.txt: Permission denied").
class FileSystemError final : public Error
{
public:
    FileSystemError(const std::filesystem::path &path, int errorNumber);

    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

} // namespace ondrix
