#include "OndrixSystem/Shell/ProtectedPaths.h"

#include <fnmatch.h>
#include <set>
#include <string>
#include <vector>

namespace ondrix::ProtectedPaths {

namespace {

namespace fs = std::filesystem;

// The word's value as a pattern: "~", $HOME and $XDG_DATA_HOME (at its start) replaced by
// their folders, every other parameter by "*" (it may stand for any name). Nothing when a
// parameter at the start stands for an unknown folder.
std::optional<std::string> pattern(const ZshWords::Word &word,
                                   const BashSafety::DataFolder &dataFolder)
{
    std::string value = word.value;
    auto replacePrefix = [&](std::string_view prefix, const fs::path &with) {
        if (!value.starts_with(prefix))
            return true;
        const auto rest = std::string_view(value).substr(prefix.size());
        if (!rest.empty() && rest.front() != '/')
            return true; // $HOMEX is another parameter
        if (with.empty())
            return false;
        value = with.string() + std::string(rest);
        return true;
    };
    if (value == "~" || value.starts_with("~/")) {
        if (dataFolder.home.empty())
            return std::nullopt;
        value = dataFolder.home.string() + value.substr(1);
    }
    for (const auto &[prefix, folder] :
         {std::pair<std::string_view, const fs::path &>{"${HOME}", dataFolder.home},
          {"$HOME", dataFolder.home},
          {"${XDG_DATA_HOME}", dataFolder.dataHome},
          {"$XDG_DATA_HOME", dataFolder.dataHome}}) {
        if (!replacePrefix(prefix, folder))
            return std::nullopt;
    }
    // Any other parameter: a run of "*" in its place.
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '$' || i + 1 >= value.size()) {
            out.push_back(value[i]);
            continue;
        }
        size_t j = i + 1;
        if (value[j] == '{') {
            const auto close = value.find('}', j);
            j = close == std::string::npos ? value.size() : close + 1;
        } else {
            while (j < value.size() && ZshWords::isNameCharacter(value[j]))
                ++j;
        }
        out.push_back('*');
        i = j - 1;
    }
    return out;
}

std::vector<std::string> components(const fs::path &path)
{
    std::vector<std::string> parts;
    for (const auto &part : path.lexically_normal()) {
        const auto text = part.string();
        if (!text.empty() && text != "/" && text != ".")
            parts.push_back(text);
    }
    return parts;
}

bool hasGlob(std::string_view text)
{
    return text.find_first_of("*?[") != std::string_view::npos;
}

bool matches(const std::string &pattern, const std::string &name)
{
    if (pattern.find("**") != std::string::npos)
        return true;
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// Whether the pattern's components from `i` may name the path's components from `j` or
// something below them. A ".." after a glob, or "**", may lead anywhere.
bool mayReach(const std::vector<std::string> &pattern, size_t i,
              const std::vector<std::string> &path, size_t j)
{
    if (j == path.size())
        return true;
    if (i == pattern.size())
        return false;
    if (pattern[i].find("**") != std::string::npos || pattern[i] == "..")
        return true;
    return matches(pattern[i], path[j]) && mayReach(pattern, i + 1, path, j + 1);
}

// The pattern as an absolute path, or nothing when it is relative and the folder is unknown.
std::optional<fs::path> absolute(const std::string &text, const std::optional<fs::path> &folder)
{
    const fs::path path(text);
    if (path.is_absolute())
        return path;
    if (!folder)
        return std::nullopt;
    return *folder / path;
}

} // namespace

bool mayNameDataFolder(const ZshWords::Word &word, const BashSafety::DataFolder &dataFolder,
                       const std::optional<fs::path> &folder)
{
    const auto dataPath = components(dataFolder.path);
    if (dataPath.size() < 2)
        return false;
    const auto text = pattern(word, dataFolder);
    if (!text)
        return false;
    // A literal path that names the folder is found by its spellings; a path written from a
    // known folder, and a glob, are compared here.
    if (const auto path = absolute(*text, folder))
        return (hasGlob(*text) || !fs::path(*text).is_absolute()) &&
               mayReach(components(*path), 0, dataPath, 0);
    if (!hasGlob(*text))
        return false;
    // From an unknown folder: the glob against the data folder's last names, where the part
    // that stands for the folder's own name holds more than wildcards ("Ondri?", not "*").
    const auto parts = components(*text);
    for (size_t start = 0; start < dataPath.size(); ++start) {
        const size_t own = dataPath.size() - 1 - start; // the pattern's part for the last name
        if (own < parts.size() && parts[own].find_first_not_of("*?[]") != std::string::npos &&
            mayReach(parts, 0, dataPath, start))
            return true;
    }
    return false;
}

bool mayNameProcessSecrets(const ZshWords::Word &word, std::string_view program,
                           const std::optional<fs::path> &folder,
                           const BashSafety::DataFolder &dataFolder)
{
    static const std::vector<std::string> kSecrets = {"environ", "cmdline", "mem",       "root",
                                                      "cwd",     "fd",      "map_files", "task"};
    // Programs that show names and sizes, never what a folder's files hold.
    static const std::set<std::string_view> kNamesOnly = {
        "ls",   "stat",   "file", "readlink", "realpath", "basename", "dirname",
        "echo", "printf", "test", "[",        "du",       "df",       "tree",
        "find", "fd",     "cd",   "which",    "type"};
    const auto text = pattern(word, dataFolder);
    if (!text)
        return false;
    auto names = [&](const std::string &candidate) {
        const auto path = absolute(candidate, folder);
        // From an unknown folder a relative path may start in /proc.
        const auto parts = components(path ? *path : fs::path("/proc") / candidate);
        if (parts.size() < 2 || !matches(parts[0], "proc"))
            return path && parts.size() == 1 && parts[0] == "proc" && !kNamesOnly.contains(program);
        const bool processFolder = hasGlob(parts[1]) || parts[1] == "self" ||
                                   parts[1] == "thread-self" ||
                                   parts[1].find_first_not_of("0123456789") == std::string::npos;
        if (!processFolder)
            return false;
        for (size_t k = 2; k < parts.size(); ++k) {
            for (const auto &secret : kSecrets) {
                if (matches(parts[k], secret))
                    return true;
            }
        }
        // One process's folder, read whole.
        return path && parts.size() == 2 && !kNamesOnly.contains(program);
    };
    if (names(*text))
        return true;
    // A path attached to an option ("--file=/proc/1/environ", "-f/proc/1/environ").
    for (size_t at = text->find("/proc", 1); at != std::string::npos;
         at = text->find("/proc", at + 1)) {
        if (names(text->substr(at)))
            return true;
    }
    return false;
}

} // namespace ondrix::ProtectedPaths
