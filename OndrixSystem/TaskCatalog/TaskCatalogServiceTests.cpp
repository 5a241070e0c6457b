// The catalogue's rows when what they drive fails while its program exits 0 (no sound server,
// no settings service, a removed package, an unreachable registry, nobody to list), and the
// settings rows' exact write-back, run through the shell tool's shell with stand-in programs
// first on the PATH: each row fails or declines with its reason, and never passes on a failure.

#include "OndrixSystem/Apps/OpenAppTool.h"
#include "OndrixSystem/TaskCatalog/TaskCatalog.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"
#include "tests/support/NoComputer.h"
#include "tests/support/PathFirstShell.h"
#include "tests/support/TellingOwnership.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace ondrix;
using namespace ondrix::test;
using testing::HasSubstr;

namespace {

// A folder of stand-in programs, each a shell script, put first on the PATH of the row's shell.
struct StandIns
{
    TempDir dir;
    std::filesystem::path bin = dir / "bin";

    void add(const std::string &name, const std::string &script)
    {
        writeFile(bin / name, "#!/bin/sh\n" + script + "\n");
        ::chmod((bin / name).c_str(), 0755);
    }
};

// Runs the row `id` of a catalogue over `dir`/sandbox, its commands in the shell tool's shell
// with the stand-ins first on its PATH, answering as the shell tool does; nobody owns the
// clipboard unless `clipboardOwned`.
TaskResult runRow(const std::string &id, const StandIns &standIns, bool clipboardOwned = false)
{
    const std::filesystem::path sandbox = standIns.dir / "sandbox";
    std::filesystem::create_directories(sandbox / "node-api");
    writeFile(sandbox / "node-api/package.json", "{\"name\": \"node-api\"}");
    auto registry = std::make_shared<ToolRegistry>();
    registry->registerTool(makePathFirstShellTool(standIns.bin, sandbox));
    registry->registerTool(std::make_shared<OpenAppTool>(nullptr));
    const TaskVerifier verifier(registry, std::make_shared<NoComputer>(), sandbox);
    std::vector<CatalogTask> rows =
        TaskCatalog::all(sandbox.string(), {}, std::make_shared<TellingOwnership>(clipboardOwned));
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&id](const CatalogTask &task) { return task.id == id; });
    EXPECT_NE(row, rows.end()) << id;
    return verifier.run({*row}, true, {}).at(0);
}

// A pactl whose sink keeps the raw channel volumes in `state`, as the sound server does.
const char *kPactl = R"(state="$(dirname "$0")/volumes"
[ -f "$state" ] || echo '26000 30000' > "$state"
case "$1" in
get-sink-volume) set -- $(cat "$state")
  echo "Volume: front-left: $1 /  40% / -23.87 dB,   front-right: $2 /  46% / -20.26 dB"
  echo "        balance 0.13" ;;
set-sink-volume) shift; shift; echo "$@" > "$state" ;;
esac)";

} // namespace

