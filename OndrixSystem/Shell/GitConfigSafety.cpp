#include "OndrixSystem/Shell/GitConfigSafety.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace ondrix::GitConfigSafety {

namespace {

namespace fs = std::filesystem;

// clang-format off
// Keys without a subsection ("section.key"), and keys of any subsection ("section.*.key"),
// known to make git run nothing: formats, colours, names, the remotes' addresses and refspecs.
// Not core.fsmonitor, core.pager, core.editor, core.sshcommand, core.hookspath, core.askpass,
// diff.external, diff.*.command, diff.*.textconv, filter.*, merge.*.driver, pager.*,
// gpg.program, credential.*, url.*.insteadof, remote.*.uploadpack, remote.*.vcs,
// remote.*.proxy, protocol.*, alias.*, log.showsignature, submodule.*.update, sequence.editor …
const std::set<std::string_view> kHarmless = {
    "core.repositoryformatversion", "core.filemode", "core.bare", "core.logallrefupdates",
    "core.ignorecase", "core.precomposeunicode", "core.symlinks", "core.autocrlf", "core.eol",
    "core.safecrlf", "core.quotepath", "core.abbrev", "core.compression",
    "core.loosecompression", "core.whitespace", "core.checkstat", "core.trustctime",
    "core.preloadindex", "core.untrackedcache", "core.splitindex", "core.sparsecheckout",
    "core.sparsecheckoutcone", "core.commitgraph", "core.multipackindex",
    "core.warnambiguousrefs", "core.deltabasecachelimit", "core.packedgitlimit",
    "core.packedgitwindowsize", "core.bigfilethreshold", "core.hidedotfiles", "core.longpaths",
    "core.protecthfs", "core.protectntfs", "core.excludesfile", "core.worktree",
    "extensions.objectformat", "extensions.worktreeconfig", "extensions.partialclone",
    "extensions.refstorage", "extensions.preciousobjects", "extensions.noop",
    "remote.*.url", "remote.*.pushurl", "remote.*.fetch", "remote.*.push", "remote.*.tagopt",
    "remote.*.prune", "remote.*.prunetags", "remote.*.mirror", "remote.*.skipdefaultupdate",
    "remote.*.skipfetchall", "remote.*.promisor", "remote.*.partialclonefilter",
    "branch.*.remote", "branch.*.merge", "branch.*.rebase", "branch.*.pushremote",
    "branch.*.description", "branch.autosetupmerge", "branch.autosetuprebase", "branch.sort",
    "user.name", "user.email", "user.signingkey", "init.defaultbranch", "pull.rebase",
    "pull.ff", "push.default", "push.autosetupremote", "fetch.prune", "fetch.prunetags",
    "merge.conflictstyle", "merge.ff", "rebase.autosquash", "rebase.autostash",
    "rebase.updaterefs", "status.showuntrackedfiles", "status.short", "status.branch",
    "status.relativepaths", "status.aheadbehind", "status.renames", "status.showstash",
    "status.submodulesummary", "status.displaycommentprefix", "log.date", "log.decorate",
    "log.abbrevcommit", "log.follow", "log.mailmap", "log.showroot", "log.graphcolors",
    "diff.renames", "diff.algorithm", "diff.colormoved", "diff.colormovedws", "diff.noprefix",
    "diff.mnemonicprefix", "diff.context", "diff.interhunkcontext", "diff.indentheuristic",
    "diff.submodule", "diff.relative", "diff.statgraphwidth", "diff.suppressblankempty",
    "diff.wserrorhighlight", "diff.dirstat", "diff.ignoresubmodules", "diff.renamelimit",
    "diff.*.binary", "diff.*.xfuncname", "diff.*.funcname", "diff.*.wordregex",
    "submodule.*.url", "submodule.*.path", "submodule.*.branch", "submodule.*.active",
    "submodule.*.ignore", "submodule.*.fetchrecursesubmodules", "submodule.*.shallow",
    "submodule.active", "gc.auto", "gc.autopacklimit", "gc.autodetach", "gc.reflogexpire",
    "gc.reflogexpireunreachable", "gc.pruneexpire", "gc.writecommitgraph", "http.sslverify",
    "http.postbuffer", "http.version", "http.*.extraheader", "protocol.version",
    "index.version", "index.threads", "lfs.repositoryformatversion", "commit.gpgsign",
    "tag.gpgsign", "commit.template", "color.ui", "color.diff", "color.status", "color.branch",
    "color.interactive", "color.grep", "color.decorate", "color.showbranch", "color.pager",
    "color.diff.*", "color.status.*", "color.branch.*", "color.grep.*", "color.decorate.*",
    "color.interactive.*", "color.remote.*",
};
// clang-format on

struct Reader
{
    fs::path home;
    bool harmless = true;
    std::set<std::string> remotes;
    int depth = 0;
    // The repository names its objects with SHA-256 (the index's entries are longer).
    bool sha256 = false;
    // The submodules' paths (a .gitmodules file's submodule.NAME.path).
    std::vector<std::string> submodulePaths;

