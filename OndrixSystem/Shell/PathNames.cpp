#include "OndrixSystem/Shell/PathNames.h"

#include "OndrixSystem/Editor/FileAccessPolicy.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <dirent.h>
#include <fnmatch.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ondrix::PathNames {

namespace {

namespace fs = std::filesystem;
using ShellSyntax::WordPart;
using Kind = WordPart::Kind;

// Links followed one after another before a path counts as going anywhere (the kernel's own
// limit).
constexpr int kMaxLinks = 40;
// Paths one word may lead to through links a pattern matches, and entries looked at for them.
constexpr size_t kMaxCandidates = 32;
constexpr size_t kMaxEntries = 256;

// A zsh pattern as fnmatch reads one, matching at least what zsh would: a trailing qualifier
// group left out ("*(.)" is "*"), other groups and numeric ranges ("(a|b)", "<1-9>") as "*".
std::string fnmatchForm(std::string_view pattern)
{
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            out.push_back(c);
            out.push_back(pattern[++i]);
            continue;
        }
        if (c == '(' || c == '<') {
            const char close = c == '(' ? ')' : '>';
            const auto end = pattern.find(close, i);
            const bool qualifier = c == '(' && end != std::string_view::npos &&
                                   end + 1 == pattern.size() && !out.empty();
            if (!qualifier)
                out.push_back('*');
            i = end == std::string_view::npos ? pattern.size() : end;
            continue;
        }
        if (c == '|' || c == ')' || c == '>')
            continue;
        out.push_back(c);
    }
    return out;
}

// Escapes the characters a component reads as a pattern (fnmatch's, and zsh's groups).
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\' || c == '(' || c == ')' ||
            c == '<' || c == '>' || c == '|')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A component without its escapes: the name it stands for when it is no pattern.
std::string unescaped(std::string_view component)
{
    std::string out;
    for (size_t i = 0; i < component.size(); ++i) {
        if (component[i] == '\\' && i + 1 < component.size())
            ++i;
        out.push_back(component[i]);
    }
    return out;
}

// The home folder of `user`, from the account database; /home/USER when there is none.
std::string homeOfUser(const std::string &user)
{
    const std::string home = FileAccessPolicy::expandingTilde("~" + user);
    if (home.starts_with('/'))
        return home;
    return "/home/" + user;
}

