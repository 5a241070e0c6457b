#include "OndrixSystem/Shell/ShellSandbox.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Shell/BashSession.h"
#include "OndrixSystem/Shell/SandboxArguments.h"
#include "OndrixSystem/Shell/SocketFilter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace ondrix {

namespace {

namespace fs = std::filesystem;

// The shell's state, as the persistent shell writes it for the confined one to read: its own
// variables (the exported ones travel in the environment), the special ones a person sets (the
// field separators, the folder lists, the folder before), functions, aliases, named folders,
// hashed commands, loaded modules and options, the options last so that they cannot change
// how the rest is read. Then the arguments that start the sandbox in the shell's own folder (as
// the system records it, not $PWD), bound back where it lies in /tmp. Locals carry a prefix no
// person's variable has, as a local hides a variable of its name from the listing. CALL stands
// for the call's folder.
constexpr const char *kPrepare = R"zsh(() {
  local -a __ondrix_on __ondrix_off __ondrix_names
  local __ondrix_name __ondrix_here
  __ondrix_on=(${(k)options[(R)on]})
  __ondrix_off=(${(k)options[(R)off]})
  emulate -L zsh -o extendedglob
  {
    __ondrix_names=(${(k)parameters[(R)^*(special|readonly|local|export|undefined)*]})
    (( $#__ondrix_names )) && typeset -p -- $__ondrix_names
    for __ondrix_name in IFS NULLCMD READNULLCMD TIMEFMT OLDPWD; do
      [[ -v $__ondrix_name ]] && print -r -- "$__ondrix_name=${(q+)${(P)__ondrix_name}}"
    done
    for __ondrix_name in cdpath fpath dirstack; do
      print -r -- "$__ondrix_name=(${(@q+)${(P@)__ondrix_name}})"
    done
    typeset -f
    alias -L
    alias -sL
    hash -dL
    hash -L
    zmodload -L
    __ondrix_names=(interactive shinstdin stdin login privileged restricted singlecommand zle monitor)
    __ondrix_on=(${__ondrix_on:|__ondrix_names})
    __ondrix_off=(${__ondrix_off:|__ondrix_names})
    (( $#__ondrix_on )) && print -r -- "builtin setopt $__ondrix_on"
    (( $#__ondrix_off )) && print -r -- "builtin unsetopt $__ondrix_off"
  } >| CALL/state
  __ondrix_here=${${:-/proc/$$/cwd}:A}
  {
    [[ $__ondrix_here == /tmp/?* ]] && print -rN -- --ro-bind $__ondrix_here $__ondrix_here
    print -rN -- --chdir $__ondrix_here
  } >| CALL/place
}
)zsh";

// Run by the persistent shell after the sandbox: back in the folder the command ended in, where
// that is another folder and exists here, with the command's status. The command could write to
// the file as well: one longer than any path is no folder, and is not read.
constexpr const char *kSettle = R"zsh(() {
  local __ondrix_status=$? __ondrix_folder
  local -a __ondrix_file
  emulate -L zsh
  __ondrix_file=( CALL/folder(.NL-4097) )
  (( $#__ondrix_file )) && __ondrix_folder=$(<$__ondrix_file[1])
  __ondrix_folder=${__ondrix_folder%/}
  [[ -n $__ondrix_folder && $__ondrix_folder != $PWD ]] && builtin cd -q -- $__ondrix_folder 2>/dev/null
  return __ondrix_status
}
)zsh";

// The confined shell: the persistent shell's state, then the command, read from its file (never
// pasted into a command line); on its way out it names the folder it is in (with a "/" after it,
// so no line break at the end of a name is lost). Its exit status is the command's. INSIDE
// stands for where the call's folder is in the sandbox.
constexpr const char *kRunner = R"zsh(trap 'print -rn -- "$PWD/" >&3' EXIT
{ builtin . INSIDE/state } 2>/dev/null
builtin eval "$(<INSIDE/command)"
)zsh";

// `text` as one word of zsh: single quotes, and each single quote in it closed, escaped and
// reopened.
std::string shellWord(std::string_view text)
{
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    return word + "'";
}

// `text` with each `name` in it replaced by `value`.
std::string replacing(std::string text, std::string_view name, const std::string &value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
        text.replace(at, name.size(), value);
        at += value.size();
    }
    return text;
}

std::string replacingCall(std::string text, const std::string &call)
{
    return replacing(std::move(text), "CALL", call);
}

std::string nulJoined(const std::vector<std::string> &arguments)
{
    std::string joined;
    for (const auto &argument : arguments) {
        joined += argument;
        joined += '\0';
    }
    return joined;
}

// A folder of this process's own (mode 0700) for one call's files, removed with them when the
// last owner lets go. It lies where every sandbox hides: the user's runtime folder, else /tmp.
class CallFolder final
{
public:
    CallFolder()
    {
        std::vector<fs::path> bases;
        if (const char *runtime = std::getenv("XDG_RUNTIME_DIR");
            runtime && fs::path(runtime).is_absolute())
            bases.emplace_back(runtime);
        bases.emplace_back("/tmp");
        for (const auto &base : bases) {
            std::string pattern = (base / "ondrix-call-XXXXXX").string();
            if (::mkdtemp(pattern.data())) {
                m_path = pattern;
                return;
            }
        }
        throw Error(std::string("Couldn't make a private folder in /tmp: ") + std::strerror(errno));
    }
    ~CallFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    CallFolder(const CallFolder &) = delete;
    CallFolder &operator=(const CallFolder &) = delete;

    const fs::path &path() const { return m_path; }

    void write(const std::string &name, std::string_view bytes) const
    {
        std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw Error("Couldn't write " + (m_path / name).string());
    }

private:
    fs::path m_path;
};

// The first line of what bwrap said, at most a sentence long.
std::string firstLine(const std::string &output)
{
    std::string text = trimmingWhitespaceAndNewlines(decodeUTF8Lossy(output));
    if (const auto end = text.find('\n'); end != std::string::npos)
        text = trimmingWhitespaceAndNewlines(text.substr(0, end));
    return graphemePrefix(text, 200);
}

} // namespace

ShellSandbox::ShellSandbox(std::filesystem::path program) : m_program(std::move(program)) {}

std::shared_ptr<ShellSandbox> ShellSandbox::shared()
{
    static const auto sandbox = std::make_shared<ShellSandbox>();
    return sandbox;
}

std::optional<std::string> ShellSandbox::unavailableReason()
{
    std::call_once(m_probed, [this] {
        // The namespaces and mounts of a real call, around a shell that does nothing.
        SpawnRequest probe;
        probe.path = m_program.string();
        probe.arguments = SandboxArguments::head({}, {});
        probe.arguments.insert(probe.arguments.end(),
                               {"--tmpfs", "/run", "--", BashSession::kShellPath, "-fc", ":"});
        try {
            const ChildRun run = runChild(probe, kProbeTimeout, std::nullopt);
            if (run.timedOut)
                m_unavailable = m_program.string() + " did not set up a sandbox within " +
                                wholeSeconds(kProbeTimeout) + " seconds";
            else if (run.status != 0)
                m_unavailable = run.bytes.empty() ? m_program.string() + " ended with status " +
                                                        std::to_string(run.status.value_or(-1))
                                                  : firstLine(run.bytes);
        } catch (const LaunchError &launch) {
            m_unavailable =
                "bubblewrap cannot be run: " + m_program.string() + ": " + launch.description();
        } catch (const Error &error) {
            m_unavailable = error.description();
        }
    });
    return m_unavailable;
}

ShellSandbox::Launch ShellSandbox::prepare(const std::string &command, const SandboxNeeds &needs,
                                           const BashSafety::DataFolder &dataFolder,
                                           const std::filesystem::path &workspace) const
{
    auto folder = std::make_shared<const CallFolder>();
    const std::string call = shellWord(folder->path().string());
    const std::string filter = needs.network ? unixSocketFilter() : std::string();

    std::vector<fs::path> visible = {workspace};
    if (!dataFolder.home.empty())
        visible.push_back(dataFolder.home);
    folder->write("command", command);
    folder->write("run", replacing(kRunner, "INSIDE", SandboxArguments::kCallFolder));
    folder->write("prepare", replacingCall(kPrepare, call));
    folder->write("settle", replacingCall(kSettle, call));
    folder->write("head", nulJoined(SandboxArguments::head(needs, visible)));
    folder->write("tail", nulJoined(SandboxArguments::tail(needs, dataFolder, folder->path(),
                                                           !filter.empty())));
    const auto file = [&](const char *name) { return call + "/" + name; };
    std::string filterInput;
    if (!filter.empty()) {
        folder->write("filter", filter);
        filterInput =
            " " + std::to_string(SandboxArguments::kFilterDescriptor) + "<" + file("filter");
    }

    // The shell runs bwrap as it runs any command, so the command's time-out, stop (SIGINT ends
    // bwrap, and the sandbox with it), output and status are a command's.
    std::string text = "\\builtin . " + file("prepare") + " && " + shellWord(m_program.string()) +
                       " --args 5 --args 6 --args 7 5<" + file("head") + " 6<" + file("place") +
                       " 7<" + file("tail") + filterInput + " 3>|" + file("folder") + " -- " +
                       BashSession::kShellPath + " -f " + SandboxArguments::kCallFolder +
                       "/run\n\\builtin . " + file("settle");
    return {std::move(text), std::move(folder)};
}

} // namespace ondrix
