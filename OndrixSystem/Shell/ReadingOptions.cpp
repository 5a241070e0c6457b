#include "OndrixSystem/Shell/ReadingOptions.h"

#include <map>
#include <set>
#include <string>

namespace ondrix::ReadingOptions {

namespace {

using ZshWords::Word;

// The harmless options of one program. Long options must be written in full: getopt takes any
// unambiguous start of a long name, and a start of a harmless name may be that of a writing one
// as well ("--o" of sort is --output), while a name written in full is always that option.
struct Entry
{
    // Letters that may stand alone or in a cluster ("-nr").
    std::string_view shortFlags;
    // Letters whose value is the rest of the word or the next word ("-k2", "-k 2").
    std::string_view shortValues;
    // Whole words: long options, or single-dash words where the program does not cluster.
    std::set<std::string_view> flags = {};
    // Words that take a value, attached with "=" or as the next word.
    std::set<std::string_view> values = {};
    // Words that take a value only when it is attached with "=".
    std::set<std::string_view> optionalValues = {};
    // Single-dash words are whole options, not clusters of letters.
    bool clusters = true;
    // At most this many operands (the next one would be written to); -1 for any number.
    int maxOperands = -1;
    // An operand the program would act on other than by reading it; null when none is.
    bool (*refusesOperand)(const Word &) = nullptr;
};

bool startsWith(const Word &word, char c)
{
    return !word.known.empty() && word.known.front() == c;
}

// date sets the clock from an operand that is no "+FORMAT".
bool setsTheClock(const Word &word)
{
    return !startsWith(word, '+');
}

// less runs a command given as "+cmd" at start ("+!cmd" runs a shell command).
bool runsLessCommand(const Word &word)
{
    return startsWith(word, '+');
}

// The binary tools read more options from "@file".
bool readsOptionsFile(const Word &word)
{
    return startsWith(word, '@');
}

// clang-format off
const std::map<std::string_view, Entry, std::less<>> &entries()
{
    static const std::map<std::string_view, Entry, std::less<>> table = {
        // Not -o/--output (the result's file), -T (temporary files), --compress-program.
        {"sort", {"bdfgiMhnRrVcCmsuz", "kSt",
                  {"--ignore-leading-blanks", "--dictionary-order", "--ignore-case",
                   "--general-numeric-sort", "--ignore-nonprinting", "--month-sort",
                   "--human-numeric-sort", "--numeric-sort", "--random-sort", "--reverse",
                   "--version-sort", "--merge", "--stable", "--unique", "--zero-terminated",
                   "--debug", "--help", "--version"},
                  {"--key", "--field-separator", "--buffer-size", "--parallel", "--sort",
                   "--random-source", "--files0-from"},
                  {"--check"}}},
        // A second operand is the output file.
        {"uniq", {"cdDiuz", "fsw",
                  {"--count", "--repeated", "--ignore-case", "--unique", "--zero-terminated",
                   "--help", "--version"},
                  {"--skip-fields", "--skip-chars", "--check-chars"},
                  {"--all-repeated", "--group"}, true, 1}},
        // A second operand is the output file (patched in place with -r).
        {"xxd", {"", "",
                 {"-a", "-autoskip", "-b", "-bits", "-C", "-capitalize", "-e", "-E", "-EBCDIC",
                  "-h", "-help", "-i", "-include", "-p", "-ps", "-postscript", "-plain", "-r",
                  "-revert", "-u", "-v", "-version", "-d"},
                 {"-c", "-cols", "-g", "-groupsize", "-l", "-len", "-n", "-name", "-o", "-s",
                  "-seek", "-R"},
                 {}, false, 1}},
        // Not -o (the listing's file) nor -R (a listing file in every folder with -H).
        {"tree", {"adlfxiqNQpugshDFvtcUrnCSXJA", "LPIHT",
                  {"--help", "--version", "--noreport", "--inodes", "--device", "--dirsfirst",
                   "--filesfirst", "--prune", "--matchdirs", "--ignore-case", "--du", "--si",
                   "--gitignore", "--metafirst"},
                  {"--charset", "--filelimit", "--timefmt", "--sort", "--gitfile"}}},
        // Not -i/--inplace (the file is rewritten).
        {"yq", {"CMenNPrjyYcsSv0h", "Iopf",
                {"--colors", "--no-colors", "--exit-status", "--null-input", "--no-doc",
                 "--prettyPrint", "--unwrapScalar", "--tojson", "--yaml-output",
                 "--yaml-roundtrip", "--compact-output", "--slurp", "--sort-keys",
                 "--raw-output", "--help", "--version", "--nul-output"},
                {"--indent", "--output-format", "--input-format", "--front-matter", "--arg",
                 "--argjson", "--from-file"}}},
        // Not --pre (a program that every file is passed through).
        {"rg", {"aciFhHIlLnNopPqsSuUvwxz0", "ABCdeEfgjmMrtT",
                {"--ignore-case", "--smart-case", "--case-sensitive", "--word-regexp",
                 "--line-regexp", "--invert-match", "--line-number", "--no-line-number",
                 "--files-with-matches", "--files-without-match", "--count", "--count-matches",
                 "--fixed-strings", "--pcre2", "--multiline", "--multiline-dotall",
                 "--unrestricted", "--hidden", "--no-ignore", "--no-ignore-vcs",
                 "--no-ignore-dot", "--no-ignore-global", "--no-ignore-parent", "--follow",
                 "--files", "--json", "--vimgrep", "--heading", "--no-heading",
                 "--with-filename", "--no-filename", "--column", "--no-column", "--null",
                 "--only-matching", "--pretty", "--quiet", "--text", "--binary",
                 "--search-zip", "--stats", "--trim", "--passthru", "--no-messages",
                 "--type-list", "--help", "--version", "--no-config", "--one-file-system",
                 "--crlf", "--byte-offset", "--include-zero"},
                {"--regexp", "--file", "--glob", "--iglob", "--type", "--type-not",
                 "--max-count", "--max-depth", "--max-columns", "--after-context",
                 "--before-context", "--context", "--replace", "--encoding", "--threads",
                 "--sort", "--sortr", "--color", "--colors", "--engine", "--max-filesize",
                 "--path-separator", "--context-separator", "--ignore-file"}}},
        // Not -x/--exec nor -X/--exec-batch (a program run on what is found).
        {"fd", {"HIusiglLpaF01q", "StEedcj",
                {"--hidden", "--no-ignore", "--no-ignore-vcs", "--unrestricted",
                 "--case-sensitive", "--ignore-case", "--glob", "--regex", "--fixed-strings",
                 "--absolute-path", "--list-details", "--follow", "--full-path", "--print0",
                 "--prune", "--one-file-system", "--show-errors", "--quiet", "--help",
                 "--version", "--strip-cwd-prefix"},
                {"--type", "--extension", "--exclude", "--size", "--changed-within",
                 "--changed-before", "--owner", "--max-depth", "--min-depth", "--exact-depth",
                 "--max-results", "--color", "--threads", "--search-path", "--base-directory",
                 "--path-separator", "--ignore-file", "--format"}}},
        // Not -C/--compile (writes a compiled magic file) nor -p (resets access times).
        {"file", {"bcEhiIklLNnrsvzZ0S", "efFmP",
                  {"--brief", "--checking-printout", "--mime", "--mime-type", "--mime-encoding",
                   "--keep-going", "--list", "--dereference", "--no-dereference", "--no-buffer",
                   "--no-pad", "--raw", "--special-files", "--uncompress",
                   "--uncompress-noreport", "--print0", "--extension", "--apple", "--help",
                   "--version", "--debug"},
                  {"--exclude", "--exclude-quiet", "--separator", "--files-from", "--magic-file",
                   "--parameter"}}},
        // Not -s/--set, and no operand other than +FORMAT (it sets the clock).
        {"date", {"uRI", "dfr",
                  {"--utc", "--universal", "--rfc-email", "--debug", "--help", "--version"},
                  {"--date", "--file", "--reference", "--resolution"},
                  {"--iso-8601", "--rfc-3339"}, true, -1, setsTheClock}},
        // Not -F/--file or -b/--boot, and no operand (they set the name).
        {"hostname", {"aAdfiIsyVh", "",
                      {"--alias", "--all-fqdns", "--domain", "--fqdn", "--long", "--ip-address",
                       "--all-ip-addresses", "--short", "--yp", "--nis", "--help", "--version"},
                      {}, {}, true, 0}},
        // An interface's name alone; anything after it configures the interface.
        {"ifconfig", {"asv", "", {}, {}, {}, true, 1}},
        // Not -o/-O (a log file), -k (a key file, which may set variables such as LESSOPEN)
        // nor a "+cmd" operand.
        {"less", {"aABcCdeEfFgGiIJKLmMnNqQrRsSuUVwWX", "bhjpPtTxyz",
                  {"--help", "--version", "--quit-if-one-screen", "--no-init",
                   "--RAW-CONTROL-CHARS", "--raw-control-chars", "--chop-long-lines",
                   "--LINE-NUMBERS", "--line-numbers", "--ignore-case", "--IGNORE-CASE",
                   "--quit-at-eof", "--QUIT-AT-EOF", "--squeeze-blank-lines"},
                  {"--pattern", "--prompt", "--tabs", "--shift"}, {}, true, -1,
                  runsLessCommand}},
        // Not --plugin (a library it loads), nor "@file" (options read from a file).
        {"nm", {"aABCDgjlnoprPsSuUvVhe", "tf",
                {"--debug-syms", "--demangle", "--no-demangle", "--dynamic", "--defined-only",
                 "--extern-only", "--line-numbers", "--numeric-sort", "--no-sort",
                 "--portability", "--print-armap", "--print-file-name", "--print-size",
                 "--reverse-sort", "--size-sort", "--special-syms", "--synthetic",
                 "--undefined-only", "--with-symbol-versions", "--without-symbol-versions",
                 "--help", "--version"},
                {"--format", "--radix", "--target"}, {}, true, -1, readsOptionsFile}},
        {"strings", {"adfwo", "ntesTU",
                     {"--all", "--data", "--print-file-name", "--include-all-whitespace",
                      "--help", "--version"},
                     {"--bytes", "--radix", "--encoding", "--output-separator", "--target",
                      "--unicode"},
                     {}, true, -1, readsOptionsFile}},
        // Not --pager (a program the output goes through).
        {"ag", {"aisSwvlLcQfuUztH0", "ABCGgmWp",
                {"--all-types", "--ignore-case", "--case-sensitive", "--smart-case",
                 "--word-regexp", "--invert-match", "--files-with-matches",
                 "--files-without-matches", "--count", "--literal", "--follow", "--unrestricted",
                 "--skip-vcs-ignores", "--search-zip", "--all-text", "--hidden", "--nocolor",
                 "--color", "--noheading", "--heading", "--nobreak", "--break", "--numbers",
                 "--nonumbers", "--column", "--vimgrep", "--stats", "--silent", "--null",
                 "--print0", "--filename", "--nofilename", "--nopager", "--one-device",
                 "--list-file-types", "--help", "--version", "--print-long-lines",
                 "--only-matching"},
                {"--after", "--before", "--context", "--file-search-regex", "--max-count",
                 "--width", "--depth", "--ignore", "--path-to-ignore", "--ignore-dir",
                 "--workers"}}},
        // zsh's printf -v assigns its result to a variable (PATH, say).
        {"printf", {"", "", {}, {}, {}}},
        // go list: not -toolexec or -exec (programs it runs), nor -export or -compiled (they
        // build), nor -mod (which may rewrite go.mod).
        {"go list", {"", "",
                     {"-e", "-json", "-m", "-deps", "-find", "-test", "-versions", "-u",
                      "-retracted"},
                     {"-f", "-tags"}, {"-json"}, false}},
    };
    return table;
}

// Their own options; what follows them is the command they run.
const std::map<std::string_view, Entry, std::less<>> &runners()
{
    static const std::map<std::string_view, Entry, std::less<>> table = {
        // Not -S/--split-string (a text split into the command and its words).
        {"env", {"i0v", "uC", {"--ignore-environment", "--null", "--debug", "-"},
                 {"--unset", "--chdir"}}},
        {"command", {"pvV", ""}},
    };
    return table;
}
// clang-format on

// Walks `args` under `entry`. Returns the index where it stopped (the first operand when
// `stopAtOperand`, else the end), or nothing when a word is no harmless option or operand.
std::optional<size_t> walk(const Entry &entry, std::span<const Word> args, bool stopAtOperand)
{
    bool endOfOptions = false;
    int operands = 0;
    bool uncounted = false; // an operand that may stand for several words
    auto value = [&](size_t &i) {
        if (i + 1 >= args.size())
            return true;
        ++i;
        return args[i].literal || args[i].isCertainlyOperand();
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const Word &word = args[i];
        const bool operand = endOfOptions || word.isCertainlyOperand();
        if (operand) {
            if (stopAtOperand)
                return i;
            if (entry.refusesOperand && entry.refusesOperand(word))
                return std::nullopt;
            ++operands;
            uncounted = uncounted || !word.literal;
            continue;
        }
        if (!word.literal)
            return std::nullopt; // may be an option of any kind
        const std::string_view text = word.value;
        if (text == "--") {
            endOfOptions = true;
            continue;
        }
        if (text.starts_with("--") || !entry.clusters) {
            const auto name = text.substr(0, text.find('='));
            if (entry.flags.contains(text))
                continue;
            if (entry.optionalValues.contains(name) && name.size() < text.size())
                continue;
            if (entry.optionalValues.contains(text))
                continue;
            if (entry.values.contains(name)) {
                if (name.size() == text.size() && !value(i))
                    return std::nullopt;
                continue;
            }
            return std::nullopt;
        }
        for (size_t j = 1; j < text.size(); ++j) {
            if (entry.shortValues.find(text[j]) != std::string_view::npos) {
                if (j + 1 == text.size() && !value(i))
                    return std::nullopt;
                break;
            }
            if (entry.shortFlags.find(text[j]) == std::string_view::npos)
                return std::nullopt;
        }
    }
    if (entry.maxOperands >= 0 && (operands > entry.maxOperands || uncounted))
        return std::nullopt;
    return args.size();
}

// find reads with its tests and its printing actions; -delete, -exec and its kin, and the
// actions that print to a file (-fprint, -fls …) are not listed. Options before the starting
// points (-H, -L, -P, -D, -O) are judged with the rest.
bool findOnlyReads(std::span<const Word> args)
{
    // clang-format off
    static const std::set<std::string_view> kFlags = {
        "-H", "-L", "-P", "-print", "-print0", "-ls", "-prune", "-quit", "-true", "-false",
        "-not", "-a", "-and", "-o", "-or", "-depth", "-d", "-mount", "-xdev", "-follow",
        "-noleaf", "-daystart", "-empty", "-nouser", "-nogroup", "-readable", "-writable",
        "-executable", "-warn", "-nowarn", "-ignore_readdir_race", "-noignore_readdir_race",
        "-help", "--help", "-version", "--version",
    };
    static const std::set<std::string_view> kValues = {
        "-D", "-name", "-iname", "-path", "-ipath", "-wholename", "-iwholename", "-regex",
        "-iregex", "-type", "-xtype", "-size", "-mtime", "-mmin", "-atime", "-amin", "-ctime",
        "-cmin", "-newer", "-anewer", "-cnewer", "-perm", "-user", "-group", "-uid", "-gid",
        "-links", "-inum", "-samefile", "-lname", "-ilname", "-maxdepth", "-mindepth",
        "-regextype", "-printf", "-fstype", "-used", "-context", "-files0-from",
    };
    // clang-format on
    for (size_t i = 0; i < args.size(); ++i) {
        const Word &word = args[i];
        if (word.isCertainlyOperand())
            continue; // a starting point, "!", "(", ")" or ","
        if (!word.literal)
            return false;
        const std::string_view text = word.value;
        // -newerXY compares times of two kinds; -Olevel sets the optimisation.
        const bool newer = text.size() == 8 && text.starts_with("-newer");
        if (kValues.contains(text) || newer) {
            if (++i < args.size() && !args[i].literal && !args[i].isCertainlyOperand())
                return false;
            continue;
        }
        if (!kFlags.contains(text) && !(text.size() == 3 && text.starts_with("-O")))
            return false;
    }
    return true;
}

} // namespace

bool hasEntry(std::string_view program)
{
    return program == "find" || entries().contains(program);
}

bool onlyReads(std::string_view program, std::span<const Word> args)
{
    if (program == "find")
        return findOnlyReads(args);
    const auto entry = entries().find(program);
    if (entry == entries().end())
        return true;
    if (program == "printf") // its format, then the values it formats
        return args.empty() || args.front().isCertainlyOperand() ||
               (args.front().literal && args.front().value == "--");
    return walk(entry->second, args, false).has_value();
}

std::optional<size_t> commandAfterOptions(std::string_view program, std::span<const Word> args)
{
    const auto entry = runners().find(program);
    if (entry == runners().end())
        return 0;
    return walk(entry->second, args, true);
}

} // namespace ondrix::ReadingOptions