    // Whether the key (section and key lower-cased; subsection as written) is harmless. An
    // address that hands the connection to a helper program ("ext::cmd", "fd::…") is not.
    void key(const std::string &section, const std::optional<std::string> &subsection,
             const std::string &name, const std::string &value, const fs::path &file)
    {
        if ((section == "include" && !subsection) || section == "includeif") {
            if (name == "path")
                include(value, file);
            else
                harmless = false;
            return;
        }
        const std::string full = section + "." + (subsection ? "*." : "") + name;
        const bool known = kHarmless.contains(full) ||
                           (section == "color" && subsection &&
                            kHarmless.contains("color." + *subsection + ".*")) ||
                           section == "advice";
        if (!known) {
            harmless = false;
            return;
        }
        if (section == "submodule" && subsection && name == "path")
            submodulePaths.push_back(value);
        if (full == "extensions.objectformat" && lowerASCII(value) == "sha256")
            sha256 = true;
        if (name == "url" || name == "pushurl") {
            if (value.find("::") != std::string::npos)
                harmless = false;
            if (section == "remote" && subsection && name == "url")
                remotes.insert(*subsection);
        }
    }

    void include(std::string path, const fs::path &from)
    {
        // As git expands an include's path: "~/" and "~user/" name home folders, "%(prefix)/"
        // the folder git is installed under. A path it cannot expand counts as naming a program.
        if (path.starts_with("~/")) {
            if (home.empty()) {
                harmless = false;
                return;
            }
            path = (home / path.substr(2)).string();
        } else if (path.starts_with('~')) {
            // "~user/": that user's home folder. An unknown user, or "~" alone, stays
            // unexpanded.
            if (path != "~")
                path = FileAccessPolicy::expandingTilde(path);
            if (path.starts_with('~')) {
                harmless = false;
                return;
            }
        } else if (path.starts_with("%(prefix)/")) {
            path = "/usr" + path.substr(9);
        }
        fs::path target(path);
        if (target.is_relative())
            target = from.parent_path() / target;
        // An include that cannot be read counts as naming a program: git skips a missing one,
        // but what is missing now may be there when git runs.
        read(target);
    }