Components split(std::string_view text)
{
    Components parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        // A "/" escaped in a pattern is still a separator for the file system.
        while (end < text.size() && text[end] != '/')
            end += text[end] == '\\' && end + 1 < text.size() && text[end + 1] != '/' ? 2 : 1;
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool matches(const std::string &pattern, const std::string &name)
{
    if (!isPattern(pattern))
        return unescaped(pattern) == name;
    const auto plain = fnmatchForm(pattern);
    return fnmatch(plain.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// Whether two components may name the same entry: either may be a pattern.
bool componentsMatch(const std::string &a, const std::string &b)
{
    const bool patternA = isPattern(a);
    const bool patternB = isPattern(b);
    if (patternA && patternB)
        return true;
    if (patternA)
        return matches(a, unescaped(b));
    if (patternB)
        return matches(b, unescaped(a));
    return unescaped(a) == unescaped(b);
}

// A path being walked: its components and its text, kept together so that each step costs only
// its own component.
class Trail
{
public:
    Trail() = default;
    explicit Trail(Components parts)
    {
        for (auto &part : parts)
            push(std::move(part));
    }
    bool empty() const { return m_parts.empty(); }
    size_t size() const { return m_parts.size(); }
    const std::string &back() const { return m_parts.back(); }
    const std::string &front() const { return m_parts.front(); }
    const std::string &operator[](size_t i) const { return m_parts[i]; }
    // The path's text ("/" for none).
    std::string text() const { return m_text.empty() ? "/" : m_text; }
    // The text of the folder holding the last component.
    std::string folderText() const
    {
        const size_t end = m_ends.size() >= 2 ? m_ends[m_ends.size() - 2] : 0;
        return end == 0 ? "/" : m_text.substr(0, end);
    }
    void push(std::string part)
    {
        m_text += "/" + unescaped(part);
        m_ends.push_back(m_text.size());
        m_parts.push_back(std::move(part));
    }
    void pop()
    {
        m_parts.pop_back();
        m_ends.pop_back();
        m_text.resize(m_ends.empty() ? 0 : m_ends.back());
    }
    void clear()
    {
        m_parts.clear();
        m_ends.clear();
        m_text.clear();
    }
    Components take() { return std::move(m_parts); }

private:
    Components m_parts;
    std::string m_text;
    std::vector<size_t> m_ends;
};

// Walks a path's components as the kernel does, following the links it finds on disk (and the
// links a pattern matches in a folder it can read).
class Walk
{
public:
    Walk(Named &named, JudgingBudget &budget, bool resolve, bool followLast)
        : m_named(named), m_budget(budget), m_resolve(resolve), m_followLast(followLast)
    {}

    void run(Trail out, std::deque<std::string> rest, int links)
    {
        bool resolving = m_resolve;
        while (!rest.empty()) {
            if (m_named.anything)
                return;
            std::string part = std::move(rest.front());
            rest.pop_front();
            if (part.empty() || part == ".")
                continue;
            if (part == "..") {
                if (out.empty()) {
                    if (m_named.relative)
                        out.push(".."); // climbs above a folder not known
                    continue;
                }
                if (isPattern(out.back()) || out.back() == "..") {
                    if (!m_named.relative || isPattern(out.back())) {
                        m_named.anything = true;
                        return;
                    }
                    out.push("..");
                    continue;
                }
                out.pop();
                continue;
            }
            out.push(part);
            if (isPattern(part)) {
                if (!rest.empty())
                    m_named.patternFolder = true;
                if (resolving)
                    followMatches(out, rest, links);
                resolving = false; // the names it stands for are not known
                continue;
            }
            if (!resolving || m_named.relative)
                continue;
            standardStreams(out, rest);
            if (!out.empty() && out.front() == "proc") {
                // Another process's root or working folder leads anywhere; nothing under
                // /proc is looked up (it would show this process, not the shell's).
                for (size_t k = 2; k < out.size(); ++k) {
                    if (out[k] == "cwd" || out[k] == "root" || out[k] == "map_files") {
                        for (auto &part : rest)
                            out.push(std::move(part));
                        add(out.take());
                        m_named.anything = true;
                        return;
                    }
                }
                continue;
            }
            if (!m_followLast && rest.empty())
                continue; // the entry itself, not where a link there leads
            const std::string path = out.text();
            std::optional<std::string> link;
            if (const auto known = m_budget.links.find(path); known != m_budget.links.end()) {
                link = known->second;
            } else {
                if (!m_budget.take()) {
                    m_named.unresolved = true;
                    resolving = false;
                    continue;
                }
                struct stat info;
                if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
                    std::string target(4096, '\0');
                    const auto length = ::readlink(path.c_str(), target.data(), target.size());
                    if (length > 0) {
                        target.resize(static_cast<size_t>(length));
                        link = target;
                    } else {
                        m_named.unresolved = true;
                    }
                }
                m_budget.links.emplace(path, link);
            }
            if (!link)
                continue;
            if (++links > kMaxLinks) {
                m_named.anything = true;
                return;
            }
            const std::string &target = *link;
            out.pop();
            if (target.starts_with('/'))
                out.clear();
            auto targetParts = split(escaped(target));
            for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it)
                rest.push_front(*it);
        }
        add(out.take());
    }

private:
    Named &m_named;
    JudgingBudget &m_budget;
    bool m_resolve;
    bool m_followLast;

    void add(Components parts)
    {
        if (std::find(m_named.candidates.begin(), m_named.candidates.end(), parts) !=
            m_named.candidates.end())
            return;
        if (m_named.candidates.size() >= kMaxCandidates) {
            m_named.anything = true;
            return;
        }
        m_named.candidates.push_back(std::move(parts));
    }

    // /dev/fd and the standard streams are the process's descriptors under /proc.
    static void standardStreams(Trail &out, std::deque<std::string> &rest)
    {
        if (out.size() != 2 || out[0] != "dev")
            return;
        static const std::pair<const char *, const char *> streams[] = {
            {"fd", nullptr}, {"stdin", "0"}, {"stdout", "1"}, {"stderr", "2"}};
        for (const auto &[name, descriptor] : streams) {
            if (out[1] != name)
                continue;
            out = Trail({"proc", "self", "fd"});
            if (descriptor)
                rest.push_front(descriptor);
            return;
        }
    }

    // The links among the entries the pattern at the end of `out` matches: each leads on.
    void followMatches(const Trail &out, const std::deque<std::string> &rest, int links)
    {
        if (!out.empty() && out.front() == "proc")
            return;
        const std::string folder = out.folderText();
        if (!m_budget.take()) {
            m_named.unresolved = true;
            return;
        }
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        size_t seen = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            if (++seen > kMaxEntries || !m_budget.take()) {
                m_named.anything = true;
                break;
            }
            if (!matches(out.back(), name))
                continue;
            struct stat info;
            const std::string path = (folder == "/" ? "" : folder) + "/" + name;
            if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
                continue;
            // The link, resolved as its name written out would be.
            Trail folderTrail = out;
            folderTrail.pop();
            std::deque<std::string> more(rest);
            more.push_front(escaped(name));
            run(std::move(folderTrail), std::move(more), links);
        }
        ::closedir(dir);
    }
};

