/*
 * Finds the installed applications by walking the XDG applications folders and reading the main
 * group of .desktop files into DesktopEntry values. load() takes the folders from the environment,
 * and the constructor walks them in that order, so an id met first hides the same id later on. The
 * lookups search the finished list linearly and return copies. Exec= is decoded in two layers:
 * unescaped() resolves string escapes while loading, and commandLine() splits the result with
 * shell quoting on each call.
 */
#include "Platform/DesktopEntries.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UserFolders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

namespace ondrix {

namespace {

constexpr std::string_view kSuffix = ".desktop";

// A value of the string kind with its escapes (\s \n \t \r \\) resolved.
std::string unescaped(std::string_view value)
{
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
        case 's':
            text.push_back(' ');
            break;
        case 'n':
            text.push_back('\n');
            break;
        case 't':
            text.push_back('\t');
            break;
        case 'r':
            text.push_back('\r');
            break;
        case '\\':
            text.push_back('\\');
            break;
        // An unknown escape keeps both characters, so quoting meant for the command line survives
        // this layer: \$ reaches commandLine() unchanged, and \\$ arrives there as \$ too.
        default:
            text.push_back('\\');
            text.push_back(value[i]);
        }
    }
    return text;
}

// The keys of the [Desktop Entry] group; other groups, comments and localized keys are left out.
// Read as GLib, which launches the entries, reads them: a group named twice is one group, and a
// key given twice has its last value. What is checked is then what is run.
std::map<std::string, std::string> mainGroup(const std::filesystem::path &path)
{
    // Stays empty when the file cannot be opened; the constructor then finds no Type and leaves
    // the entry out.
    std::map<std::string, std::string> keys;
    std::ifstream file(path);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string trimmed = trimmingSpacesAndTabs(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[') {
            inMainGroup = trimmed == "[Desktop Entry]";
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (!inMainGroup || equals == std::string::npos)
            continue;
        const std::string key = trimmingSpacesAndTabs(trimmed.substr(0, equals));
        // Assignment, not insertion, makes the last value win. A localized key such as Name[fr] is
        // stored under that full name, so it cannot replace Name.
        keys[key] = unescaped(trimmingSpacesAndTabs(trimmed.substr(equals + 1)));
    }
    return keys;
}

std::vector<std::filesystem::path> folderList(const char *variable, std::string_view fallback)
{
    const char *value = std::getenv(variable);
    // Unset and empty both select the fallback; a list holding only relative folders does not, and
    // gives no folders.
    const std::string_view list = value && *value ? std::string_view(value) : fallback;
    std::vector<std::filesystem::path> folders;
    size_t start = 0;
    // The last folder has no colon after it, so the end of the list stands in for one and start
    // then passes size(). For /a:/b, of size 5, start goes 0, 3, 6.
    while (start <= list.size()) {
        const size_t colon = std::min(list.find(':', start), list.size());
        const std::string_view folder = list.substr(start, colon - start);
        // Relative entries are invalid in these lists and are skipped.
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
        start = colon + 1;
    }
    return folders;
}

} // namespace

// Compares the whole word, so a code inside a longer word, as in --file=%f, does not count.
bool isTargetFieldCode(std::string_view word)
{
    return word == "%f" || word == "%F" || word == "%u" || word == "%U";
}

std::string DesktopEntry::shortID() const
{
    if (id.size() >= kSuffix.size() && id.ends_with(kSuffix))
        return id.substr(0, id.size() - kSuffix.size());
    return id;
}

