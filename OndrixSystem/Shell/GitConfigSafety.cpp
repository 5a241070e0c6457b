#include "OndrixSystem/Shell/GitConfigSafety.h"

#include "OndrixCore/Foundation/Text.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>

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
        if (name == "url" || name == "pushurl") {
            if (value.find("::") != std::string::npos)
                harmless = false;
            if (section == "remote" && subsection && name == "url")
                remotes.insert(*subsection);
        }
    }

    void include(std::string path, const fs::path &from)
    {
        if (path.starts_with("~/")) {
            if (home.empty()) {
                harmless = false;
                return;
            }
            path = (home / path.substr(2)).string();
        }
        fs::path target(path);
        if (target.is_relative())
            target = from.parent_path() / target;
        std::error_code error;
        if (!fs::exists(target, error)) {
            if (error)
                harmless = false;
            return; // git skips a missing include
        }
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

bool isGitDirectory(const fs::path &folder)
{
    std::error_code error;
    return fs::is_regular_file(folder / "HEAD", error) &&
           fs::is_directory(folder / "objects", error) && fs::is_directory(folder / "refs", error);
}

// The repository's folder found from `start`, or nothing when there is none; `unreadable` when
// a ".git" file cannot be read for certain.
std::optional<fs::path> findGitDirectory(const fs::path &start, bool &unreadable)
{
    std::error_code error;
    for (fs::path folder = start.lexically_normal();; folder = folder.parent_path()) {
        const fs::path dotGit = folder / ".git";
        if (fs::is_directory(dotGit, error))
            return dotGit;
        if (fs::exists(dotGit, error)) {
            std::ifstream in(dotGit);
            std::string line;
            if (!in || !std::getline(in, line) || !line.starts_with("gitdir:")) {
                unreadable = true;
                return std::nullopt;
            }
            std::string path = line.substr(7);
            path.erase(0, path.find_first_not_of(" \t"));
            while (!path.empty() && (path.back() == '\r' || path.back() == ' '))
                path.pop_back();
            fs::path target(path);
            return target.is_relative() ? folder / target : target;
        }
        if (isGitDirectory(folder))
            return folder;
        if (folder == folder.parent_path() || folder.empty())
            return std::nullopt;
    }
}

} // namespace

Repository inspect(const fs::path &folder, const fs::path &home)
{
    Repository repository;
    bool unreadable = false;
    const auto gitDir = findGitDirectory(folder, unreadable);
    if (unreadable)
        return repository;
    if (!gitDir) {
        repository.namesNoProgram = true;
        return repository;
    }
    Reader reader;
    reader.home = home;
    std::error_code error;
    fs::path common = *gitDir;
    if (fs::exists(*gitDir / "commondir", error)) {
        std::ifstream in(*gitDir / "commondir");
        std::string line;
        if (!in || !std::getline(in, line))
            return repository;
        const fs::path target(line);
        common = target.is_relative() ? *gitDir / target : target;
    }
    for (const fs::path &file :
         {common / "config", *gitDir / "config.worktree", common / "config.worktree"}) {
        if (fs::exists(file, error))
            reader.read(file);
        if (error)
            return repository;
    }
    // git status looks into submodules, each with its own configuration.
    if (fs::is_directory(common / "modules", error)) {
        for (auto it = fs::recursive_directory_iterator(common / "modules", error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().filename() == "config" && it->is_regular_file(error))
                reader.read(it->path());
        }
        if (error)
            return repository;
    }
    repository.namesNoProgram = reader.harmless;
    repository.remotes = std::move(reader.remotes);
    return repository;
}

} // namespace ondrix::GitConfigSafety