// The word's value as a path pattern, with the folders of "~", $HOME and $XDG_DATA_HOME put in;
// nothing when its start stands for a folder not known.
std::optional<std::string> patternOf(const ShellSyntax::Word &word, const Folder &folder,
                                     const BashSafety::DataFolder &dataFolder, Named &named)
{
    std::string text;
    for (size_t i = 0; i < word.parts.size(); ++i) {
        const auto &part = word.parts[i];
        switch (part.kind) {
        case Kind::text: {
            // A live "[" closes later in the word; a text part holds nothing else special.
            text += part.text;
            break;
        }
        case Kind::quotedText:
            text += escaped(part.text);
            break;
        case Kind::tilde:
            if (part.text.empty()) {
                if (dataFolder.home.empty())
                    return std::nullopt;
                text += escaped(dataFolder.home.string());
            } else if (part.text == "+" && folder.kind == Folder::Kind::known) {
                text += escaped(folder.path.string());
            } else if (part.text == "+") {
                // The working folder itself: a relative path from it.
                text += ".";
            } else if (part.text.front() == '+' || part.text.front() == '-' ||
                       std::isdigit(static_cast<unsigned char>(part.text.front()))) {
                return std::nullopt; // the directory stack
            } else {
                named.unknownValue = true;
                text += escaped(homeOfUser(part.text));
            }
            break;
        case Kind::parameter:
            if (part.text == "HOME" && !dataFolder.home.empty()) {
                text += escaped(dataFolder.home.string());
            } else if (part.text == "XDG_DATA_HOME" && !dataFolder.dataHome.empty()) {
                text += escaped(dataFolder.dataHome.string());
            } else {
                if (i == 0)
                    return std::nullopt; // may be any path
                named.unknownValue = true;
                text += "*";
            }
            break;
        default:
            if (i == 0)
                return std::nullopt;
            named.unknownValue = true;
            text += "*";
            break;
        }
    }
    return text;
}

