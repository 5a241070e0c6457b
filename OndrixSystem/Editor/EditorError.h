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

// A failed file system call, described like the data folder's own file errors: "Could not ",
// the verb, the quoted path, ": " and the system's text for the error number (for example
// "Could not write '/p/x.txt': Permission denied").
class FileSystemError final : public Error
{
public:
    FileSystemError(const std::string &verb, const std::filesystem::path &path, int errorNumber);

    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};

} // namespace ondrix