std::vector<std::string> DesktopEntry::commandLine() const
{
    // GLib, which starts the entries, splits Exec= with its shell word rules; these are they, so
    // the first word is the program it will run.
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that a quoted empty argument still becomes a word.
    bool inWord = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // Inside a word, as in a#b, the sign is an ordinary character. The index stops just before
        // the newline, so the loop's ++i lands on it and it is handled as a blank.
        if (c == '#' && !inWord) {
            // A comment runs to the end of its line.
            i = std::min(exec.find('\n', i), exec.size()) - 1;
            continue;
        }
        // inWord is left alone here, so a continuation neither starts nor ends a word: py,
        // backslash, newline, thon3 gives python3.
        if (c == '\\' && i + 1 < exec.size() && exec[i + 1] == '\n') {
            ++i; // a line continuation
            continue;
        }
        inWord = true;
        // Nothing is an escape inside single quotes. The text joins the current word, and without
        // a closing quote it takes all the rest.
        if (c == '\'') {
            const size_t end = exec.find('\'', i + 1);
            word += exec.substr(i + 1, end == std::string::npos ? end : end - i - 1);
            i = end == std::string::npos ? exec.size() : end;
        } else if (c == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\n') {
                    ++i;
                    continue;
                }
                // Between double quotes a backslash is dropped only before these four characters;
                // \x keeps both.
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"\\$`").find(exec[i + 1]) != std::string_view::npos)
                    ++i;
                word.push_back(exec[i]);
            }
        } else if (c == '\\' && i + 1 < exec.size()) {
            word.push_back(exec[++i]);
        } else {
            word.push_back(c);
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

DesktopEntries::DesktopEntries(const std::vector<std::filesystem::path> &applicationFolders)
{
    std::set<std::string> seen; // ids met so far, hidden ones included
    for (const auto &folder : applicationFolders) {
        std::vector<DesktopEntry> found;
        std::error_code error;
        auto it = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::follow_directory_symlink, error);
        // A folder that is missing or cannot be opened sets error and adds nothing; the error-code
        // overloads keep it from ending the load with an exception.
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            const auto &path = it->path();
            if (path.extension() != kSuffix || !it->is_regular_file(error))
                continue;
            std::string id = path.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (seen.contains(id))
                continue;
            // The id is claimed before the file is read, so an entry skipped below, as hidden or
            // of another type, still hides its namesakes in later folders.
            seen.insert(id);
            const auto keys = mainGroup(path);
            const auto value = [&](const std::string &key) {
                const auto found = keys.find(key);
                return found == keys.end() ? std::string() : found->second;
            };
            if (value("Type") != "Application" || value("Hidden") == "true")
                continue;
            const std::string terminal = value("Terminal");
            found.push_back({id, path, value("Name"), value("StartupWMClass"), value("Exec"),
                             terminal == "true" || terminal == "1"});
        }
        // Directory iteration has no defined order. Sorting folder by folder, rather than the
        // whole list at the end, gives a stable order while keeping earlier folders first.
        std::sort(found.begin(), found.end(),
                  [](const DesktopEntry &a, const DesktopEntry &b) { return a.id < b.id; });
        m_entries.insert(m_entries.end(), found.begin(), found.end());
    }
}

std::vector<std::filesystem::path> DesktopEntries::applicationFolders()
{
    std::vector<std::filesystem::path> bases{baseFolder("XDG_DATA_HOME", ".local/share")};
    for (auto &folder : folderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        bases.push_back(std::move(folder));
    std::vector<std::filesystem::path> folders;
    for (const auto &base : bases)
        folders.push_back(base / "applications");
    return folders;
}

DesktopEntries DesktopEntries::load()
{
    return DesktopEntries(applicationFolders());
}

std::optional<DesktopEntry> DesktopEntries::withID(std::string_view id) const
{
    for (const auto &entry : m_entries) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::named(std::string_view name) const
{
    // An entry without Name= has an empty name, which an empty search would match.
    if (name.empty())
        return std::nullopt;
    // Two full passes: an id match in the last folder wins over a Name= match in the first.
    for (const auto &entry : m_entries) {
        if (equalsIgnoringCase(entry.shortID(), name))
            return entry;
    }
    for (const auto &entry : m_entries) {
        if (equalsIgnoringCase(entry.name, name))
            return entry;
    }
    return std::nullopt;
}

std::optional<DesktopEntry> DesktopEntries::forWindowClass(std::string_view windowClass) const
{
    if (windowClass.empty())
        return std::nullopt;
    for (const auto &entry : m_entries) {
        if (equalsIgnoringCase(entry.startupWMClass, windowClass))
            return entry;
    }
    for (const auto &entry : m_entries) {
        if (equalsIgnoringCase(entry.shortID(), windowClass))
            return entry;
    }
    return std::nullopt;
}

} // namespace ondrix