Named nameOfPattern(const std::string &pattern, const Folder &folder, JudgingBudget &budget,
                    Named named, bool followLast)
{
    std::deque<std::string> rest;
    Trail start;
    named.writtenRelative = !pattern.starts_with('/');
    if (!named.writtenRelative) {
        // absolute
    } else if (folder.kind == Folder::Kind::known) {
        const auto &parts = folder.parts.empty() ? componentsOf(folder.path) : folder.parts;
        // The folder is walked once: where its links lead is the same for every word.
        const std::string key = folder.path.string();
        auto found = budget.folders.find(key);
        if (found == budget.folders.end()) {
            Named walked;
            std::deque<std::string> path;
            for (const auto &part : parts)
                path.push_back(escaped(part));
            Walk(walked, budget, true, true).run(Trail(), std::move(path), 0);
            std::optional<Components> resolved;
            if (!walked.anything && !walked.unresolved && walked.candidates.size() == 1)
                resolved = walked.candidates.front();
            found = budget.folders.emplace(key, std::move(resolved)).first;
        }
        if (found->second) {
            start = Trail(*found->second);
        } else {
            for (const auto &part : parts)
                rest.push_back(escaped(part));
        }
    } else {
        named.relative = true;
        named.inProject = folder.kind == Folder::Kind::project;
    }
    for (auto &part : split(pattern))
        rest.push_back(std::move(part));
    // A trailing "/" names what a link there leads to, whatever the program.
    followLast = followLast || pattern.ends_with('/');
    Walk(named, budget, !named.relative, followLast).run(std::move(start), std::move(rest), 0);
    return named;
}

} // namespace

std::string asFnmatch(std::string_view pattern)
{
    return fnmatchForm(pattern);
}

bool isPattern(std::string_view component)
{
    for (size_t i = 0; i < component.size(); ++i) {
        const char c = component[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == '(' || c == '<' || c == '|')
            return true;
    }
    return false;
}

Named nameOf(const ShellSyntax::Word &word, const Folder &folder,
             const BashSafety::DataFolder &dataFolder, JudgingBudget &budget, bool followLast)
{
    Named named;
    if (!budget.step()) {
        named.anything = true; // not judged: at its least safe reading
        named.unresolved = true;
        return named;
    }
    const auto pattern = patternOf(word, folder, dataFolder, named);
    if (!pattern || (pattern->empty() && !word.literal)) {
        named.anything = true;
        return named;
    }
    if (pattern->empty())
        return named; // an empty word names nothing
    return nameOfPattern(*pattern, folder, budget, named, followLast);
}

Named nameOfText(std::string_view text, const Folder &folder, JudgingBudget &budget,
                 bool followLast)
{
    if (text.empty())
        return {};
    if (!budget.step()) {
        Named named;
        named.anything = true;
        named.unresolved = true;
        return named;
    }
    return nameOfPattern(escaped(text), folder, budget, Named{}, followLast);
}

Components componentsOf(const fs::path &path)
{
    Components parts;
    for (const auto &part : path.lexically_normal()) {
        const auto text = part.string();
        if (text.empty() || text == "/" || text == ".")
            continue;
        if (text == ".." && !parts.empty())
            parts.pop_back();
        else if (text != "..")
            parts.push_back(text);
    }
    return parts;
}

namespace {

// How `candidate` may stand to `path`: the same, inside it, or holding it.
struct Relation
{
    bool same = false;
    bool inside = false;
    bool holds = false;
};

Relation relation(const Components &candidate, const Components &path)
{
    Relation found;
    const size_t shared = std::min(candidate.size(), path.size());
    for (size_t i = 0; i < shared; ++i) {
        const auto &part = candidate[i];
        if (part.find("**") != std::string::npos)
            return {true, true, true}; // any depth from here
        if (!componentsMatch(part, path[i]))
            return found;
    }
    if (candidate.size() == path.size())
        found.same = true;
    else if (candidate.size() > path.size())
        found.inside = true;
    else
        found.holds = true;
    return found;
}

} // namespace

bool mayBeWithin(const Components &candidate, const Components &path)
{
    const auto found = relation(candidate, path);
    return found.same || found.inside;
}

bool mayHold(const Components &candidate, const Components &path)
{
    const auto found = relation(candidate, path);
    return found.same || found.holds;
}

bool mayBe(const Components &candidate, const Components &path)
{
    return relation(candidate, path).same;
}

bool mayBeTopOf(const Components &candidate, const Components &home)
{
    if (mayHold(candidate, home))
        return true;
    if (candidate.size() != home.size() + 1)
        return false;
    const Components folder(candidate.begin(), candidate.end() - 1);
    return mayBe(folder, home);
}

} // namespace ondrix::PathNames
