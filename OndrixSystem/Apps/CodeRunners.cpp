#include "OndrixSystem/Apps/CodeRunners.h"

#include "OndrixSystem/Process/ProgramRunners.h"
#include "Platform/DesktopEntries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace ondrix::CodeRunners {

namespace {

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether env's option `word` takes the next word as its value.
bool takesValue(const std::string &word)
{
    return word == "-u" || word == "--unset" || word == "-C" || word == "--chdir";
}

// Whether `word` is an option of env that changes only the environment or the folder.
bool isPlainOption(const std::string &word)
{
    return word == "-" || word == "-i" || word == "--ignore-environment" || takesValue(word) ||
           (word.size() > 2 && (word.starts_with("-u") || word.starts_with("-C"))) ||
           word.starts_with("--unset=") || word.starts_with("--chdir=");
}

// The index of the program word; nullopt when the command line is empty or env builds the
// command itself or has none (env then counts as the program).
std::optional<size_t> programIndex(const std::vector<std::string> &commandLine)
{
    size_t program = 0;
    while (program < commandLine.size() && baseName(commandLine[program]) == "env") {
        // Skip the words env reads itself: options first, then assignments, then its command.
        size_t next = program + 1;
        bool options = true;
        while (next < commandLine.size()) {
            const std::string &word = commandLine[next];
            if (options && word == "--") {
                options = false;
                ++next;
            } else if (options && word.starts_with("-")) {
                // -S and the like make env build the command itself: stay with env.
                if (!isPlainOption(word))
                    return std::nullopt;
                next += takesValue(word) ? 2 : 1;
            } else if (word.find('=') != std::string::npos) {
                options = false;
                ++next;
            } else {
                break;
            }
        }
        if (next >= commandLine.size())
            return std::nullopt;
        program = next;
    }
    if (program >= commandLine.size())
        return std::nullopt;
    return program;
}

// Whether a launcher could start the file at `path`.
bool isStartable(const std::filesystem::path &path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Where a launcher finds `word`: the path itself when it holds a slash, else the first file of
// that name it could start in the folders of $PATH (unset: "/bin:/usr/bin:.", as GLib reads
// it; an empty folder is the current one). nullopt when there is none.
std::optional<std::filesystem::path> findProgram(const std::string &word)
{
    if (word.find('/') != std::string::npos)
        return isStartable(word) ? std::optional<std::filesystem::path>(word) : std::nullopt;
    if (word.empty())
        return std::nullopt;
    const char *variable = std::getenv("PATH");
    const std::string folders = variable ? variable : "/bin:/usr/bin:.";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / word;
        if (isStartable(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Whether the file begins as a compiled program (ELF) does. Scripts (a "#!" line names the
// program that runs them) and anything else run through a program Ondrix has not checked.
bool isCompiledProgram(const std::filesystem::path &file)
{
    constexpr std::array kMagic = {'\x7f', 'E', 'L', 'F'};
    std::ifstream stream(file, std::ios::binary);
    std::array<char, kMagic.size()> start{};
    return stream.read(start.data(), start.size()) && start == kMagic;
}

// Whether `word` is written as an option that takes no value: one or two hyphens and a name of
// letters, digits, hyphens and underscores ("-b", "--new-window"), or "--" alone. A value glued
// on ("--config=x", "-S%f") or any other character makes it something else.
bool isOptionWithoutValue(std::string_view word)
{
    if (word == "--")
        return true;
    const size_t dashes = word.starts_with("--") ? 2 : word.starts_with("-") ? 1 : 0;
    if (dashes == 0 || word.size() == dashes)
        return false;
    // ASCII only, whatever the locale.
    return std::all_of(word.begin() + dashes, word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

} // namespace

std::optional<std::string> otherWord(const std::vector<std::string> &commandLine)
{
    bool targetSeen = false;
    for (size_t i = 1; i < commandLine.size(); ++i) {
        const std::string &word = commandLine[i];
        if (isOptionWithoutValue(word))
            continue;
        if (isTargetFieldCode(word) && !targetSeen) {
            targetSeen = true;
            continue;
        }
        return word;
    }
    return std::nullopt;
}

std::string programName(const std::vector<std::string> &commandLine)
{
    if (commandLine.empty())
        return {};
    const auto index = programIndex(commandLine);
    return index ? baseName(commandLine[*index]) : std::string("env");
}

bool isCodeRunner(std::string_view programName)
{
    return ProgramRunners::runsAnotherProgram(programName);
}

ProgramCheck checkProgram(const std::vector<std::string> &commandLine)
{
    if (commandLine.empty())
        return {Verdict::unchecked, ""};
    const auto index = programIndex(commandLine);
    if (!index)
        return {Verdict::runsCode, commandLine.front()};
    const std::string &word = commandLine[*index];
    if (isCodeRunner(baseName(word)))
        return {Verdict::runsCode, word};

    const auto found = findProgram(word);
    if (!found)
        return {Verdict::unchecked, word};
    std::error_code error;
    const auto file = std::filesystem::canonical(*found, error);
    if (error)
        return {Verdict::unchecked, word};
    // A link's own name (x-terminal-emulator, awk) and the file it leads to (xterm, mawk).
    if (isCodeRunner(file.filename().string()) || !isCompiledProgram(file))
        return {Verdict::runsCode, word};
    return {Verdict::showsTarget, word};
}

} // namespace ondrix::CodeRunners