    // Reads one configuration file; anything it cannot read for certain counts as harmful.
    void read(const fs::path &file)
    {
        if (++depth > 10) {
            harmless = false;
            --depth;
            return;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            harmless = false;
            --depth;
            return;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        parse(buffer.str(), file);
        --depth;
    }

    void parse(const std::string &text, const fs::path &file)
    {
        std::string section;
        std::optional<std::string> subsection;
        size_t i = 0;
        auto skipBlanks = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
                ++i;
        };
        auto skipLine = [&] {
            while (i < text.size() && text[i] != '\n')
                ++i;
        };
        while (i < text.size() && harmless) {
            skipBlanks();
            if (i >= text.size())
                break;
            const char c = text[i];
            if (c == '\n') {
                ++i;
                continue;
            }
            if (c == '#' || c == ';') {
                skipLine();
                continue;
            }
            if (c == '[') {
                const auto close = text.find(']', i);
                const auto end = text.find('\n', i);
                if (close == std::string::npos || close > end) {
                    harmless = false;
                    return;
                }
                const std::string header = text.substr(i + 1, close - i - 1);
                const auto quote = header.find('"');
                subsection.reset();
                if (quote != std::string::npos) {
                    section = lowerASCII(header.substr(0, header.find_first_of(" \t")));
                    if (header.back() != '"' || quote == header.size() - 1) {
                        harmless = false;
                        return;
                    }
                    std::string sub;
                    for (size_t k = quote + 1; k + 1 < header.size(); ++k) {
                        if (header[k] == '\\' && k + 2 < header.size())
                            ++k;
                        sub.push_back(header[k]);
                    }
                    subsection = sub;
                } else {
                    // [section.subsection], the older form.
                    const auto dot = header.find('.');
                    section = lowerASCII(header.substr(0, dot));
                    if (dot != std::string::npos)
                        subsection = lowerASCII(header.substr(dot + 1));
                }
                i = close + 1;
                continue; // a key may follow on the same line
            }
            // name [= value]
            size_t nameEnd = i;
            while (
                nameEnd < text.size() &&
                (std::isalnum(static_cast<unsigned char>(text[nameEnd])) || text[nameEnd] == '-'))
                ++nameEnd;
            if (nameEnd == i || section.empty()) {
                harmless = false;
                return;
            }
            const std::string name = lowerASCII(text.substr(i, nameEnd - i));
            i = nameEnd;
            skipBlanks();
            std::string value;
            if (i < text.size() && text[i] == '=') {
                ++i;
                bool quoted = false;
                while (i < text.size()) {
                    const char d = text[i];
                    if (d == '\n' && !quoted)
                        break;
                    if (d == '\\' && i + 1 < text.size()) {
                        const char e = text[i + 1];
                        if (e == '\n') {
                            i += 2; // continued on the next line
                            continue;
                        }
                        value.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                        i += 2;
                        continue;
                    }
                    if (d == '"') {
                        quoted = !quoted;
                        ++i;
                        continue;
                    }
                    if ((d == '#' || d == ';') && !quoted) {
                        skipLine();
                        break;
                    }
                    value.push_back(d);
                    ++i;
                }
                while (!value.empty() &&
                       (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
                    value.pop_back();
                while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                    value.erase(0, 1);
            } else if (i < text.size() && text[i] != '\n' && text[i] != '#' && text[i] != ';') {
                harmless = false;
                return;
            }
            key(section, subsection, name, value, file);
        }
    }
};

// The folder whose objects and refs a git folder shares (a worktree's commondir), or the
// folder itself.
fs::path commonOf(const fs::path &gitDir)
{
    std::error_code error;
    if (!fs::exists(gitDir / "commondir", error))
        return gitDir;
    std::ifstream in(gitDir / "commondir");
    std::string line;
    if (!in || !std::getline(in, line))
        return gitDir;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    const fs::path target(line);
    return target.is_relative() ? gitDir / target : target;
}

// Whether `folder` is a git folder as git tells one: a HEAD that names a branch or a commit, and
// folders of objects and refs.
bool isGitDirectory(const fs::path &folder)
{
    std::error_code error;
    const auto common = commonOf(folder);
    if (!fs::is_directory(common / "objects", error) || !fs::is_directory(common / "refs", error))
        return false;
    const auto head = folder / "HEAD";
    if (fs::is_symlink(head, error)) {
        const auto target = fs::read_symlink(head, error).string();
        return !error && target.starts_with("refs/");
    }
    std::ifstream in(head);
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    if (line.starts_with("ref:")) {
        line.erase(0, 4);
        line.erase(0, line.find_first_not_of(" \t"));
        return line.starts_with("refs/");
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return (line.size() == 40 || line.size() == 64) &&
           line.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Where a ".git" file leads ("gitdir: PATH"); nothing when it does not say so for certain.
std::optional<fs::path> gitFileTarget(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || !line.starts_with("gitdir:"))
        return std::nullopt;
    std::string path = line.substr(7);
    path.erase(0, path.find_first_not_of(" \t"));
    while (!path.empty() && (path.back() == '\r' || path.back() == ' '))
        path.pop_back();
    const fs::path target(path);
    return target.is_relative() ? file.parent_path() / target : target;
}

// The repository git uses when started in `start`: in each folder from there up, a ".git" file
// (which must lead to a git folder: git stops there otherwise), a ".git" folder that is a git
// folder (one that is not is passed over, as git passes it over), or the folder itself as a bare
// repository. Nothing when there is none; `unreadable` when a ".git" file cannot be read for
// certain. `top` receives the work tree's folder.
std::optional<fs::path> findGitDirectory(const fs::path &start, bool &unreadable, fs::path &top)
{
    std::error_code error;
    for (fs::path folder = start.lexically_normal();; folder = folder.parent_path()) {
        const fs::path dotGit = folder / ".git";
        const auto status = fs::status(dotGit, error);
        if (fs::is_regular_file(status)) {
            const auto target = gitFileTarget(dotGit);
            if (!target || !isGitDirectory(*target)) {
                unreadable = true;
                return std::nullopt;
            }
            top = folder;
            return target;
        }
        if (fs::is_directory(status) && isGitDirectory(dotGit)) {
            top = folder;
            return dotGit;
        }
        if (isGitDirectory(folder))
            return folder;
        if (folder == folder.parent_path() || folder.empty())
            return std::nullopt;
    }
}

// Whether a hooks folder holds a hook git would run: an executable file, other than the samples
// git writes.
bool holdsHooks(const fs::path &hooks)
{
    std::error_code error;
    if (!fs::is_directory(hooks, error))
        return false;
    size_t seen = 0;
    for (auto it = fs::directory_iterator(hooks, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (++seen > 256)
            return true; // more than any repository keeps: not looked through
        const auto name = it->path().filename().string();
        if (name.ends_with(".sample"))
            continue;
        const auto status = fs::status(it->path(), error);
        if (error)
            return true;
        if (fs::is_regular_file(status) &&
            (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                     fs::perms::others_exec)) != fs::perms::none)
            return true;
    }
    return static_cast<bool>(error);
}

// The paths of the submodules ("gitlinks") the index at `file` lists; nothing when it cannot be
// read for certain.
std::optional<std::vector<std::string>> gitlinksOf(const fs::path &file, size_t hashSize)
{
    std::error_code error;
    if (!fs::exists(file, error))
        return std::vector<std::string>{};
    if (fs::file_size(file, error) > 64 * 1024 * 1024 || error)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto number = [&](size_t at, size_t width) -> std::optional<uint32_t> {
        if (at + width > bytes.size())
            return std::nullopt;
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (bytes.size() < 12 || bytes.compare(0, 4, "DIRC") != 0)
        return std::nullopt;
    const auto version = number(4, 4);
    const auto count = number(8, 4);
    if (!version || !count || *version < 2 || *version > 4)
        return std::nullopt;
    std::vector<std::string> links;
    std::string previous;
    size_t at = 12;
    for (uint32_t entry = 0; entry < *count; ++entry) {
        const size_t start = at;
        const auto mode = number(at + 24, 4);
        const size_t flagsAt = at + 40 + hashSize;
        const auto flags = number(flagsAt, 2);
        if (!mode || !flags)
            return std::nullopt;
        at = flagsAt + 2;
        if (*version >= 3 && (*flags & 0x4000))
            at += 2;
        std::string path;
        if (*version == 4) {
            // The path is the previous one less N bytes, and what follows up to a NUL.
            size_t strip = 0;
            for (int shift = 0;; ++shift) {
                if (at >= bytes.size() || shift > 8)
                    return std::nullopt;
                const auto byte = static_cast<unsigned char>(bytes[at++]);
                strip = (strip << 7) | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
                ++strip;
            }
            if (strip > previous.size())
                return std::nullopt;
            const auto end = bytes.find('\0', at);
            if (end == std::string::npos)
                return std::nullopt;
            path = previous.substr(0, previous.size() - strip) + bytes.substr(at, end - at);
            at = end + 1;
        } else {
            const auto end = bytes.find('\0', at);
            if (end == std::string::npos)
                return std::nullopt;
            path = bytes.substr(at, end - at);
            // Padded with NULs to a multiple of eight bytes.
            at = start + ((end + 1 - start + 7) & ~size_t(7));
        }
        if ((*mode & 0170000) == 0160000)
            links.push_back(path);
        previous = std::move(path);
    }
    return links;
}

bool inspectInto(const fs::path &folder, Reader &reader, int depth);

} // namespace

Repository inspect(const fs::path &folder, const fs::path &home)
{
    Repository repository;
    Reader reader;
    reader.home = home;
    repository.namesNoProgram = inspectInto(folder, reader, 0) && reader.harmless;
    repository.remotes = std::move(reader.remotes);
    return repository;
}

namespace {

// Reads the configuration of the repository found from `folder` into `reader`, with its
// submodules' (as git status looks into them); false when something cannot be read for
// certain or a hook would run.
bool inspectInto(const fs::path &folder, Reader &reader, int depth)
{
    if (depth > 4)
        return false;
    bool unreadable = false;
    fs::path top;
    const auto gitDir = findGitDirectory(folder, unreadable, top);
    if (unreadable)
        return false;
    if (!gitDir)
        return true;
    std::error_code error;
    const fs::path common = commonOf(*gitDir);
    for (const fs::path &file :
         {common / "config", *gitDir / "config.worktree", common / "config.worktree"}) {
        if (fs::exists(file, error))
            reader.read(file);
        if (error)
            return false;
    }
    // Hooks run at many commands that look as if they only read (status, diff, describe
    // --dirty refresh the index and run post-index-change).
    if (holdsHooks(common / "hooks"))
        return false;
    // The submodules in the modules folder, each with its own configuration.
    if (fs::is_directory(common / "modules", error)) {
        for (auto it = fs::recursive_directory_iterator(common / "modules", error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().filename() == "config" && it->is_regular_file(error))
                reader.read(it->path());
            if (it->path().filename() == "hooks" && holdsHooks(it->path()))
                return false;
        }
        if (error)
            return false;
    }
    if (top.empty())
        return true; // a bare repository has no work tree to look into
    // The submodules of the work tree, whose own ".git" may be a folder in it: those .gitmodules
    // names and those the index records.
    const size_t hashSize = reader.sha256 ? 32 : 20;
    const auto links = gitlinksOf(*gitDir / "index", hashSize);
    if (!links)
        return false;
    std::vector<std::string> paths = *links;
    Reader modules;
    if (fs::exists(top / ".gitmodules", error)) {
        modules.read(top / ".gitmodules");
        for (const auto &path : modules.submodulePaths)
            paths.push_back(path);
    }
    for (const auto &path : paths) {
        if (path.empty() || path.find("..") != std::string::npos || path.starts_with('/'))
            return false;
        const auto dotGit = top / path / ".git";
        if (!fs::exists(fs::symlink_status(dotGit, error)))
            continue; // not checked out: git looks at nothing there
        if (!inspectInto(top / path, reader, depth + 1))
            return false;
    }
    return true;
}

} // namespace

} // namespace ondrix::GitConfigSafety
