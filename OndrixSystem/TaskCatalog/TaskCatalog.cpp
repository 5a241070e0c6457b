#include "OndrixSystem/TaskCatalog/TaskCatalog.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Computer/ComputerController.h"
#include "OndrixSystem/Scripts/AppleScriptLiteral.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <unistd.h>
#include <utility>

namespace ondrix::TaskCatalog {

namespace {

// An empty file of the typing check's own, in a private folder made for it; both go with the
// object however the check ends.
class OwnDocument final
{
public:
    OwnDocument()
    {
        std::error_code failed;
        std::filesystem::path base = std::filesystem::temp_directory_path(failed);
        if (base.empty())
            base = "/tmp";
        std::string folder = (base / "ondrix-typing-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            m_folder = base;
            return;
        }
        m_folder = folder;
        m_ownFolder = true;
        const int fd =
            ::open(path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        m_made = fd >= 0;
    }
    ~OwnDocument()
    {
        if (m_ownFolder) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    OwnDocument(const OwnDocument &) = delete;
    OwnDocument &operator=(const OwnDocument &) = delete;

    bool made() const { return m_made; }
    const std::filesystem::path &folder() const { return m_folder; }
    std::filesystem::path path() const { return m_folder / "typed.txt"; }

private:
    std::filesystem::path m_folder;
    bool m_ownFolder = false;
    bool m_made = false;
};

// The texts put in place of the placeholders of one kind of input.
struct Values
{
    std::vector<std::pair<std::string, std::string>> pairs;

    // One pass over `text`, so a value that happens to hold a placeholder stays as it is.
    std::string fill(std::string_view text) const
    {
        std::string out;
        size_t at = 0;
        while (at < text.size()) {
            bool replaced = false;
            for (const auto &[placeholder, value] : pairs) {
                if (text.substr(at).starts_with(placeholder)) {
                    out += value;
                    at += placeholder.size();
                    replaced = true;
                    break;
                }
            }
            if (!replaced)
                out += text[at++];
        }
        return out;
    }
};

// Inside single quotes of the shell every character is literal except the quote itself, which
// closes the quoting: it becomes '\'' (close, an escaped quote, reopen).
std::string insideSingleQuotes(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out;
}

std::string newMarker()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    // Exactly kMarkerDigits digits, the first never 0.
    constexpr int lowest = [] {
        int value = 1;
        for (std::size_t digit = 1; digit < kMarkerDigits; ++digit)
            value *= 10;
        return value;
    }();
    std::uniform_int_distribution<int> digits(lowest, lowest * 10 - 1);
    return kMarkerPrefix + std::to_string(digits(generator));
}

using Check = CatalogTask::Check;

// Sets root to the calendar folder of the insights layer, as it finds it.
constexpr const char *kCalendarRoot =
    "root=\"${ONDRIX_CALENDAR_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/calendars}\"";

// Defines `channels`: the raw volume of each channel, in order, from the first line that
// "pactl get-sink-volume" prints ("Volume: front-left: 26000 /  40% / …, front-right: …").
constexpr const char *kChannelVolumes =
    R"sh(channels() { head -1 | grep -o ': [0-9]* /' | tr -cd '0-9 ' | xargs; })sh";

// Sets sid and key to the colour-scheme key, schema to a schema of that key's path whose default
// ("none") no stored colour scheme can equal: read through it, the key answers the user's own
// value, or "none" when there is no such value. Defines `shown`, which names either for a person.
constexpr const char *kUserValueSchema =
    R"sh(sid=org.gnome.desktop.interface; key=color-scheme; none="'ondrix:none'"; schema='<schemalist><schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/"><key name="color-scheme" type="s"><default>"ondrix:none"</default></key></schema></schemalist>'; shown() { if [ "$1" = "$none" ]; then echo "no value of the user's"; else echo "the user's value $1"; fi; })sh";

// `text`, run only when `program` is installed; without it the output says which program is
// missing, and the row fails.
std::string withProgram(const std::string &program, const std::string &text)
{
    return "if ! command -v " + program + " >/dev/null 2>&1; then echo '" + program +
           " is not installed'; false; else " + text + "; fi";
}

// `row`, which looks first whether it can do its work without harm and otherwise declines (its
// output then begins with CatalogTask::kDeclinedPrefix).
CatalogTask declining(CatalogTask row)
{
    row.mayDecline = true;
    return row;
}

// `row`, asking `precheck` before it runs (see CatalogTask::precheck).
CatalogTask withPrecheck(CatalogTask row, std::function<std::optional<std::string>()> precheck)
{
    row.precheck = std::move(precheck);
    return row;
}

JSONValue command(const std::string &text)
{
    return JSONValue::object({{"command", text}});
}

JSONValue script(const std::string &text)
{
    return JSONValue::object({{"script", text}});
}

JSONValue target(const std::string &url)
{
    return JSONValue::object({{"target", url}});
}

// Group 1: pages in the browser and the map apps.
std::vector<CatalogTask> pages()
{
    const auto page = [](std::string id, std::string category, std::string request,
                         std::string url) {
        return CatalogTask{std::move(id),
                           std::move(category),
                           std::move(request),
                           "open_app",
                           target(url),
                           Check::outputContains({"Opened"}),
                           {},
                           true};
    };
    std::vector<CatalogTask> rows{
        page("yt-play", "Media", "Play a YouTube video",
             "https://www.youtube.com/watch?v=jNQXAC9IVRw"),
        page("yt-search", "Media", "Search YouTube for lo-fi music",
             "https://www.youtube.com/results?search_query=lofi+hip+hop"),
        page("maps-directions", "Maps",
             "Directions from King's Cross to the British Museum on Google Maps",
             "https://www.google.com/maps/dir/?api=1&origin=King%27s+Cross+London"
             "&destination=British+Museum&travelmode=walking"),
        page("maps-place", "Maps", "Find coffee shops near me on Google Maps",
             "https://www.google.com/maps/search/?api=1&query=coffee+near+me"),
        page("apple-maps", "Maps", "Find Heathrow Airport on OpenStreetMap",
             "https://www.openstreetmap.org/search?query=Heathrow+Airport"),
        page("google-search", "Web", "Google something",
             "https://www.google.com/search?q=weather+tomorrow"),
        page("open-gmail-web", "Web", "Open Gmail in the browser", "https://mail.google.com/"),
        page("open-calendar-web", "Web", "Open Google Calendar", "https://calendar.google.com/"),
        page("wikipedia", "Web", "Look up a Wikipedia article",
             "https://en.wikipedia.org/wiki/Macintosh"),
        page("translate", "Web", "Translate text with Google Translate",
             "https://translate.google.com/?sl=en&tl=fr&text=good%20morning"),
    };
    return rows;
}

CatalogTask appleScriptRow(std::string id, std::string category, std::string request,
                           std::string text, Check check)
{
    CatalogTask row{std::move(id),     std::move(category), std::move(request),
                    "run_applescript", script(text),        std::move(check)};
    row.needsMacOS = true;
    return row;
}

std::vector<CatalogTask> music()
{
    return {appleScriptRow("music-state", "Media", "What's playing in Music?",
                           "if application \"Music\" is running then\ntell application "
                           "\"Music\" to return player state as text\nelse\nreturn \"Music not "
                           "running\"\nend if",
                           Check::outputMatches("playing|paused|stopped|not running"))};
}

std::vector<CatalogTask> systemInfo()
{
    const auto bash = [](std::string id, std::string request, std::string text, Check check) {
        return CatalogTask{std::move(id), "System info", std::move(request),
                           "bash",        command(text), std::move(check)};
    };
    std::vector<CatalogTask> rows{
        bash("battery", "How much battery do I have?",
             "if ! command -v upower >/dev/null; then echo 'upower is not installed'; false; "
             "else bat=$(upower -e | grep -m1 BAT); if [ -n \"$bat\" ]; then upower -i "
             "\"$bat\" | grep -E 'percentage|state'; else upower -i \"$(upower -e | grep -m1 "
             "line_power)\" | grep -q 'online: *yes' && echo 'AC Power'; fi; fi",
             Check::outputMatches("(?m)percentage:\\s+[0-9.,]+%|^AC Power$")),
        bash("disk-space", "How much disk space is free?", "df -h / | tail -1",
             Check::outputMatches("[0-9]+(Gi|Ti|G|T)")),
        bash("macos-version", "What Linux version am I on?",
             "uname -r; . /etc/os-release && echo \"$PRETTY_NAME\"",
             Check::outputMatches("^[0-9]+\\.")),
        bash("ip-address", "What's my local IP address?",
             "hostname -I 2>/dev/null | awk '{print $1}' | grep . || echo no-network",
             Check::outputMatches("[0-9]+\\.[0-9]+|no-network")),
        bash("wifi-name", "Which Wi-Fi network am I on?",
             "nmcli -t -f active,ssid dev wifi 2>/dev/null | grep '^yes:' | cut -d: -f2 | grep . "
             "|| echo 'no Wi-Fi network'",
             Check::succeeds()),
        bash("uptime", "How long since I restarted?", "uptime", Check::outputContains({"up"})),
        bash("memory", "How much memory is in use?",
             "free -h | grep Mem:", Check::outputContains({"Mem:"})),
        bash("cpu-hogs", "What's using the most CPU?",
             "ps -eo pid,pcpu,comm --sort=-pcpu | head -6", Check::outputContains({"PID"})),
        bash("displays", "What's my screen resolution?",
             "xrandr --current 2>/dev/null | grep -m1 -o 'current [0-9]* x [0-9]*'",
             Check::outputContains({"current"})),
        bash("hardware", "What computer do I have?",
             "cat /sys/class/dmi/id/product_name 2>/dev/null; lscpu | grep -m1 'Model name'",
             Check::outputMatches("Model name")),
        // The zone's abbreviation, then its name: Debian keeps the name in /etc/timezone, and
        // /etc/localtime need not be a link.
        bash("timezone", "What time zone am I in?",
             "date +%Z; cat /etc/timezone 2>/dev/null || timedatectl show -p Timezone --value "
             "2>/dev/null || readlink /etc/localtime",
             Check::outputMatches(
                 "^[A-Z0-9+-]+\\n(/usr/share/zoneinfo/)?[A-Z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$")),
        bash("public-ip", "What's my public IP?",
             "curl -s --max-time 8 https://api.ipify.org || echo offline",
             Check::outputMatches("[0-9]+\\.[0-9]+|offline")),
        // At least one name after the heading: an empty list (no desktop reached, or nothing
        // to list) answers nothing.
        CatalogTask{"running-apps", "System info", "Which apps are open?", "open_app",
                    JSONValue::object({{"list_running", true}}),
                    Check::outputMatches("^Running apps: \\S")},
        CatalogTask{"volume-read", "System settings", "What's my volume?", "bash",
                    command(withProgram("pactl", "pactl get-sink-volume @DEFAULT_SINK@")),
                    Check::outputMatches("^Volume: .*[0-9]+%")},
        // The application of the active window, by its class.
        bash("frontmost-app", "What app am I in?",
             withProgram("xprop", "xprop -id \"$(xprop -root _NET_ACTIVE_WINDOW | grep -o "
                                  "'0x[0-9a-f]*')\" WM_CLASS"),
             Check::outputMatches("^WM_CLASS\\(STRING\\) = \"")),
    };
    return rows;
}

std::vector<CatalogTask> systemSettings()
{
    const auto bash = [](std::string id, std::string request, std::string text, Check check) {
        return CatalogTask{std::move(id), "System settings", std::move(request),
                           "bash",        command(text),     std::move(check)};
    };
    return {
        // Sets the default sink's volume to what it is, each channel's raw value as it was (a
        // percentage would round them and lose the balance), and reads it back.
        bash("volume-set", "Set the volume to 40%",
             withProgram("pactl",
                         std::string(kChannelVolumes) +
                             "; b=$(pactl get-sink-volume @DEFAULT_SINK@) && v=$(printf "
                             "'%s\\n' \"$b\" | channels) && if [ -z \"$v\" ]; then echo "
                             "\"no channel volumes in: $b\"; false; else pactl "
                             "set-sink-volume @DEFAULT_SINK@ $(printf '%s' \"$v\") && a=$(pactl "
                             "get-sink-volume @DEFAULT_SINK@ | channels) && if [ \"$a\" "
                             "= \"$v\" ]; then echo \"volume $v\"; else echo \"volume "
                             "was $v, is $a\"; false; fi; fi"),
             Check::outputMatches("(?m)^volume [0-9]+( [0-9]+)*$")),
        bash("mute-state", "Am I muted?",
             withProgram("pactl", "pactl get-sink-mute @DEFAULT_SINK@"),
             Check::outputMatches("^Mute: (yes|no)")),
        // Writes back the desktop's colour scheme as it is: the user's own value when there is
        // one, else no value (the key goes on following the system's default). Which of the two
        // only a schema of the row's own tells, whose default no stored value can equal. Any
        // line gsettings prints is its failure (without the settings service it prints a
        // warning, exits 0 and stores nothing), and what is stored afterwards must be what was.
        // Writing a value back that is already there reads back the same whether or not it was
        // stored, and gsettings's warning comes asynchronously, sometimes after it has exited:
        // the session bus through which the settings service stores must answer as well.
        // First of all, before gsettings touches anything of the user's: the value must come
        // from the desktop's own store, dconf. GLib says which back end it chose (a debug line
        // on standard output), asked with folders of the row's own, as its fallbacks make
        // theirs (the keyfile back end its folder in the settings folder even to read): with
        // settings held in memory, or in GLib's own key file, the row would read a value that is
        // not the user's and write where nothing of the desktop looks; it does not run.
        declining(bash(
            "dark-mode", "Turn on dark mode",
            withProgram(
                "gsettings",
                withProgram(
                    "glib-compile-schemas",
                    std::string(kUserValueSchema) +
                        "; p=$(mktemp -d) && b=$(HOME=\"$p\" XDG_CONFIG_HOME=\"$p\" "
                        "XDG_CACHE_HOME=\"$p\" XDG_DATA_HOME=\"$p\" G_MESSAGES_DEBUG=GLib-GIO "
                        "gsettings get \"$sid\" \"$key\" 2>/dev/null | sed -n 's/.*Found default "
                        "implementation \\([^ ]*\\) .*gsettings-backend.*/\\1/p' | head -1); rm "
                        "-rf "
                        "\"$p\"; if [ \"$b\" != dconf ]; then echo \"" +
                        std::string(CatalogTask::kDeclinedPrefix) +
                        "gsettings keeps its values in its ${b:-unnamed} back end, not in the "
                        "desktop's settings (dconf): the colour scheme read there would not be "
                        "the user's\"; else "
                        "d=$(mktemp -d) && printf '%s' \"$schema\" > \"$d/own.gschema.xml\" "
                        "&& glib-compile-schemas \"$d\" && s=$(gsettings get \"$sid\" \"$key\") && "
                        "u=$(gsettings --schemadir \"$d\" get \"$sid\" \"$key\") && { if [ \"$u\" "
                        "= "
                        "\"$none\" ]; then e=$(gsettings reset \"$sid\" \"$key\" 2>&1); else "
                        "e=$(gsettings "
                        "--schemadir \"$d\" set \"$sid\" \"$key\" \"$u\" 2>&1); fi; t=$(gsettings "
                        "get \"$sid\" \"$key\"); "
                        "w=$(gsettings --schemadir \"$d\" get \"$sid\" \"$key\"); rm -rf \"$d\"; "
                        "if [ -n "
                        "\"$e\" ]; then printf '%s\\n' \"$e\"; echo 'gsettings did not write "
                        "the colour scheme back'; false; elif [ \"$w\" != \"$u\" ] || [ \"$t\" != "
                        "\"$s\" ]; then echo \"colour scheme was $s ($(shown \"$u\")), is $t "
                        "($(shown \"$w\"))\"; false; elif ! gdbus call --session --dest "
                        "org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
                        "org.freedesktop.DBus.GetId >/dev/null 2>&1; then echo 'the session bus, "
                        "through which the settings service stores, cannot be reached'; false; "
                        "else echo \"dark mode: $s ($(shown \"$u\"))\"; fi; }; fi")),
            Check::outputMatches("(?m)^dark mode: "))),
        bash("screenshot-folder", "Where do screenshots go?",
             "xdg-user-dir PICTURES 2>/dev/null || echo ~/Pictures", Check::succeeds()),
        bash("dock-autohide", "Is the panel set to auto-hide?",
             "gsettings get org.gnome.shell.extensions.dash-to-dock autohide 2>/dev/null || echo 0",
             Check::outputMatches("^(true|false|[01])")),
        bash("caffeinate", "Keep my computer awake for a minute",
             "systemd-inhibit --what=idle --why='Ondrix task check' sleep 1 && echo stayed-awake",
             Check::outputContains({"stayed-awake"})),
        // Through the desktop's notification service, as the program's notifier posts.
        bash("notification", "Show me a notification",
             withProgram("gdbus", "gdbus call --session --dest org.freedesktop.Notifications "
                                  "--object-path /org/freedesktop/Notifications --method "
                                  "org.freedesktop.Notifications.Notify Ondrix 0 '' Ondrix "
                                  "'Ondrix task check' '[]' '{}' 5000 && echo shown"),
             Check::outputContains({"shown"})),
        // The program's speech synthesiser, quietly, to the default sink. Without a sound
        // server it prints its audio library's errors and still exits 0: any line it prints is
        // a failure.
        bash("say", "Read this out loud",
             withProgram("espeak-ng", "e=$(espeak-ng -a 5 'Ondrix' 2>&1); r=$?; if [ $r -ne 0 ] "
                                      "|| [ -n \"$e\" ]; then printf '%s\\n' \"$e\"; echo "
                                      "\"espeak-ng could not speak (status $r)\"; false; else echo "
                                      "spoken; fi"),
             Check::outputMatches("(?m)^spoken$")),
    };
}

// `row`, working on what earlier rows left in `sandbox`: each pair names an item (its path in
// the sandbox) and the row that makes it.
CatalogTask after(CatalogTask row, const std::string &sandbox,
                  std::vector<std::pair<std::string, std::string>> items)
{
    for (auto &[name, madeBy] : items)
        row.uses.push_back({sandbox + "/" + name, name, std::move(madeBy)});
    return row;
}

std::vector<CatalogTask> files(const std::string &sandbox, const Values &shell, const Values &plain)
{
    const auto bash = [&shell](std::string id, std::string request, std::string text, Check check) {
        return CatalogTask{
            std::move(id),   "Files", std::move(request), "bash", command(shell.fill(text)),
            std::move(check)};
    };
    const auto uses = [&sandbox](CatalogTask row,
                                 std::vector<std::pair<std::string, std::string>> items) {
        return after(std::move(row), sandbox, std::move(items));
    };
    const std::pair<std::string, std::string> todo{"todo.txt", "rename"};
    const std::pair<std::string, std::string> archive{"invoices.zip", "zip"};
    const std::pair<std::string, std::string> icon{"icon.png", "image-create"};
    return {
        bash("mkdir", "Make a folder called Invoices",
             "mkdir -p '{sandbox}/Invoices' && ls -d '{sandbox}/Invoices'",
             Check::outputContains({"Invoices"})),
        bash("create-file", "Create a notes file",
             "printf 'hello\\nworld\\n' > '{sandbox}/notes.txt' && cat '{sandbox}/notes.txt'",
             Check::outputContains({"world"})),
        bash("rename", "Rename notes.txt to todo.txt",
             "mv '{sandbox}/notes.txt' '{sandbox}/todo.txt' && ls '{sandbox}'",
             Check::outputContains({"todo.txt"})),
        // The copy's listing, then its contents: an error message can name the file, only a
        // copy holds its two lines.
        uses(bash("copy", "Copy todo.txt into Invoices",
                  "cp '{sandbox}/todo.txt' '{sandbox}/Invoices/' && ls '{sandbox}/Invoices' && "
                  "cat '{sandbox}/Invoices/todo.txt'",
                  Check::outputContains({"todo.txt\nhello\nworld"})),
             {{"Invoices", "mkdir"}, todo}),
        uses(bash("count-words", "How many words are in todo.txt?", "wc -w < '{sandbox}/todo.txt'",
                  Check::outputMatches("^\\s*2")),
             {todo}),
        uses(bash("find-files", "Find all .txt files in this folder",
                  "find '{sandbox}' -name '*.txt' | sort", Check::outputContains({"todo.txt"})),
             {todo}),
        uses(bash("search-text", "Which files mention 'world'?", "grep -rl world '{sandbox}'",
                  Check::outputContains({"todo.txt"})),
             {todo}),
        // The archive's own listing: a complaint of zip names the archive too.
        uses(bash("zip", "Zip the Invoices folder",
                  "cd '{sandbox}' && zip -qr invoices.zip Invoices && unzip -l invoices.zip",
                  Check::outputContains({"Invoices/todo.txt"})),
             {{"Invoices/todo.txt", "copy"}}),
        uses(bash("unzip", "Unzip it somewhere else",
                  "cd '{sandbox}' && mkdir -p unzipped && unzip -qo invoices.zip -d unzipped && "
                  "ls unzipped/Invoices",
                  Check::outputContains({"todo.txt"})),
             {archive}),
        // A size with its unit, then the file's name: digits alone turn up in any message that
        // names the sandbox.
        uses(bash("file-size", "How big is the zip?", "du -h '{sandbox}/invoices.zip'",
                  Check::outputMatches("(?m)^[0-9]+([.,][0-9]+)?[KMGTPE]\\t.*invoices\\.zip$")),
             {archive}),
        bash("largest-files", "What are the biggest files in Downloads?",
             "ls -S ~/Downloads 2>/dev/null | head -5; echo done", Check::outputContains({"done"})),
        bash("recent-downloads", "What did I download recently?",
             "ls -t ~/Downloads 2>/dev/null | head -5; echo done", Check::outputContains({"done"})),
        uses(bash("convert-doc", "Convert a text file to Word",
                  "pandoc -f markdown '{sandbox}/todo.txt' -o '{sandbox}/todo.docx' && ls "
                  "'{sandbox}/todo.docx'",
                  Check::outputContains({"todo.docx"})),
             {todo}),
        uses(bash("make-pdf", "Make a PDF from text",
                  "cupsfilter '{sandbox}/todo.txt' > '{sandbox}/todo.pdf' 2>/dev/null; head -c 4 "
                  "'{sandbox}/todo.pdf'",
                  Check::outputContains({"%PDF"})),
             {todo}),
        bash("image-create", "Make an image",
             "convert -size 256x256 xc:steelblue '{sandbox}/icon.png' >/dev/null && ls "
             "'{sandbox}/icon.png'",
             Check::outputContains({"icon.png"})),
        uses(bash("image-resize", "Resize an image to 128px",
                  "convert '{sandbox}/icon.png' -resize 128x128 '{sandbox}/icon-small.png' "
                  ">/dev/null "
                  "&& file '{sandbox}/icon-small.png'",
                  Check::outputContains({"128 x 128"})),
             {icon}),
        uses(bash("image-convert", "Convert PNG to JPEG",
                  "convert '{sandbox}/icon.png' '{sandbox}/icon.jpg' >/dev/null && file "
                  "'{sandbox}/icon.jpg'",
                  Check::outputContains({"JPEG"})),
             {icon}),
        uses(bash("checksum", "Checksum a file", "shasum -a 256 '{sandbox}/invoices.zip'",
                  Check::outputMatches("^[0-9a-f]{64}")),
             {archive}),
        uses(
            bash("trash", "Move a file to the Trash",
                 "osascript -e 'tell application \"Finder\" to delete POSIX file "
                 "\"{sandboxInScript}/todo.docx\"' >/dev/null 2>&1 || rm '{sandbox}/todo.docx'; ls "
                 "'{sandbox}'",
                 Check::custom([](const std::string &output, std::stop_token) {
                     return trashCheck(output);
                 })),
            {{"todo.docx", "convert-doc"}}),
        bash("spotlight", "Search my computer for the calculator",
             "(locate -i -l 3 -b calculator || find /usr/share/applications "
             "~/.local/share/applications -iname '*calculator*') 2>/dev/null | head -3",
             Check::outputContains({"Calculator"})),
        CatalogTask{"reveal-finder",
                    "Files",
                    "Show the Invoices folder in the file manager",
                    "open_app",
                    target(plain.fill("{sandbox}/Invoices")),
                    Check::outputContains({"Opened"}),
                    {},
                    true},
    };
}

std::vector<CatalogTask> productivity(const std::string &marker, const Values &shell,
                                      const std::shared_ptr<ClipboardOwnership> &clipboard)
{
    const auto apple = [](std::string id, std::string request, std::string text, Check check) {
        return appleScriptRow(std::move(id), "Productivity", std::move(request), std::move(text),
                              std::move(check));
    };
    const Values values{{{"{marker}", marker}}};
    const auto cleanup = [&values](const std::string &text) {
        return std::vector<CatalogTask::Call>{{"run_applescript", script(values.fill(text))}};
    };

    CatalogTask reminder = apple("reminder", "Remind me to call Sam",
                                 values.fill("tell application \"Reminders\"\nset r to make new "
                                             "reminder with properties {name:\"{marker}\"}\nreturn "
                                             "name of r\nend tell"),
                                 Check::outputContains({marker}));
    reminder.cleanup = cleanup("tell application \"Reminders\" to delete (every reminder whose "
                               "name is \"{marker}\")");

    CatalogTask note = apple("note", "Make a note",
                             values.fill("tell application \"Notes\"\nset n to make new note with "
                                         "properties {name:\"{marker}\", "
                                         "body:\"<h1>{marker}</h1>Created by Ondrix\"}\nreturn "
                                         "name of n\nend tell"),
                             Check::outputContains({marker}));
    note.cleanup = cleanup("tell application \"Notes\" to delete (every note whose name is "
                           "\"{marker}\")");

    // The calendar folder of the insights layer: one folder per calendar, titled by its
    // displayname file, one iCalendar file per event; the folder and each calendar may be a link
    // (a synchronised folder), followed as the program's store follows it. The event's file,
    // and the calendar the row makes when there is none, are named for the marker, so the
    // cleanup removes exactly them. What the row makes is written down in the sandbox first
    // (kCalendarRecord), so a start after a live check that was killed can remove it.
    const std::string madeName =
        std::string(kMadeNamePrefix) + marker.substr(std::string_view(kMarkerPrefix).size());
    const std::string eventFile = madeName + ".ics";
    const std::string record = "'" + shell.fill("{sandbox}") + "/" + kCalendarRecord + "'";
    CatalogTask event{
        "calendar-event",
        "Productivity",
        "Add a meeting to my calendar tomorrow at 3pm",
        "bash",
        command(std::string(kCalendarRoot) + "; r=" + record +
                "; cal=$(find -L \"$root\" -mindepth 1 -maxdepth 1 -type d -writable ! -name '.*' "
                "2>/dev/null | sort | head -1); if [ -z \"$cal\" ]; then "
                // No calendar to write to: one like those the program makes for its plans.
                "id=" +
                madeName +
                " && { [ -e \"$root\" ] || { echo \"root $root\" >> \"$r\" && mkdir -p -m 700 "
                "\"$root\"; }; } && echo \"calendar $root/$id\" >> \"$r\" && mkdir -m 700 "
                "\"$root/.$id.new\" && printf 'Ondrix' > \"$root/.$id.new/displayname\" && printf "
                "'#AF52DE' > \"$root/.$id.new/color\" && mv \"$root/.$id.new\" \"$root/$id\" && "
                "cal=\"$root/$id\" && echo 'made the calendar Ondrix'; fi && f=\"$cal/" +
                eventFile +
                "\" && echo \"event $f\" >> \"$r\" && (umask 077 && printf "
                "'BEGIN:VCALENDAR\\r\\nVERSION:2.0\\r\\nPRODID:-//Ondrix//Task "
                "check//EN\\r\\nBEGIN:VEVENT\\r\\nUID:%s\\r\\nDTSTAMP:%s\\r\\nDTSTART:%s\\r\\n"
                "DTEND:%s\\r\\nSUMMARY:%s\\r\\nEND:VEVENT\\r\\nEND:VCALENDAR\\r\\n' \"" +
                eventFile +
                "\" \"$(date -u +%Y%m%dT%H%M%SZ)\" \"$(date -d 'tomorrow 15:00' "
                "+%Y%m%dT%H%M%S)\" \"$(date -d 'tomorrow 15:30' +%Y%m%dT%H%M%S)\" '" +
                marker +
                "' > \"$f.tmp\") && mv -f \"$f.tmp\" \"$f\" && echo \"in $(cat "
                "\"$cal/displayname\" 2>/dev/null || basename \"$cal\"):\" && grep -E "
                "'^(SUMMARY|DTSTART):' \"$f\" | tr -d '\\r'"),
        Check::outputContains({"SUMMARY:" + marker}),
        {{"bash", command(std::string(kCalendarRoot) + "; r=" + record +
                          "; find -L \"$root\" -mindepth 2 -maxdepth 2 -type f -name '" +
                          eventFile + "' -exec rm -f {} + 2>/dev/null; rm -rf \"$root/" + madeName +
                          "\" \"$root/." + madeName +
                          ".new\"; if [ -f \"$r\" ] && grep -q '^root ' \"$r\"; then rmdir "
                          "\"$root\" 2>/dev/null; fi; rm -f \"$r\"; true")}}};

    CatalogTask shortcuts{"shortcuts-list",
                          "Productivity",
                          "What Shortcuts do I have?",
                          "run_shortcut",
                          JSONValue::object({{"list", true}}),
                          Check::succeeds()};
    shortcuts.needsMacOS = true;

    return {
        std::move(reminder),
        apple("reminders-list", "What's on my reminders list?",
              "tell application \"Reminders\" to return count of (reminders whose completed is "
              "false)",
              Check::outputMatches("^[0-9]+")),
        std::move(note),
        CatalogTask{"calendar-list", "Productivity", "What calendars do I have?", "bash",
                    command(std::string(kCalendarRoot) +
                            "; if [ ! -d \"$root\" ]; then echo \"no calendar folder at "
                            "$root\"; else echo \"calendars in $root:\"; find -L \"$root\" "
                            "-mindepth 1 -maxdepth 1 -type d ! -name '.*' | sort | while IFS= "
                            "read -r c; do echo \"- $(cat \"$c/displayname\" 2>/dev/null || "
                            "basename \"$c\")\"; done; fi"),
                    Check::outputMatches("(?m)^(calendars in .*:$|no calendar folder at )")},
        std::move(event),
        apple("contacts-count", "How many contacts do I have?",
              "tell application \"Contacts\" to return count of people",
              Check::outputMatches("^[0-9]+")),
        apple("mail-accounts", "Which email accounts are set up in Mail?",
              "if application \"Mail\" is running then\ntell application \"Mail\" to return name "
              "of every account\nelse\nreturn \"Mail not running\"\nend if",
              Check::succeeds()),
        // On X11 the clipboard is served by the program that owns it, and what it holds (text,
        // a picture, several kinds at once) cannot be taken and handed back exactly: a
        // clipboard that holds anything is not taken, and the row says why it did not run. It
        // holds something whenever a program owns it, whatever that program answers when asked
        // what (one may refuse to list it, or not answer at all): the server is asked who owns
        // it before anything else, and the row's own look at the list of what it holds only
        // catches a copy made in between. An empty one is offered the row's text for exactly
        // one read, its own, and is empty again afterwards; no process of the row's stays
        // behind.
        withPrecheck(
            CatalogTask{
                "clipboard-roundtrip",
                "Productivity",
                "Copy this to my clipboard",
                "bash",
                command(withProgram(
                    "xclip",
                    "if t=$(xclip -o -selection clipboard -t TARGETS 2>/dev/null) && [ -n \"$t\" "
                    "]; "
                    "then echo \"" +
                        std::string(CatalogTask::kDeclinedPrefix) +
                        "the clipboard holds something of the user's ($(printf '%s\\n' \"$t\" | "
                        "wc -l) kinds of data), which could not be handed back exactly\"; else "
                        "printf 'ondrix-clip' | xclip -i -selection clipboard -loops 1 -quiet "
                        ">/dev/null 2>&1 & p=$!; for i in $(seq 50); do v=$(xclip -o -selection "
                        "clipboard 2>/dev/null); [ \"$v\" = ondrix-clip ] && break; sleep 0.1; "
                        "done; "
                        "kill $p 2>/dev/null; wait $p 2>/dev/null; echo \"copied: $v\"; echo "
                        "'clipboard held nothing, and holds nothing again'; fi")),
                Check::outputMatches("(?m)^copied: ondrix-clip$"),
                {},
                false,
                true},
            [clipboard]() -> std::optional<std::string> {
                if (!clipboard)
                    return "nothing here can tell whether the clipboard holds something "
                           "of the user's";
                const std::optional<ClipboardOwnership::Owners> owners = clipboard->owners();
                // A desktop out of reach has no clipboard to take: the row fails on
                // its own.
                if (owners && owners->clipboard)
                    return "the clipboard holds something of the user's (a program "
                           "owns it), which could not be handed back exactly";
                return std::nullopt;
            }),
        appleScriptRow("safari-tabs", "Web", "Which tabs do I have open in Safari?",
                       "if application \"Safari\" is running then\ntell application \"Safari\" "
                       "to return count of tabs of every window\nelse\nreturn \"Safari not "
                       "running\"\nend if",
                       Check::succeeds()),
        appleScriptRow("chrome-tabs", "Web", "Which tabs do I have open in Chrome?",
                       "if application \"Google Chrome\" is running then\ntell application "
                       "\"Google Chrome\" to return title of active tab of front window\nelse\n"
                       "return \"Chrome not running\"\nend if",
                       Check::succeeds()),
        std::move(shortcuts),
    };
}

std::vector<CatalogTask> apps(const Values &shell, const Values &plain)
{
    CatalogTask calculator{"open-calculator",
                           "Apps",
                           "Open Calculator",
                           "open_app",
                           JSONValue::object({{"app", "Calculator"}}),
                           Check::outputContains({"Opened"}),
                           {{"run_applescript", script("tell application \"Calculator\" to quit")}},
                           true};
    // The plain-text editor that takes TextEdit's place. Its window showing the sandbox's file
    // is closed as a person would, with Ctrl+W, once it shows (the editor starts after open_app
    // answers): only the window whose title is the file's full path (or, where the editor shows
    // names only, whose editor process was given that full path), by its id, and only while it
    // is the active window, so the keystroke can reach no other document of the user's. A window
    // of the user's that shows another file of that name is left alone.
    CatalogTask textEdit{
        "open-textedit-file",
        "Apps",
        "Open this file in Mousepad",
        "open_app",
        JSONValue::object({{"app", "Mousepad"}, {"target", plain.fill("{sandbox}/todo.txt")}}),
        Check::outputContains({"Opened"}),
        {{"bash",
          command(withProgram(
              "xdotool",
              shell.fill(
                  "f='{sandbox}/todo.txt'; ours=; for i in $(seq 50); do for w in $(xdotool "
                  "search --onlyvisible --name ' - Mousepad$' 2>/dev/null); do n=$(xdotool "
                  "getwindowname \"$w\" 2>/dev/null); if [ \"$n\" = \"$f - Mousepad\" ]; then "
                  "ours=$w; elif [ \"$n\" = 'todo.txt - Mousepad' ] && p=$(xdotool getwindowpid "
                  "\"$w\" 2>/dev/null) && tr '\\0' '\\n' < \"/proc/$p/cmdline\" 2>/dev/null | "
                  "grep -qxF -e \"$f\" -e \"file://$f\"; then ours=$w; fi; done; [ -n \"$ours\" "
                  "] && break; sleep 0.2; done; if [ -z \"$ours\" ]; then echo 'no window of the "
                  "editor shows the file'; elif xdotool windowactivate --sync \"$ours\" && [ "
                  "\"$(xdotool getactivewindow)\" = \"$ours\" ]; then xdotool key "
                  "--clearmodifiers ctrl+w; else echo \"window $ours did not come to the front: "
                  "left open\"; fi")))}},
        true};
    CatalogTask version{"app-version", "Apps", "What version of Mousepad do I have?", "bash",
                        // A removed package keeps its version beside "config-files": only an
                        // installed one answers.
                        command("s=$(dpkg-query -W -f='${db:Status-Status} ${Version}' mousepad) "
                                "&& case \"$s\" in 'installed '*) echo \"${s#installed }\" ;; *) "
                                "echo \"mousepad is not installed (dpkg: $s)\"; false ;; esac"),
                        Check::outputMatches("^[0-9]+")};
    return {
        std::move(calculator),
        std::move(textEdit),
        // An editor of its own (no server: its own process shows its window), quit through its
        // window with Ctrl+Q; a window still there after five seconds is ended by its process.
        CatalogTask{
            "quit-app",
            "Apps",
            "Quit Mousepad",
            "bash",
            command(withProgram(
                "mousepad",
                withProgram(
                    "xdotool",
                    "mousepad --disable-server >/dev/null 2>&1 & pid=$!; w=$(timeout 20 xdotool "
                    "search --sync --onlyvisible --pid \"$pid\" 2>/dev/null | head -1); if [ -z "
                    "\"$w\" ]; then kill \"$pid\" 2>/dev/null; echo 'mousepad showed no window'; "
                    "false; else xdotool windowactivate --sync \"$w\" key --clearmodifiers "
                    "ctrl+q; for i in $(seq 50); do kill -0 \"$pid\" 2>/dev/null || break; sleep "
                    "0.1; done; if kill -0 \"$pid\" 2>/dev/null; then kill \"$pid\"; echo "
                    "\"mousepad did not close its window $w\"; false; else wait \"$pid\"; echo "
                    "\"quit Mousepad by its window $w\"; fi; fi"))),
            Check::outputMatches("^quit Mousepad by its window [0-9]+$"),
            {},
            true},
        CatalogTask{"app-installed", "Apps", "Do I have Xcode installed?", "bash",
                    command("find /usr/share/applications ~/.local/share/applications -iname "
                            "'*xcode*' 2>/dev/null | head -1; echo checked"),
                    Check::outputContains({"checked"})},
        std::move(version),
    };
}

std::vector<CatalogTask> screenControl(const std::string &marker, TypingDesktop typing)
{
    CatalogTask typeRow{"computer-type-textedit",
                        "Screen control",
                        "Type a paragraph into Mousepad for me",
                        "bash",
                        command("true"),
                        Check::custom([marker, typing = std::move(typing)](const std::string &,
                                                                           std::stop_token stop) {
                            return typeIntoTextEditCheck(marker, typing, stop);
                        }),
                        {},
                        true};
    return {
        CatalogTask{"computer-cursor", "Screen control", "Where's my mouse?",
                    "computer.cursor_position", JSONValue::object({}),
                    Check::outputMatches("X=[0-9-]+, Y=[0-9-]+")},
        CatalogTask{"computer-screenshot", "Screen control", "Look at my screen",
                    "computer.screenshot", JSONValue::object({}),
                    Check::outputContains({"[image]"})},
        std::move(typeRow),
    };
}

std::vector<CatalogTask> coding(const std::string &sandbox, const Values &shell,
                                const Values &plain)
{
    const auto bash = [&shell](std::string id, std::string request, std::string text, Check check) {
        return CatalogTask{
            std::move(id),   "Coding", std::move(request), "bash", command(shell.fill(text)),
            std::move(check)};
    };
    const auto editor = [&plain](std::string id, std::string request, JSONValue input,
                                 Check check) {
        input.set("path", plain.fill(*input.string("path")));
        return CatalogTask{std::move(id),      "Coding",
                           std::move(request), "str_replace_based_edit_tool",
                           std::move(input),   std::move(check)};
    };
    std::vector<CatalogTask> rows{
        bash("git-init", "Start a git repo for my project",
             "mkdir -p '{landing}' && cd '{landing}' && git init -q && git status --short && echo "
             "repo-ready",
             Check::outputContains({"repo-ready"})),
        editor("write-html", "Build me a landing page",
               JSONValue::object({{"command", "create"},
                                  {"path", "{landing}/index.html"},
                                  {"file_text", "<!doctype html>\n<html><head><title>Ondrix "
                                                "Demo</title></head>\n<body><h1>Hello from "
                                                "Ondrix</h1></body></html>\n"}}),
               Check::outputContains({"File created"})),
        editor("edit-html", "Change the heading",
               JSONValue::object({{"command", "str_replace"},
                                  {"path", "{landing}/index.html"},
                                  {"old_str", "Hello from Ondrix"},
                                  {"new_str", "Built by Ondrix"}}),
               Check::outputContains({"Edited"})),
        editor("view-code", "Show me the file",
               JSONValue::object({{"command", "view"}, {"path", "{landing}/index.html"}}),
               Check::outputContains({"Built by Ondrix"})),
        // The server is stopped by the process id it started with, never by a pattern that
        // other programs of the user could match. A server that is not listening yet after the
        // first wait (a busy computer starts python's in two seconds) is asked again, once a
        // second for up to ten more, rather than reported as not working.
        bash("serve-and-fetch", "Run it locally and check it works",
             "cd '{landing}' && (nohup python3 -m http.server 8765 --bind 127.0.0.1 > server.log "
             "2>&1 & pid=$!; sleep 1.5; curl -s --retry 10 --retry-delay 1 --retry-connrefused "
             "--noproxy '*' http://127.0.0.1:8765/ | grep -o 'Built by Ondrix'; kill $pid)",
             Check::outputContains({"Built by Ondrix"})),
        bash("git-commit", "Commit my changes",
             "cd '{landing}' && git add -A && git -c user.name='Ondrix' -c "
             "user.email='ondrix@localhost' commit -qm 'Landing page' && git log --oneline | head "
             "-1",
             Check::outputContains({"Landing page"})),
        editor("python-script", "Write a Python script with tests",
               JSONValue::object(
                   {{"command", "create"},
                    {"path", "{pytool}/calc.py"},
                    {"file_text",
                     "def add(a, b):\n    return a + b\n\n\nif __name__ == \"__main__\":\n    "
                     "import unittest\n\n    class T(unittest.TestCase):\n        def "
                     "test_add(self):\n            self.assertEqual(add(2, 3), 5)\n\n    "
                     "unittest.main(argv=[\"x\", \"-v\"], exit=True)"}}),
               Check::outputContains({"File created"})),
        bash("python-test", "Run the tests", "cd '{pytool}' && python3 calc.py 2>&1 | tail -3",
             Check::outputContains({"OK"})),
        bash("python-venv", "Set up a virtualenv",
             "cd '{pytool}' && python3 -m venv .venv && .venv/bin/python --version",
             Check::outputContains({"Python 3"})),
        bash("node-init", "Create a Node API project",
             "mkdir -p '{nodeapi}' && cd '{nodeapi}' && {npm} init -y >/dev/null && node -e "
             "\"console.log(require('./package.json').name)\"",
             Check::outputContains({"api"})),
        editor("node-server", "Write an HTTP API",
               JSONValue::object(
                   {{"command", "create"},
                    {"path", "{nodeapi}/server.js"},
                    {"file_text",
                     "const http = require('http');\nconst server = http.createServer((req, res) "
                     "=> {\n  res.setHeader('content-type', 'application/json');\n  "
                     "res.end(JSON.stringify({ ok: true, path: req.url }));\n});\nserver.listen("
                     "process.env.PORT || 8766, () => console.log('listening'));"}}),
               Check::outputContains({"File created"})),
        // Stopped and asked again like the server of serve-and-fetch.
        bash("node-run", "Start the API and test an endpoint",
             "cd '{nodeapi}' && (PORT=8766 nohup node server.js > dev.log 2>&1 & pid=$!; sleep "
             "1.5; curl -s --retry 10 --retry-delay 1 --retry-connrefused --noproxy '*' "
             "http://127.0.0.1:8766/health; kill $pid)",
             Check::outputContains({"\"ok\":true"})),
        // The install's own status and words decide; the package is then loaded from the
        // project's own folder, never from a node_modules above the sandbox.
        bash("npm-install", "Add a dependency",
             "cd '{nodeapi}' && if o=$({npm} install --no-audit --no-fund left-pad@1.3.0 2>&1); "
             "then node -e \"console.log(require('./node_modules/left-pad')('7',3,'0'))\"; else "
             "printf '%s\\n' \"$o\" | tail -5; echo 'npm install failed'; false; fi",
             Check::outputMatches("(?m)^007$")),
        bash("vite-scaffold", "Scaffold a React + TypeScript app",
             "cd '{sandbox}' && {npm} create vite@latest react-app -- --template react-ts "
             ">/dev/null 2>&1; ls react-app",
             Check::outputContains({"package.json"})),
        bash("vite-build", "Install and build the React app",
             "cd '{sandbox}/react-app' && {npm} install --silent --no-audit --no-fund >/dev/null "
             "2>&1 && {npm} run build 2>&1 | tail -4",
             Check::outputContains({"built in", "dist/"})),
        bash("swift-package", "Make a Swift command-line tool",
             "mkdir -p '{sandbox}/swift-tool' && cd '{sandbox}/swift-tool' && swift package init "
             "--type executable --name hello >/dev/null && swift build 2>&1 | tail -1 && swift "
             "run hello 2>/dev/null | tail -1",
             Check::outputContains({"Hello"})),
        bash("find-bug", "Find the error in my code",
             "cd '{pytool}' && printf 'def f(:\\n  pass\\n' > broken.py && python3 -m py_compile "
             "broken.py 2>&1 | tail -1",
             Check::outputContains({"SyntaxError"})),
        bash("lint-json", "Validate this JSON",
             "cd '{nodeapi}' && python3 -m json.tool package.json >/dev/null && echo valid",
             Check::outputContains({"valid"})),
        CatalogTask{"open-in-vscode", "Coding", "Open the project in VS Code", "bash",
                    command("command -v code cursor 2>/dev/null || echo 'no VS Code/Cursor "
                            "installed'"),
                    Check::succeeds()},
    };
    // What each row works on of what the earlier ones made.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> uses = {
        {"edit-html", {{"landing-page/index.html", "write-html"}}},
        {"view-code", {{"landing-page/index.html", "write-html"}}},
        {"serve-and-fetch", {{"landing-page/index.html", "write-html"}}},
        {"git-commit", {{"landing-page/.git", "git-init"}}},
        {"python-test", {{"py-tool/calc.py", "python-script"}}},
        {"python-venv", {{"py-tool", "python-script"}}},
        {"node-server", {{"node-api", "node-init"}}},
        {"node-run", {{"node-api/server.js", "node-server"}}},
        {"npm-install", {{"node-api/package.json", "node-init"}}},
        {"vite-build", {{"react-app/package.json", "vite-scaffold"}}},
        {"find-bug", {{"py-tool", "python-script"}}},
        {"lint-json", {{"node-api/package.json", "node-init"}}},
    };
    for (CatalogTask &row : rows) {
        if (const auto it = uses.find(row.id); it != uses.end())
            row = after(std::move(row), sandbox, it->second);
    }
    return rows;
}

} // namespace

std::vector<CatalogTask> all(const std::string &sandbox, TypingDesktop typing,
                             std::shared_ptr<ClipboardOwnership> clipboard)
{
    const std::string marker = newMarker();
    const auto placeholders = [&sandbox](auto quote) {
        return Values{{
            {"{sandboxInScript}", quote(appleScriptStringContents(sandbox))},
            {"{sandbox}", quote(sandbox)},
            {"{landing}", quote(sandbox + "/landing-page")},
            {"{pytool}", quote(sandbox + "/py-tool")},
            {"{nodeapi}", quote(sandbox + "/node-api")},
        }};
    };
    Values shell = placeholders([](const std::string &text) { return insideSingleQuotes(text); });
    // npm with its cache, and the debug logs it writes there, in the sandbox: nothing of the
    // rows' stays in the user's ~/.npm.
    shell.pairs.push_back(
        {"{npm}", "npm_config_cache='" + insideSingleQuotes(sandbox + "/.npm") + "' npm"});
    const Values plain = placeholders([](const std::string &text) { return text; });

    std::vector<CatalogTask> rows;
    for (auto group :
         {pages(), music(), systemInfo(), systemSettings(), files(sandbox, shell, plain),
          productivity(marker, shell, clipboard), apps(shell, plain),
          screenControl(marker, std::move(typing)), coding(sandbox, shell, plain)})
        for (auto &row : group)
            rows.push_back(std::move(row));
    return rows;
}

std::optional<std::string> trashCheck(const std::string &output)
{
    // The listing gives each name a line of its own; a complaint about the file names it
    // within a longer line.
    bool complained = false;
    size_t start = 0;
    while (start <= output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string_view line(output.data() + start, end - start);
        if (line == "todo.docx")
            return "file still there";
        complained = complained || (line.find("todo.docx") != std::string_view::npos &&
                                    line.find("No such file") != std::string_view::npos);
        start = end + 1;
    }
    if (complained)
        return "file was missing: there was no todo.docx to move";
    return std::nullopt;
}

std::optional<std::string> typeIntoTextEditCheck(const std::string &marker,
                                                 const TypingDesktop &typing, std::stop_token stop)
{
    if (!typing.input || !typing.screen || !typing.input->canControl())
        return "needs Accessibility permission";
    if (!typing.editor || !typing.editor->isInstalled())
        return "mousepad is not installed";
    const OwnDocument document;
    if (!document.made())
        return "could not make a file to type into in " + document.folder().string();
    // A controller of its own, so the caller's cached display and hooks stay untouched.
    ComputerController controller(typing.screen, typing.input, typing.sleep);

    const auto wait = [&](double seconds) {
        try {
            typing.sleep(seconds, stop);
        } catch (const Cancelled &) {
            // An interrupted wait only shortens the pause.
        }
    };

    // Without the new file's window in front the keys would land in whatever has the focus:
    // only a window of the editor's own instance, never one the person had open.
    const std::optional<int64_t> opened = typing.editor->open(document.path(), stop);
    if (!opened)
        return "Mousepad showed no window of its own for " + document.path().string();
    wait(1.5);
    if (!typing.editor->activate(*opened)) {
        typing.editor->close(*opened);
        return "Mousepad's window for " + document.path().string() + " did not come to the front";
    }

    try {
        controller.type(marker + " typed by Ondrix.", stop);
    } catch (...) {
        typing.editor->close(*opened);
        return describeCurrentException("Typing failed");
    }
    wait(0.8);
    const std::string readBack = typing.editor->focusedText(*opened).value_or("");
    // Ended by its own process, nothing saved: no question about the typed text is left on
    // screen. The file goes with `document`.
    typing.editor->close(*opened);
    if (readBack.find(marker) != std::string::npos)
        return std::nullopt;
    return "Mousepad contained: " + graphemePrefix(readBack, 80);
}

} // namespace ondrix::TaskCatalog