TEST(TaskCatalogServices, RowsFailOrDeclineWhenTheirServiceFailsThoughTheProgramExitsZero)
{
    // What GLib says of the back end it chose, asked for it: the desktop's own.
    const std::string dconf =
        "[ -n \"$G_MESSAGES_DEBUG\" ] && echo '(process:1): GLib-GIO-DEBUG: 08:00:00.000: "
        "_g_io_module_get_default: Found default implementation dconf (DConfSettingsBackend) "
        "for \u2018gsettings-backend\u2019'; ";
    const struct
    {
        const char *what;
        const char *row;
        std::map<std::string, std::string> standIns;
        bool packageAboveSandbox = false;
        std::string status;
        std::string detail; // a part of it
        bool clipboardOwned = false;
    } cases[] = {
        {"no sound server",
         "say",
         {{"espeak-ng", "echo 'ALSA lib confmisc.c:855:(parse_card) cannot find card 0' >&2"}},
         false,
         "fail",
         "ALSA lib confmisc.c:855:(parse_card) cannot find card 0"},
        {"no settings service",
         "dark-mode",
         {{"gsettings",
           dconf + "case \"$*\" in *--schemadir*get*) echo \"'ondrix:none'\" ;; *get*) echo "
                   "\"'default'\" ;; *) echo 'dconf-WARNING **: failed to commit changes to dconf: "
                   "Could not connect' >&2 ;; esac"}},
         false,
         "fail",
         "failed to commit changes to dconf"},
        {"a stored value that does not come back",
         "dark-mode",
         {{"gsettings",
           dconf + "v=\"$(dirname \"$0\")/value\"; [ -f \"$v\" ] || echo \"'prefer-dark'\" > "
                   "\"$v\"; case \"$*\" in *get*) cat \"$v\" ;; *) echo \"'prefer-light'\" > "
                   "\"$v\" ;; esac"},
          {"glib-compile-schemas", "exit 0"}},
         false,
         "fail",
         "colour scheme was 'prefer-dark' (the user's value 'prefer-dark'), is 'prefer-light' "
         "(the user's value 'prefer-light')"},
        {"a removed package",
         "app-version",
         {{"dpkg-query", "printf 'config-files 0.5.10-1'"}},
         false,
         "fail",
         "mousepad is not installed (dpkg: config-files 0.5.10-1)"},
        {"an unreachable registry, the package in a folder above",
         "npm-install",
         {{"npm", "echo 'npm ERR! code ENOTFOUND' >&2; exit 1"}},
         true,
         "fail",
         "npm ERR! code ENOTFOUND \u23CE npm install failed"},
        {"an install that installed nothing, the package in a folder above",
         "npm-install",
         {{"npm", "exit 0"}},
         true,
         "fail",
         "Cannot find module './node_modules/left-pad'"},
        {"nothing to list", "running-apps", {}, false, "fail", "Running apps: "},
        // The user copied something after the row asked who owns the clipboard.
        {"a clipboard of the user's",
         "clipboard-roundtrip",
         {{"xclip", "case \"$*\" in *TARGETS*) printf 'TARGETS\\nimage/png\\n' ;; *) echo "
                    "\"xclip $*\" >> \"$(dirname \"$0\")/taken\" ;; esac"}},
         false,
         "skipped",
         "the clipboard holds something of the user's (2 kinds of data), which could not be "
         "handed back exactly"},
        // An owner that lists nothing still holds something: it is never asked.
        {"a clipboard whose owner lists nothing",
         "clipboard-roundtrip",
         {{"xclip", "echo \"xclip $*\" >> \"$(dirname \"$0\")/taken\"; exit 1"}},
         false,
         "skipped",
         "the clipboard holds something of the user's (a program owns it)",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StandIns standIns;
        for (const auto &[name, script] : c.standIns)
            standIns.add(name, script);
        if (c.packageAboveSandbox)
            writeFile(standIns.dir / "node_modules/left-pad/index.js",
                      "module.exports = (s, n, c) => String(s).padStart(n, c);");
        const TaskResult result = runRow(c.row, standIns, c.clipboardOwned);
        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_THAT(result.detail, HasSubstr(c.detail));
        // A row that declines takes nothing.
        EXPECT_FALSE(std::filesystem::exists(standIns.bin / "taken"));
    }
}

TEST(TaskCatalogServices, VolumeRowWritesEachChannelsRawValueBack)
{
    StandIns standIns;
    standIns.add("pactl", kPactl);
    writeFile(standIns.bin / "volumes", "26000 30000\n");
    const TaskResult result = runRow("volume-set", standIns);
    EXPECT_EQ(result.status, "pass") << result.detail;
    EXPECT_EQ(result.detail, "volume 26000 30000");
    EXPECT_EQ(readFile(standIns.bin / "volumes"), "26000 30000\n");

    // A sink that takes the values but keeps others is a failure, with both readings.
    standIns.add("pactl", "[ \"$1\" = set-sink-volume ] && { echo '26214 26214' > \"$(dirname "
                          "\"$0\")/volumes\"; exit 0; }\n" +
                              std::string(kPactl));
    const TaskResult lost = runRow("volume-set", standIns);
    EXPECT_EQ(lost.status, "fail");
    EXPECT_THAT(lost.detail, HasSubstr("volume was 26000 30000, is 26214 26214"));
}
