/*
 * Describes, program by program, which options and operands leave a command only reading and
 * printing, so that a classifier can ask about a command's words without running it. table() looks
 * a program's name up in one shared map, which tables() builds on the first call and which stays
 * unchanged from then on. An entry lists the options accepted; options that write files or run
 * programs are mostly kept out by simply not being listed. Where a list cannot decide, the entry
 * points to one of the small functions above it: they judge a single operand, an option's value,
 * or the command's words as a whole. Those functions answer about a Word that may be only partly
 * known, and most take the unknown part at its worst reading.
 */
#include "OndrixSystem/Shell/OptionTables.h"

#include "OndrixCore/Foundation/Text.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>

namespace ondrix::OptionTables {

namespace {

using ShellSyntax::Word;

// Looks only at the known start of the word, so false means "not known to start with c" rather
// than "surely starts with something else". Where that difference matters, the caller has to test
// literal and known as well, as readsOptionsFile and mayNameAFile do.
bool startsWith(const Word &word, char c)
{
    // front() on an empty string is undefined, so the emptiness test has to come first. It also
    // settles the result for a word with no known start: it matches no character.
    return !word.known.empty() && word.known.front() == c;
}

// date sets the clock from an operand that is no "+FORMAT".
bool setsTheClock(const Word &word)
{
    // The negation makes an unknown start count as setting the clock, because nothing proves that
    // the word is a format. "+%Y" gives false; "01021530", an empty word and a word with an
    // unknown start give true.
    return !startsWith(word, '+');
}

// less runs a command given as "+cmd" at start ("+!cmd" runs a shell command).
bool runsLessCommand(const Word &word)
{
    // Only the first character counts: "+G" and "+!ls" give true, while a file called "a+b" gives
    // false.
    return startsWith(word, '+');
}

// The binary tools read more options from "@file", in any word.
bool readsOptionsFile(const Word &word)
{
    // The second half covers a word whose very first character is unknown and could turn out to be
    // "@". Once the first character is known the rest does not matter, so "lib" followed by
    // something unknown gives false. A literal empty word also gives false, as it can name no
    // file.
    return startsWith(word, '@') || (!word.literal && word.known.empty());
}

// Brings readsOptionsFile into the two-argument form that refusesValue needs. The option's name
// goes unused because these tools replace "@file" in their raw words before they match options
// with values: in "-n @opts" the second word is expanded just as a bare "@opts" would be.
bool valueReadsOptionsFile(std::string_view, const Word &value)
{
    return readsOptionsFile(value);
}

// Whether the word surely names an http or https address: its known start says so. Any other
// scheme (gopher, ftp, file, dict, telnet …) reaches services that act on what they are sent,
// and a word without one lets the program guess.
bool isWebAddress(const Word &word)
{
    const std::string start = lowerASCII(word.known);
    // Both slashes belong to the test. A known start that breaks off at "http" or "http:/" fails,
    // because what follows could still make it something else.
    return start.starts_with("http://") || start.starts_with("https://");
}

// Gives the answer in the sense refusesOperand needs, where true refuses. A word that cannot be
// shown to be a web address is refused along with those that surely are none.
bool isNoWebAddress(const Word &word)
{
    return !isWebAddress(word);
}

// A value whose known start may be "@", by which curl reads a file and sends it.
bool mayNameAFile(const Word &value)
{
    // The first half is for a value with nothing known about its start, which might begin with
    // "@". A literal empty value is exempt, since it is known to hold no "@"; a value known to
    // start with another character is exempt too, whatever follows.
    return (value.known.empty() && !value.literal) || startsWith(value, '@');
}

// Judges one value in two stages: a test for "@" that applies whatever the option is, then rules
// for the few options whose value decides what curl sends, writes or contacts. Options are
// compared in both spellings with their dashes, so a new rule must name the short and the long
// form, or one of them slips through to the final false.
bool curlRefusesValue(std::string_view option, const Word &value)
{
    // Comes before the rules by option so that options without a rule are covered as well: -H, for
    // one, reads headers from a file when its value is "@file".
    if (mayNameAFile(value))
        return true;
    // The comparison is exact, so "GET" passes while "get", "POST" and "DELETE" are refused. A
    // value that is not wholly known is refused even if its start reads "GET", because the rest
    // could make it another method.
    if (option == "-X" || option == "--request")
        return !value.literal || (value.value != "GET" && value.value != "HEAD");
    // The two targets let through leave no file behind. The value must be literal, since a path
    // known only to start with "/dev/null" could go on to name something else.
    if (option == "-o" || option == "--output")
        return !value.literal || (value.value != "/dev/null" && value.value != "-");
    // The search covers the whole format, because the directive may stand anywhere in it:
    // "%{http_code}" passes, "done %output{log}" does not. A partly unknown format is refused, as
    // the unknown part could hold the directive.
    if (option == "-w" || option == "--write-out") // newer releases write with %output{file}
        return !value.literal || value.value.find("%output") != std::string::npos;
    if (option == "--url")
        return !isWebAddress(value);
    // Reached by the values of options with no rule of their own, such as --max-time or -A, once
    // the "@" test has let them through.
    return false;
}

// Forms a pair with wgetPrints: that function finds out whether an output option is there at all,
// and this one checks that its value is standard output. Neither is enough alone, since wget
// without -O saves a file and "-O page.html" saves one as well.
bool wgetRefusesValue(std::string_view option, const Word &value)
{
    // Only "-" passes. Unlike the rule for curl, this one also refuses /dev/null.
    if (option == "-O" || option == "--output-document")
        return !value.literal || value.value != "-";
    // Same exact comparison as for curl's -X: upper-case GET or HEAD, wholly known, or the value
    // is refused.
    if (option == "--method")
        return !value.literal || (value.value != "GET" && value.value != "HEAD");
    return false;
}

// wget saves what it fetches unless it prints it (-O -) or only checks the address.
bool wgetPrints(std::span<const Word> args)
{
    // Read as getopt reads the words: in "-UO" the O is -U's value, and a value written apart
    // is no option.
    const auto *wget = table("wget");
    // The body adds one more to i when an option's value is the next word, on top of the loop's
    // own step. If such an option is the last word, i ends up one past the size, and the "less
    // than" test still stops the loop.
    for (size_t i = 0; i < args.size(); ++i) {
        const auto &word = args[i];
        // word is a reference, so this view points into args itself and stays valid for the whole
        // turn of the loop.
        const std::string_view text = word.value;
        // Passes over words that are no option: operands, a lone "-", and words not wholly known.
        // Since an unknown word can never lead to true here, it is not mistaken for the output
        // option that the command needs. The length test also makes the reads of text[0] and
        // text[1] valid.
        if (!word.literal || text.size() < 2 || text[0] != '-')
            continue;
        // After "--" getopt takes every word as an operand, so a later "-O" would be an address
        // and not an option.
        if (text == "--")
            break;
        // The prefix test accepts "--output-document=-" as well as the bare option with its value
        // in the next word. The value itself is left to wgetRefusesValue.
        if (text == "--spider" || text.starts_with("--output-document"))
            return true;
        // Long options are dealt with before the scan by letters, which would otherwise read
        // "--no-hsts" as a row of short options.
        if (text.starts_with("--")) {
            // A long option that takes a value and has no "=" finds it in the next word, which
            // must be skipped: in "--user-agent -O" the "-O" is the agent's name. With
            // "--user-agent=x" the value is already in this word and nothing is skipped.
            if (text.find('=') == std::string_view::npos && wget->values.contains(text))
                ++i;
            continue;
        }
        // Walks through the letters of a cluster. In "-qO-" the q takes no value and the O gives
        // true. In "-UO" the U takes "O" as its value and the scan of this word ends without a
        // result.
        for (size_t j = 1; j < text.size(); ++j) {
            // Has to come before the test of shortValues: O is listed there too, so in the other
            // order it would be passed over as an ordinary letter with a value.
            if (text[j] == 'O')
                return true;
            // Uses the letters of wget's own table entry, so a letter added to shortValues there
            // changes this scan as well. The n is among them: in "-nv" the v is its value and not
            // the option -v.
            if (wget->shortValues.find(text[j]) != std::string_view::npos) {
                // With the letter at the end of the word, the value is the next word, so "-U -O"
                // skips the "-O". Otherwise the rest of this word is the value and no other word
                // is touched.
                if (j + 1 == text.size())
                    ++i;
                // Leaves only the loop over letters, as the remaining characters are a value; the
                // outer loop goes on with the next word.
                break;
            }
        }
    }
    // Reached when no word asked for printing or checking, which includes a command without
    // arguments. The table's needs is then not met.
    return false;
}

// HTTPie's words after its options: a reading method, the address, headers ("Name:value") and
// query parameters ("name==value"). Any other item sends data (a=b, a:=1, @file), and "@" after
// a separator reads a file into the request.
bool httpieRefusesOperand(const Word &word)
{
    // The unknown part could turn a header into an item that sends data or reads a file, so a
    // partly known word passes only if its known start makes it a web address. "Accept:" followed
    // by something unknown is refused.
    if (!word.literal)
        return !isWebAddress(word);
    const std::string &text = word.value;
    // Lowered so that "GET" and "get" are treated alike. Other methods get no rule: "post" holds
    // no separator and is refused for that reason further down.
    const std::string method = lowerASCII(text);
    // Settles the words that need no separator, and also the addresses, whose ":" would otherwise
    // be taken for the end of a header's name.
    if (method == "get" || method == "head" || isWebAddress(word))
        return false;
    // The earliest of the three characters decides what kind of item it is: "X-Time:a=b" is a
    // header, because its ":" stands before the "=".
    const auto separator = text.find_first_of(":=@");
    // Without a separator the word is a method not accepted above or an address without a scheme,
    // such as "example.org". A separator at the very start leaves no name before it, as in
    // ":3000/x", which HTTPie takes as short for an address on localhost. Both are refused.
    if (separator == std::string::npos || separator == 0)
        return true;
    // Keeps the separator together with what follows it: "q==cats" gives "==cats" and "a:=1" gives
    // ":=1". The later tests rely on this.
    const std::string_view rest = std::string_view(text).substr(separator);
    // These forms must be sorted out first, because some of them begin like an accepted one: ":="
    // and ":@" start with ":", and "==@" starts with "==". Left to the last return alone, "a:=1"
    // would pass as a header and "q==@file" as a plain query parameter.
    if (rest.starts_with(":=") || rest.starts_with("=@") || rest.starts_with(":@") ||
        rest.starts_with("==@") || text[separator] == '@')
        return true;
    // What passes is a header such as "Accept:text/plain" or a query parameter such as "q==cats".
    // A single "=" is left over, as in "a=b", and is refused because it puts data in the request.
    return !(rest.starts_with(":") || rest.starts_with("=="));
}

// Applies the same "@" test whichever option the value belongs to, so the option's name goes
// unused.
bool httpieRefusesValue(std::string_view, const Word &value)
{
    return mayNameAFile(value);
}

// Asks for at least one word whose scheme is spelled out; it does not care where the word stands.
// Which other operands may go with it is decided one at a time by httpieRefusesOperand. With no
// arguments the result is false.
bool httpieNamesAnAddress(std::span<const Word> args)
{
    return std::any_of(args.begin(), args.end(), isWebAddress);
}

// ps with the BSD letter "e" prints every process's environment; a word of other BSD letters
// or process numbers is harmless.
bool psRefusesOperand(const Word &word)
{
    // The search looks for the first character outside the list, and npos means there is none.
    // "aux" and "120,345" pass; "auxe" is refused for its e. The list holds for single characters
    // in any order, so a letter added here is accepted in every combination with the others.
    return !word.literal ||
           word.value.find_first_not_of("auxjlfwrTSHmhcnvsX0123456789,") != std::string::npos;
}

// lsof's "+" words are options too: the listed ones show, +m writes a mount supplement file.
bool lsofRefusesOperand(const Word &word)
{
    // These words are compared whole, which is why "+f", "+fg" and "+fG" each have an entry. The
    // set is built once, on the first call.
    static const std::set<std::string_view> kShowing = {"+w", "+E", "+M", "+c",  "+d",
                                                        "+D", "+e", "+f", "+fg", "+fG"};
    // A word not known to start with "+" is not for this function to refuse: it is a name whose
    // open files are listed.
    if (!startsWith(word, '+'))
        return false;
    const std::string_view text = word.value;
    // +L and +r may carry a value in the same word, as in "+L1" or "+r5", so they are matched by
    // prefix. Anything else must equal an entry of the set, which leaves out "+m" and also "+m"
    // with a path attached.
    return !word.literal ||
           !(kShowing.contains(text) || text.starts_with("+L") || text.starts_with("+r"));
}

// pmset reads only with -g and the name of what it shows.
bool pmsetRefusesOperand(const Word &word)
{
    // Lists what may pass instead of what may not, so a word that acts, such as "sleepnow", is
    // refused without having to be named.
    static const std::set<std::string_view> kShown = {
        "live",  "custom", "cap",   "sched",       "ups",        "ps",         "batt",
        "pslog", "rawlog", "therm", "thermlog",    "assertions", "sysload",    "ac",
        "log",   "uuid",   "stats", "systemstate", "everything", "powerstate",
    };
    // The name must be wholly known and spelled exactly as in the set: "batt" passes, and a word
    // known only to begin with "ba" does not.
    return !word.literal || !kShown.contains(word.value);
}

// defaults reads with these verbs; write, delete, import and rename change the settings.
bool defaultsRefusesOperand(const Word &word)
{
    // Applied to each operand and not just to the verb, so these words are refused wherever they
    // stand; even "defaults read write", where "write" names a domain, is turned down. export is
    // here because it writes the settings to a file.
    return !word.literal || word.value == "write" || word.value == "delete" ||
           word.value == "import" || word.value == "export" || word.value == "rename";
}

// defaults' first operand is its verb.
bool defaultsReads(std::span<const Word> args)
{
    // The verbs accepted as the first operand. defaultsRefusesOperand names the ones it refuses,
    // so a verb in neither list still fails here.
    static const std::set<std::string_view> kReading = {"read", "read-type", "domains", "find",
                                                        "help"};
    // Stops at the first word that is no option and answers from it alone; the words after it are
    // left to defaultsRefusesOperand.
    for (const auto &word : args) {
        // Steps over options such as -currentHost, which come before the verb. A word that is not
        // wholly known is not stepped over, even if it starts with "-": it reaches the return
        // below and gives false, since it might be the verb.
        if (word.literal && word.value.starts_with("-"))
            continue;
        return word.literal && kReading.contains(word.value);
    }
    // Only options, or no words at all: no reading verb was given, so the need is not met.
    return false;
}

// What man may be given beyond every program's harmless settings: a pager that only prints
// (cat), the width to format for, and keeping the formatting when the output is no terminal.
const std::set<std::string_view> kManVariables = {"MANPAGER=cat", "PAGER=cat", "MANWIDTH",
                                                  "MAN_KEEP_FORMATTING"};

// jq's long options, which the jq wrapper called yq takes as well.
// clang-format off
const std::set<std::string_view> kJqFlags = {
    "--tab",          "--args",          "--jsonargs",          "--seq",
    "--stream",       "--ascii-output",  "--join-output",       "--raw-output",
    "--sort-keys",    "--color-output",  "--monochrome-output", "--compact-output",
    "--null-input",   "--raw-input",     "--slurp",             "--exit-status",
    "--unbuffered",   "--version",       "--help",
};
// clang-format on
const std::set<std::string_view> kJqValues = {"--indent", "--from-file"};
// Each of these takes two words, as in "--arg name value". They are kept apart from kJqValues
// because an option counted as taking one value would leave its second word to be judged as an
// operand.
const std::set<std::string_view> kJqPairs = {"--arg", "--argjson", "--slurpfile", "--rawfile"};

// `set` with `more` added.
std::set<std::string_view> joined(std::set<std::string_view> set,
                                  std::initializer_list<std::string_view> more)
{
    // The set came in by value, so this changes a copy: what yq adds does not reach the jq entry,
    // which uses the same constants. A name already present is simply kept once.
    set.insert(more);
    // Returning a parameter by its name moves it, so the set is copied only once, on the way in.
    return set;
}

// clang-format off
const std::map<std::string_view, Table, std::less<>> &tables()
{
    // A lambda called on the spot fills the map once, on the first call; C++ guards that first
    // call against other threads. The entries copy kJqFlags, kJqValues, kJqPairs and
    // kManVariables, which are built with this file's other static objects, so the first call must
    // not come from the static initialisation of another file.
    static const std::map<std::string_view, Table, std::less<>> all = [] {
        // Assigning through t[name] means that a second entry for the same name silently replaces
        // the first. The fields inside the braces must stand in the order in which Table declares
        // them, as C++ demands of designated initialisers, and a field left out keeps its default.
        std::map<std::string_view, Table, std::less<>> t;
        // --- The shell's own commands --------------------------------------------------
        // Every word is text they print or test.
        t["echo"] = {.anyWords = true, .builtin = true};
        // It ignores its words and just succeeds, so there is nothing in them to judge.
        t["true"] = {.anyWords = true, .builtin = true};
        // Comparisons and file tests are written as plain words such as -f, = or -nt, which are no
        // options in the usual sense and would not fit the option lists.
        t["test"] = {.anyWords = true, .builtin = true};
        // The same command as test under another name; its closing "]" is one more word that
        // anyWords covers.
        t["["] = {.anyWords = true, .builtin = true};
        t["pwd"] = {.shortFlags = "rLP", .maxOperands = 0, .builtin = true};
        // zsh's which and type are its whence: -x takes the tab width.
        t["which"] = {.shortFlags = "acfmpsSvw", .shortValues = "x", .builtin = true};
        // Kept equal to the entry for which, since in zsh both are forms of one command.
        t["type"] = {.shortFlags = "acfmpsSvw", .shortValues = "x", .builtin = true};
        // zsh's printf -v assigns its result to a variable (PATH, say): only its format and
        // the values it formats. Judged apart (ReadingOptions).
        t["printf"] = {.builtin = true};

        // --- Files and text ---------------------------------------------------------------
        t["ls"] = {.shortFlags = "aAbBcCdDfFgGhHiklLmnNopqQrRsStuUvxXZ1", .shortValues = "ITw",
                   .flags = {"--all", "--almost-all", "--author", "--escape", "--ignore-backups",
                             "--directory", "--dired", "--file-type", "--full-time",
                             "--group-directories-first", "--no-group", "--human-readable",
                             "--si", "--dereference-command-line",
                             "--dereference-command-line-symlink-to-dir",
                             "--hide-control-chars", "--inode", "--kibibytes", "--dereference",
                             "--numeric-uid-gid", "--literal", "--quote-name", "--recursive",
                             "--reverse", "--size", "--show-control-chars", "--context",
                             "--zero", "--help", "--version"},
                   .values = {"--block-size", "--format", "--hide", "--ignore",
                              "--indicator-style", "--quoting-style", "--sort", "--tabsize",
                              "--time", "--time-style", "--width"},
                   .optionalValues = {"--color", "--classify", "--hyperlink"}};
        // None of its options takes a value, so a word after an option is a file to print.
        t["cat"] = {.shortFlags = "AbeEnstTuv",
                    .flags = {"--show-all", "--number-nonblank", "--show-ends", "--number",
                              "--squeeze-blank", "--show-tabs", "--show-nonprinting", "--help",
                              "--version"}};
        // The digits are listed as flags for the old form of the count: "-20" is read as the
        // letters 2 and 0. In "-n 20" or "-n20" the number is n's value instead.
        t["head"] = {.shortFlags = "qvz0123456789", .shortValues = "cn",
                     .flags = {"--quiet", "--silent", "--verbose", "--zero-terminated", "--help",
                               "--version"},
                     .values = {"--bytes", "--lines"}};
        // As in head, digits are flags, so "-5" passes. --follow stands under optionalValues
        // because it may be given bare or as "--follow=name"; the short -f and -F never take a
        // value.
        t["tail"] = {.shortFlags = "fFqvz0123456789", .shortValues = "cns",
                     .flags = {"--retry", "--quiet", "--silent", "--verbose", "--zero-terminated",
                               "--help", "--version"},
                     .values = {"--bytes", "--lines", "--max-unchanged-stats", "--pid",
                                "--sleep-interval"},
                     .optionalValues = {"--follow"}};
        // --files0-from names a file that lists the files to count, so it is one more file read
        // and not one written.
        t["wc"] = {.shortFlags = "clmwL",
                   .flags = {"--bytes", "--chars", "--lines", "--words", "--max-line-length",
                             "--help", "--version"},
                   .values = {"--files0-from"}};
        t["more"] = {.shortFlags = "cdeflpsuhV", .shortValues = "n",
                     .flags = {"--silent", "--logical", "--no-pause", "--print-over",
                               "--clean-print", "--squeeze", "--plain", "--exit-on-eof",
                               "--help", "--version"},
                     .values = {"--lines"}};
        // Written once as a constant because two names share it. The digits are flags so that
        // "-3", three lines of context, passes like "-C 3". -f takes a file, but one that patterns
        // are read from. --color may stand bare or with "=auto", hence its place among the
        // optional values.
        const Table grep = {
            .shortFlags = "abcEFGhHiIlLnoPqrRsTUvVwxyzZ0123456789", .shortValues = "ABCdDefm",
            .flags = {"--extended-regexp", "--fixed-strings", "--basic-regexp", "--perl-regexp",
                      "--ignore-case", "--no-ignore-case", "--word-regexp", "--line-regexp",
                      "--null-data", "--no-messages", "--invert-match", "--version", "--help",
                      "--byte-offset", "--line-number", "--line-buffered", "--with-filename",
                      "--no-filename", "--only-matching", "--quiet", "--silent", "--recursive",
                      "--dereference-recursive", "--files-without-match", "--files-with-matches",
                      "--count", "--initial-tab", "--null", "--text", "--binary",
                      "--no-group-separator"},
            .values = {"--regexp", "--file", "--max-count", "--label", "--binary-files",
                       "--devices", "--directories", "--exclude", "--exclude-from",
                       "--exclude-dir", "--include", "--after-context", "--before-context",
                       "--context", "--group-separator"},
            .optionalValues = {"--color", "--colour"}};
        // Copies the shared table into the map, as the next line does. A later change to one entry
        // alone would not reach the other; a change to the constant reaches both.
        t["grep"] = grep;
        // egrep differs from grep in how it reads patterns, not in the options it takes, so the
        // same table serves.
        t["egrep"] = grep;
        // -f is listed without a value, as GNU stat has it. BSD stat takes a format after -f; that
        // word is then counted as an operand, and this entry sets no limit on operands, so "stat
        // -f %z file" fits as well.
        t["stat"] = {.shortFlags = "Lft", .shortValues = "c",
                     .flags = {"--dereference", "--file-system", "--terse", "--help",
                               "--version"},
                     .values = {"--format", "--printf", "--cached"}};
        // The same setting comes in three shapes: -u is a flag, -U needs a number, and --unified
        // may stand bare or as "--unified=5". Each is therefore in a different list, and a word
        // put in the wrong one would shift the reading of the words after it. --from-file and
        // --to-file name files to compare, not files to write.
        t["diff"] = {.shortFlags = "abBcdeEilnNpqrstTuvwyZ", .shortValues = "CDFISUWxX",
                     .flags = {"--normal", "--brief", "--report-identical-files", "--ed", "--rcs",
                               "--side-by-side", "--left-column", "--suppress-common-lines",
                               "--show-c-function", "--expand-tabs", "--initial-tab",
                               "--suppress-blank-empty", "--new-file",
                               "--unidirectional-new-file", "--ignore-case",
                               "--ignore-tab-expansion", "--ignore-trailing-space",
                               "--ignore-space-change", "--ignore-all-space",
                               "--ignore-blank-lines", "--text", "--strip-trailing-cr",
                               "--minimal", "--speed-large-files", "--recursive",
                               "--no-dereference", "--ignore-file-name-case",
                               "--no-ignore-file-name-case", "--paginate", "--help", "--version"},
                     .values = {"--show-function-line", "--width", "--exclude", "--exclude-from",
                                "--starting-file", "--from-file", "--to-file",
                                "--ignore-matching-lines", "--label", "--tabsize",
                                "--horizon-lines", "--ifdef", "--line-format",
                                "--old-line-format", "--new-line-format",
                                "--unchanged-line-format", "--old-group-format",
                                "--new-group-format", "--unchanged-group-format",
                                "--changed-group-format", "--palette"},
                     .optionalValues = {"--context", "--unified", "--color"}};
        // -i and -n take a number of bytes to skip and to compare, and the result goes to standard
        // output or into the exit status alone.
        t["cmp"] = {.shortFlags = "blsv", .shortValues = "in",
                    .flags = {"--print-bytes", "--verbose", "--quiet", "--silent", "--help",
                              "--version"},
                    .values = {"--ignore-initial", "--bytes"}};
        // The delimiter is a value, so whatever character follows -d belongs to it: in "-d: -f1"
        // the first word is complete and the second picks the field.
        t["cut"] = {.shortFlags = "nsz", .shortValues = "bcdf",
                    .flags = {"--complement", "--only-delimited", "--zero-terminated", "--help",
                              "--version"},
                    .values = {"--bytes", "--characters", "--delimiter", "--fields",
                               "--output-delimiter"}};
        // tr takes no file names: its operands are the sets of characters, and it only filters
        // standard input to standard output.
        t["tr"] = {.shortFlags = "cCdst",
                   .flags = {"--complement", "--delete", "--squeeze-repeats", "--truncate-set1",
                             "--help", "--version"}};
        // Filters cannot write files or run programs; --arg and its kin take a name and a value.
        t["jq"] = {.shortFlags = "cnesrjaRSCMh", .shortValues = "fL", .flags = kJqFlags,
                   .values = kJqValues, .pairs = kJqPairs};
        // Only takes names apart as text. With -s the suffix is a value, as in "basename -s .txt
        // a.txt".
        t["basename"] = {.shortFlags = "az", .shortValues = "s",
                         .flags = {"--multiple", "--zero", "--help", "--version"},
                         .values = {"--suffix"}};
        // Like basename it works on the text of the names it is given, so the number of operands
        // is not limited.
        t["dirname"] = {.shortFlags = "z", .flags = {"--zero", "--help", "--version"}};
        // Prints resolved paths and changes nothing. --relative-to and --relative-base each need a
        // folder, which is why they are not among the flags.
        t["realpath"] = {.shortFlags = "eLmPqsz",
                         .flags = {"--canonicalize-existing", "--canonicalize-missing",
                                   "--logical", "--physical", "--quiet", "--strip",
                                   "--no-symlinks", "--zero", "--help", "--version"},
                         .values = {"--relative-to", "--relative-base"}};
        // All of its options are flags: they choose how far links are followed and how the answer
        // is printed.
        t["readlink"] = {.shortFlags = "efmnqsvz",
                         .flags = {"--canonicalize", "--canonicalize-existing",
                                   "--canonicalize-missing", "--no-newline", "--quiet",
                                   "--silent", "--verbose", "--zero", "--help", "--version"}};
        // --check reads a list of sums and compares files with it. It prints the outcome and
        // writes nothing, so it stands with the other flags.
        t["sha256sum"] = {.shortFlags = "bctwz",
                          .flags = {"--binary", "--check", "--tag", "--text", "--zero",
                                    "--ignore-missing", "--quiet", "--status", "--strict",
                                    "--warn", "--help", "--version"}};
        // The algorithm is -a's value, joined or apart: "-a256" and "-a 256" say the same. The
        // digit 0 is a flag here and not a number, like its long form --01.
        t["shasum"] = {.shortFlags = "0bctUqswhv", .shortValues = "a",
                       .flags = {"--binary", "--check", "--tag", "--text", "--UNIVERSAL",
                                 "--01", "--ignore-missing", "--quiet", "--status", "--strict",
                                 "--warn", "--help", "--version"},
                       .values = {"--algorithm"}};
        // -s takes a string to digest in place of a file, so the word after it is text and not a
        // path.
        t["md5"] = {.shortFlags = "pqrtx", .shortValues = "s"};
        // -o is left out because macOS's base64 writes its result to the file named there. -i is a
        // flag, as in GNU's version; where it takes an input file instead, that file is counted as
        // an operand, which the entry also allows.
        t["base64"] = {.shortFlags = "di", .shortValues = "w",
                       .flags = {"--decode", "--ignore-garbage", "--help", "--version"},
                       .values = {"--wrap"}};
        // -n and -s take the number of bytes to show and to skip, so "-s 16 -n 64" shows bytes 16
        // to 79. -e holds a format and -f a file to read formats from.
        t["hexdump"] = {.shortFlags = "bcCdoxvhV", .shortValues = "efnsL",
                        .flags = {"--one-byte-octal", "--one-byte-char", "--canonical",
                                  "--two-bytes-decimal", "--two-bytes-octal", "--two-bytes-hex",
                                  "--no-squeezing", "--help", "--version"},
                        .values = {"--format", "--format-file", "--length", "--skip"},
                        .optionalValues = {"--color"}};
        // Not -C/--compile (writes a compiled magic file) nor -p (resets access times).
        t["file"] = {.shortFlags = "bcEhiIklLNnrsvzZ0S", .shortValues = "efFmP",
                     .flags = {"--brief", "--checking-printout", "--mime", "--mime-type",
                               "--mime-encoding", "--keep-going", "--list", "--dereference",
                               "--no-dereference", "--no-buffer", "--no-pad", "--raw",
                               "--special-files", "--uncompress", "--uncompress-noreport",
                               "--print0", "--extension", "--apple", "--help", "--version",
                               "--debug"},
                     .values = {"--exclude", "--exclude-quiet", "--separator", "--files-from",
                                "--magic-file", "--parameter"}};
        // Not -o/--output (the result's file), -T (temporary files), --compress-program.
        t["sort"] = {.shortFlags = "bdfgiMhnRrVcCmsuz", .shortValues = "kSt",
                     .flags = {"--ignore-leading-blanks", "--dictionary-order", "--ignore-case",
                               "--general-numeric-sort", "--ignore-nonprinting", "--month-sort",
                               "--human-numeric-sort", "--numeric-sort", "--random-sort",
                               "--reverse", "--version-sort", "--merge", "--stable", "--unique",
                               "--zero-terminated", "--debug", "--help", "--version"},
                     .values = {"--key", "--field-separator", "--buffer-size", "--parallel",
                                "--sort", "--random-source", "--files0-from"},
                     .optionalValues = {"--check"}};
        // A second operand is the output file.
        t["uniq"] = {.shortFlags = "cdDiuz", .shortValues = "fsw",
                     .flags = {"--count", "--repeated", "--ignore-case", "--unique",
                               "--zero-terminated", "--help", "--version"},
                     .values = {"--skip-fields", "--skip-chars", "--check-chars"},
                     .optionalValues = {"--all-repeated", "--group"}, .maxOperands = 1};
        // A second operand is the output file (patched in place with -r).
        t["xxd"] = {.flags = {"-a", "-autoskip", "-b", "-bits", "-C", "-capitalize", "-e", "-E",
                              "-EBCDIC", "-h", "-help", "-i", "-include", "-p", "-ps",
                              "-postscript", "-plain", "-r", "-revert", "-u", "-v", "-version",
                              "-d"},
                    .values = {"-c", "-cols", "-g", "-groupsize", "-l", "-len", "-n", "-name",
                               "-o", "-s", "-seek", "-R"},
                    .clusters = false, .maxOperands = 1};
        // Not -o (the listing's file) nor -R (a listing file in every folder with -H).
        t["tree"] = {.shortFlags = "adlfxiqNQpugshDFvtcUrnCSXJA", .shortValues = "LPIHT",
                     .flags = {"--help", "--version", "--noreport", "--inodes", "--device",
                               "--dirsfirst", "--filesfirst", "--prune", "--matchdirs",
                               "--ignore-case", "--du", "--si", "--gitignore", "--metafirst"},
                     .values = {"--charset", "--filelimit", "--timefmt", "--sort", "--gitfile"}};
        // Both programs called yq: the jq wrapper (jq's options, -y, -Y) and the Go one. Not
        // -i/--in-place (the file is rewritten) nor the Go one's -s/--split-exp (a file for
        // each result).
        t["yq"] = {.shortFlags = "cneraRSCMhyYNPj0v", .shortValues = "ILopfw",
                   .flags = joined(kJqFlags, {"--yaml-output", "--yaml-roundtrip",
                                              "--indentless-lists", "--explicit-start",
                                              "--explicit-end", "--colors", "--no-colors",
                                              "--no-doc", "--prettyPrint", "--unwrapScalar",
                                              "--tojson", "--nul-output"}),
                   .values = joined(kJqValues, {"--output-format", "--input-format",
                                                "--front-matter", "--width",
                                                "--yaml-output-grammar-version"}),
                   .pairs = kJqPairs};
        // Not --pre (a program that every file is passed through).
        t["rg"] = {.shortFlags = "aciFhHIlLnNopPqsSuUvwxz0", .shortValues = "ABCdeEfgjmMrtT",
                   .flags = {"--ignore-case", "--smart-case", "--case-sensitive", "--word-regexp",
                             "--line-regexp", "--invert-match", "--line-number",
                             "--no-line-number", "--files-with-matches", "--files-without-match",
                             "--count", "--count-matches", "--fixed-strings", "--pcre2",
                             "--multiline", "--multiline-dotall", "--unrestricted", "--hidden",
                             "--no-ignore", "--no-ignore-vcs", "--no-ignore-dot",
                             "--no-ignore-global", "--no-ignore-parent", "--follow", "--files",
                             "--json", "--vimgrep", "--heading", "--no-heading",
                             "--with-filename", "--no-filename", "--column", "--no-column",
                             "--null", "--only-matching", "--pretty", "--quiet", "--text",
                             "--binary", "--search-zip", "--stats", "--trim", "--passthru",
                             "--no-messages", "--type-list", "--help", "--version",
                             "--no-config", "--one-file-system", "--crlf", "--byte-offset",
                             "--include-zero"},
                   .values = {"--regexp", "--file", "--glob", "--iglob", "--type", "--type-not",
                              "--max-count", "--max-depth", "--max-columns", "--after-context",
                              "--before-context", "--context", "--replace", "--encoding",
                              "--threads", "--sort", "--sortr", "--color", "--colors", "--engine",
                              "--max-filesize", "--path-separator", "--context-separator",
                              "--ignore-file"}};
        // Not -x/--exec nor -X/--exec-batch (a program run on what is found).
        t["fd"] = {.shortFlags = "HIusiglLpaF01q", .shortValues = "StEedcj",
                   .flags = {"--hidden", "--no-ignore", "--no-ignore-vcs", "--unrestricted",
                             "--case-sensitive", "--ignore-case", "--glob", "--regex",
                             "--fixed-strings", "--absolute-path", "--list-details", "--follow",
                             "--full-path", "--print0", "--prune", "--one-file-system",
                             "--show-errors", "--quiet", "--help", "--version",
                             "--strip-cwd-prefix"},
                   .values = {"--type", "--extension", "--exclude", "--size", "--changed-within",
                              "--changed-before", "--owner", "--max-depth", "--min-depth",
                              "--exact-depth", "--max-results", "--color", "--threads",
                              "--search-path", "--base-directory", "--path-separator",
                              "--ignore-file", "--format"}};
        // Not --pager (a program the output goes through).
        t["ag"] = {.shortFlags = "aisSwvlLcQfuUztH0", .shortValues = "ABCGgmWp",
                   .flags = {"--all-types", "--ignore-case", "--case-sensitive", "--smart-case",
                             "--word-regexp", "--invert-match", "--files-with-matches",
                             "--files-without-matches", "--count", "--literal", "--follow",
                             "--unrestricted", "--skip-vcs-ignores", "--search-zip",
                             "--all-text", "--hidden", "--nocolor", "--color", "--noheading",
                             "--heading", "--nobreak", "--break", "--numbers", "--nonumbers",
                             "--column", "--vimgrep", "--stats", "--silent", "--null",
                             "--print0", "--filename", "--nofilename", "--nopager",
                             "--one-device", "--list-file-types", "--help", "--version",
                             "--print-long-lines", "--only-matching"},
                   .values = {"--after", "--before", "--context", "--file-search-regex",
                              "--max-count", "--width", "--depth", "--ignore",
                              "--path-to-ignore", "--ignore-dir", "--workers"}};
        // Not -o/-O (a log file), -k (a key file, which may set variables such as LESSOPEN)
        // nor a "+cmd" operand.
        t["less"] = {.shortFlags = "aABcCdeEfFgGiIJKLmMnNqQrRsSuUVwWX", .shortValues = "bhjpPtTxyz",
                     .flags = {"--help", "--version", "--quit-if-one-screen", "--no-init",
                               "--RAW-CONTROL-CHARS", "--raw-control-chars", "--chop-long-lines",
                               "--LINE-NUMBERS", "--line-numbers", "--ignore-case",
                               "--IGNORE-CASE", "--quit-at-eof", "--QUIT-AT-EOF",
                               "--squeeze-blank-lines"},
                     .values = {"--pattern", "--prompt", "--tabs", "--shift"},
                     .refusesOperand = runsLessCommand};
        // Not --plugin (a library it loads), nor "@file" (options read from a file).
        t["nm"] = {.shortFlags = "aABCDgjlnoprPsSuUvVhe", .shortValues = "tf",
                   .flags = {"--debug-syms", "--demangle", "--no-demangle", "--dynamic",
                             "--defined-only", "--extern-only", "--line-numbers", "--numeric-sort",
                             "--no-sort", "--portability", "--print-armap", "--print-file-name",
                             "--print-size", "--reverse-sort", "--size-sort", "--special-syms",
                             "--synthetic", "--undefined-only", "--with-symbol-versions",
                             "--without-symbol-versions", "--help", "--version"},
                   .values = {"--format", "--radix", "--target"},
                   .refusesOperand = readsOptionsFile, .refusesValue = valueReadsOptionsFile};
        // Uses the same two functions as nm, because strings expands "@file" in the same way. Both
        // are needed: one for the operands, the other for a word standing where an option's value
        // belongs, as in "-n @opts".
        t["strings"] = {.shortFlags = "adfwo", .shortValues = "ntesTU",
                        .flags = {"--all", "--data", "--print-file-name",
                                  "--include-all-whitespace", "--help", "--version"},
                        .values = {"--bytes", "--radix", "--encoding", "--output-separator",
                                   "--target", "--unicode"},
                        .refusesOperand = readsOptionsFile,
                        .refusesValue = valueReadsOptionsFile};
        // After -s otool expects a segment and a section. The segment is read as the option's
        // value and the section then counts as an operand, on which this entry sets no limit.
        t["otool"] = {.shortFlags = "afhlLDtdoOrTMRISHGcCXmBvVx", .shortValues = "ps"};
        // man shows its page through the pager or browser it is given (-P, -H, -X), or one a
        // configuration file names (-C); -p picks preprocessors, -u rebuilds its caches.
        t["man"] = {.shortFlags = "aDdfhiIkKlwWtZ7?V", .shortValues = "sSLmeEr",
                    .flags = {"--all", "--whatis", "--apropos", "--global-apropos", "--where",
                              "--path", "--location", "--where-cat", "--location-cat",
                              "--local-file", "--ignore-case", "--match-case", "--regex",
                              "--wildcard", "--names-only", "--no-subpages", "--no-hyphenation",
                              "--no-justification", "--ascii", "--debug", "--default", "--help",
                              "--usage", "--version", "--troff", "--ditroff"},
                    .values = {"--sections", "--systems", "--locale", "--extension",
                               "--encoding", "--prompt"},
                    .variables = kManVariables};

        // --- The system -------------------------------------------------------------------
        t["whoami"] = {.flags = {"--help", "--version"}, .maxOperands = 0};
        // An operand is the name of a user whose groups are printed, so operands are not limited.
        t["groups"] = {.flags = {"--help", "--version"}};
        // As with groups, an operand only picks the user to report on. The letters choose which
        // numbers or names are printed.
        t["id"] = {.shortFlags = "agGnruzZ",
                   .flags = {"--context", "--group", "--groups", "--name", "--real", "--user",
                             "--zero", "--help", "--version"}};
        // The durations are operands, and several may be given; GNU's version adds them up.
        t["sleep"] = {.flags = {"--help", "--version"}};
        // Its operands are the names of variables to print, so it cannot be used like env, whose
        // further words are a command to run.
        t["printenv"] = {.shortFlags = "0", .flags = {"--null", "--help", "--version"}};
        // Everything it prints is picked by letters, so no operand is expected and none is
        // accepted.
        t["uname"] = {.shortFlags = "asnrvmpio",
                      .flags = {"--all", "--kernel-name", "--nodename", "--kernel-release",
                                "--kernel-version", "--machine", "--processor",
                                "--hardware-platform", "--operating-system", "--help",
                                "--version"},
                      .maxOperands = 0};
        // It has nothing to say about an operand, so the limit is zero, as for uname.
        t["uptime"] = {.shortFlags = "hpsV", .flags = {"--pretty", "--since", "--help", "--version"},
                       .maxOperands = 0};
        // -d, -t and -B take a depth, a threshold and a block size. --time may be bare or carry
        // the kind of time to show, so it is an optional value, while --time-style always needs
        // one.
        t["du"] = {.shortFlags = "0abcDhHklLmPsSx", .shortValues = "BdtX",
                   .flags = {"--null", "--all", "--apparent-size", "--bytes", "--total",
                             "--dereference-args", "--human-readable", "--inodes",
                             "--dereference", "--count-links", "--no-dereference",
                             "--separate-dirs", "--si", "--summarize", "--one-file-system",
                             "--help", "--version"},
                   .values = {"--block-size", "--max-depth", "--threshold", "--exclude-from",
                              "--exclude", "--files0-from", "--time-style"},
                   .optionalValues = {"--time"}};
        // Despite its name --output writes no file: it picks the columns to print, either bare for
        // all of them or as "--output=source,size". That is why it may stand here while the same
        // name is left out for sort.
        t["df"] = {.shortFlags = "ahHiklPTv", .shortValues = "Btx",
                   .flags = {"--all", "--human-readable", "--si", "--inodes", "--local",
                             "--no-sync", "--portability", "--print-type", "--sync", "--total",
                             "--help", "--version"},
                   .values = {"--block-size", "--type", "--exclude-type"},
                   .optionalValues = {"--output"}};
        // Not the BSD letter "e" (every process's environment).
        t["ps"] = {.shortFlags = "AacdefFHjlLMNTwxyVZ", .shortValues = "CGgOopqstuU",
                   .flags = {"--forest", "--headers", "--no-headers", "--version", "--cumulative",
                             "--deselect", "--context", "--help"},
                   .values = {"--cols", "--columns", "--format", "--group", "--Group", "--lines",
                              "--pid", "--ppid", "--quick-pid", "--rows", "--sid", "--sort",
                              "--tty", "--user", "--User", "--width"},
                   .refusesOperand = psRefusesOperand};
        // In batch mode; its settings file is written only from its interactive keys.
        t["top"] = {.shortFlags = "bcHiSs1OhV", .shortValues = "dEenopUuw",
                    .flags = {"--batch-mode", "--cmdline-toggle", "--threads-show",
                              "--idle-toggle", "--list-fields", "--accum-time-toggle",
                              "--secure-mode", "--single-cpu-toggle", "--help", "--version"},
                    .values = {"--delay", "--scale-summary-mem", "--scale-task-mem",
                               "--iterations", "--sort-override", "--pid", "--filter-any-user",
                               "--filter-only-euser"},
                    .optionalValues = {"--width"}, .maxOperands = 0};
        // lsof takes its options whole, some with the value attached (-iTCP:80, -sTCP:LISTEN);
        // not +m (a mount supplement file) nor -D (a device cache file).
        t["lsof"] = {.flags = {"-?", "-h", "-a", "-b", "-l", "-n", "-N", "-o", "-O", "-P", "-R",
                               "-s", "-t", "-U", "-v", "-V", "-X", "-w", "+w", "-E", "+E", "-i",
                               "-K", "-Q", "-x", "+L", "-L", "-M", "+M", "+r", "-r"},
                     .values = {"-c", "+c", "-d", "+d", "+D", "-p", "-u", "-g", "-F", "-T",
                                "-S", "-Z", "-e", "+e"},
                     .clusters = false, .refusesOperand = lsofRefusesOperand,
                     .attached = {"-i", "-s", "-c", "-p", "-u", "-d", "-F", "-g", "-r", "+r",
                                  "-S", "-T", "-L", "+L", "-x", "-K", "-o"}};
        // --caches, --extended and --parse may each carry a list of columns after "=" or stand
        // bare. --sysroot only changes the folder from which the description of the processor is
        // read.
        t["lscpu"] = {.shortFlags = "abBcJxyhVCep", .shortValues = "s",
                      .flags = {"--all", "--online", "--bytes", "--offline", "--json", "--hex",
                                "--physical", "--output-all", "--help", "--version"},
                      .values = {"--sysroot"},
                      .optionalValues = {"--caches", "--extended", "--parse"}, .maxOperands = 0};
        // -o and --output take the columns to show, not a file. -I and -e take device numbers to
        // include and to leave out, and -x the column to sort by. Operands are the devices to
        // list.
        t["lsblk"] = {.shortFlags = "aAbdDfiJlmMnOpPrsStyzhVT", .shortValues = "EIeowx",
                      .flags = {"--all", "--noempty", "--bytes", "--nodeps", "--discard", "--fs",
                                "--ascii", "--json", "--list", "--merge", "--noheadings",
                                "--output-all", "--paths", "--pairs", "--raw", "--inverse",
                                "--scsi", "--topology", "--shell", "--zoned", "--help",
                                "--version"},
                      .values = {"--dedup", "--include", "--exclude", "--output", "--width",
                                 "--sort", "--sysroot"},
                      .optionalValues = {"--tree"}};
        // "-s 5" repeats the report every five seconds until it is stopped, and "-c 3" ends it
        // after three reports. Both take a number, so neither is a flag.
        t["free"] = {.shortFlags = "bkmghltvwV", .shortValues = "cs",
                     .flags = {"--bytes", "--kibi", "--mebi", "--gibi", "--tebi", "--pebi",
                               "--kilo", "--mega", "--giga", "--tera", "--peta", "--human",
                               "--si", "--lohi", "--total", "--committed", "--wide", "--help",
                               "--version"},
                     .values = {"--count", "--seconds"}, .maxOperands = 0};
        // It only prints facts about the installed system, chosen by letters, and takes no
        // operand.
        t["lsb_release"] = {.shortFlags = "acdhirsv",
                            .flags = {"--all", "--codename", "--description", "--help", "--id",
                                      "--release", "--short", "--version"},
                            .maxOperands = 0};
        // The part of dpkg that only asks: it neither installs nor removes. --admindir and --root
        // choose which package database is read, and -f gives the layout of each line printed.
        t["dpkg-query"] = {.shortFlags = "lWspLSc", .shortValues = "f",
                           .flags = {"--list", "--show", "--status", "--print-avail",
                                     "--listfiles", "--search", "--control-list",
                                     "--control-path", "--control-show", "--no-pager", "--help",
                                     "--version"},
                           .values = {"--showformat", "--admindir", "--root"}};
        // -i takes the path of the device to describe, so that path is a value and no operand is
        // left to accept. --monitor and --monitor-detail keep printing until they are stopped.
        t["upower"] = {.shortFlags = "edwmvh", .shortValues = "i",
                       .flags = {"--enumerate", "--dump", "--wakeups", "--monitor",
                                 "--monitor-detail", "--version", "--help"},
                       .values = {"--show-info"}, .maxOperands = 0};
        // -s, -d and -D pick the device to show and each need a word, while the tree and the level
        // of detail are plain flags.
        t["lsusb"] = {.shortFlags = "vtVh", .shortValues = "sdD",
                      .flags = {"--verbose", "--tree", "--version", "--help"}, .maxOperands = 0};
        // -s and -d filter by slot and by vendor and device. -i, -p and -F name files that are
        // read: the list of names, the map of modules and a saved dump to show in place of the
        // real bus.
        t["lspci"] = {.shortFlags = "nNtvkxDPbMqQJm", .shortValues = "sdiApHOF",
                      .maxOperands = 0};
        // The digits 1 and 3 are flags for the number of months shown, while -n takes that number
        // as a value. Month and year are operands.
        t["cal"] = {.shortFlags = "13jmsSyYwvVh", .shortValues = "n"};
        // Not -s/--set, and no operand other than +FORMAT (it sets the clock).
        t["date"] = {.shortFlags = "uRI", .shortValues = "dfr",
                     .flags = {"--utc", "--universal", "--rfc-email", "--debug", "--help",
                               "--version"},
                     .values = {"--date", "--file", "--reference", "--resolution"},
                     .optionalValues = {"--iso-8601", "--rfc-3339"},
                     .refusesOperand = setsTheClock};
        // Not -F/--file or -b/--boot, and no operand (they set the name).
        t["hostname"] = {.shortFlags = "aAdfiIsyVh",
                         .flags = {"--alias", "--all-fqdns", "--domain", "--fqdn", "--long",
                                   "--ip-address", "--all-ip-addresses", "--short", "--yp",
                                   "--nis", "--help", "--version"},
                         .maxOperands = 0};
        // An interface's name alone; anything after it configures the interface.
        t["ifconfig"] = {.shortFlags = "asv", .maxOperands = 1};

        // --- macOS's readers --------------------------------------------------------------
        t["sw_vers"] = {.flags = {"-productName", "-productVersion", "-buildVersion",
                                  "--productName", "--productVersion", "--buildVersion"},
                        .clusters = false, .maxOperands = 0};
        // Two conditions work together: -g is the single option accepted, and the one operand must
        // be a name from pmset's list. "pmset -g batt" meets both; "pmset sleepnow" fails on the
        // operand, and an option such as -a, which changes settings, is not listed.
        t["pmset"] = {.flags = {"-g"}, .clusters = false, .maxOperands = 1,
                      .refusesOperand = pmsetRefusesOperand};
        // The operands are the kinds of data to report on. Options are long words after a single
        // dash, so clusters are off: "-json" is one option and not four letters.
        t["system_profiler"] = {.flags = {"-listDataTypes", "-json", "-xml", "-nospinner"},
                                .values = {"-detailLevel", "-timeout"}, .clusters = false};
        // The query is the operand. -onlyin and -name need a word after them, and without that the
        // folder or name would count as part of the query. -live keeps the search running until it
        // is stopped.
        t["mdfind"] = {.flags = {"-count", "-0", "-live", "-literal", "-interpret"},
                       .values = {"-onlyin", "-name", "-attr", "-s"}, .clusters = false};
        // Not -plist (writes the attributes to a file).
        t["mdls"] = {.flags = {"-raw"}, .values = {"-name", "-nullMarker"}, .clusters = false};
        // The two functions complement each other: needs asks that the first operand be a reading
        // verb, and refusesOperand turns down the changing verbs wherever they stand. A bare
        // "defaults" is refused by needs, since it names no verb.
        t["defaults"] = {.flags = {"-currentHost"}, .values = {"-host"}, .clusters = false,
                         .refusesOperand = defaultsRefusesOperand, .needs = defaultsReads};
        // Each option is a command of its own, so only those that list or get are named, and their
        // -set counterparts are left out. What a -get option asks about, such as "Wi-Fi" in
        // "-getinfo Wi-Fi", is its value, so no operand remains to be accepted.
        t["networksetup"] = {.flags = {"-listallnetworkservices", "-listnetworkserviceorder",
                                       "-listallhardwareports", "-getcurrentlocation",
                                       "-listlocations", "-version", "-help", "-printcommands",
                                       "-getcomputername"},
                             .values = {"-getinfo", "-getdnsservers", "-getsearchdomains",
                                        "-getwebproxy", "-getsecurewebproxy",
                                        "-getairportnetwork", "-getairportpower",
                                        "-getmacaddress", "-getnetworkserviceenabled"},
                             .clusters = false, .maxOperands = 0};
        // --get prints one of the machine's names; --set, which changes them, is left out. -r asks
        // whether a host can be reached and -w waits for a key to appear, and both need the word
        // that follows.
        t["scutil"] = {.flags = {"--dns", "--proxy", "--nwi"}, .values = {"--get", "-r", "-w"},
                       .clusters = false, .maxOperands = 0};

        // --- The network ------------------------------------------------------------------
        t["ping"] = {.shortFlags = "46aAbBdDfLnOqrRUv", .shortValues = "cFiIlmMpQsStTwW",
                     .network = true};
        // Not -k (a key file it signs with) nor -f (a file of queries).
        t["dig"] = {.shortFlags = "46hmuv", .shortValues = "bcpqtxy", .clusters = false,
                    .network = true};
        // Settings with a value are written in one word, as in "-type=MX", so they are listed as
        // attached prefixes ending in "=". The operands, a name and perhaps the server to ask, are
        // not limited.
        t["nslookup"] = {.flags = {"-debug", "-nodebug", "-d2", "-nod2", "-vc", "-novc",
                                   "-recurse", "-norecurse", "-search", "-nosearch", "-defname",
                                   "-nodefname", "-fail", "-nofail", "-version"},
                         .clusters = false,
                         .attached = {"-type=", "-query=", "-querytype=", "-port=",
                                      "-timeout=", "-retry=", "-class=", "-domain=", "-q=",
                                      "-t=", "-ndots="},
                         .network = true};
        // curl reads only http and https addresses, sends nothing but a GET or HEAD with
        // headers, and writes no file: not -o (but to /dev/null or standard output), -O, -D,
        // -c, -K, --trace, --stderr, --libcurl, --etag-save, --hsts, --alt-svc; not -d, -F,
        // -T, --json, --url-query; not -b (a cookie file sent), -x or --socks (a proxy that
        // may speak another protocol), --unix-socket, -Q (commands to an ftp server).
        t["curl"] = {.shortFlags = "0123456BfGgIijkLlNnpqRSsVvZ#hM", .shortValues = "AeHmruwXyYzo",
                     .flags = {"--http1.0", "--http1.1", "--http2", "--http2-prior-knowledge",
                               "--http3", "--http3-only", "--tlsv1", "--tlsv1.0", "--tlsv1.1",
                               "--tlsv1.2", "--tlsv1.3", "--ipv4", "--ipv6", "--use-ascii",
                               "--fail", "--fail-with-body", "--fail-early", "--get",
                               "--globoff", "--head", "--include", "--junk-session-cookies",
                               "--insecure", "--location", "--list-only", "--no-buffer",
                               "--netrc", "--netrc-optional", "--disable", "--remote-time",
                               "--show-error", "--silent", "--version", "--verbose",
                               "--parallel", "--parallel-immediate", "--progress-bar",
                               "--manual", "--compressed", "--no-progress-meter",
                               "--no-keepalive", "--tcp-nodelay", "--tcp-fastopen",
                               "--path-as-is", "--no-alpn", "--no-npn", "--no-sessionid",
                               "--ignore-content-length", "--raw", "--styled-output",
                               "--trace-time", "--retry-all-errors", "--retry-connrefused",
                               "--create-dirs", "--remove-on-error", "--no-clobber", "--ssl",
                               "--ssl-reqd", "--ssl-allow-beast", "--ssl-revoke-best-effort",
                               "--ssl-no-revoke", "--cert-status", "--false-start", "--sasl-ir",
                               "--post301", "--post302", "--post303", "--tr-encoding",
                               "--haproxy-protocol", "--basic", "--digest", "--ntlm",
                               "--negotiate", "--anyauth", "--help"},
                     .values = {"--user-agent", "--referer", "--header", "--max-time", "--range",
                                "--user", "--write-out", "--request", "--speed-time",
                                "--speed-limit", "--time-cond", "--max-redirs",
                                "--connect-timeout", "--retry", "--retry-delay",
                                "--retry-max-time", "--keepalive-time", "--tls-max", "--ciphers",
                                "--tls13-ciphers", "--curves", "--pinnedpubkey", "--resolve",
                                "--connect-to", "--limit-rate", "--max-filesize", "--rate",
                                "--url", "--oauth2-bearer", "--request-target", "--noproxy",
                                "--interface", "--local-port", "--dns-servers",
                                "--expect100-timeout", "--happy-eyeballs-timeout-ms",
                                "--parallel-max", "--delegation", "--sasl-authzid",
                                "--service-name", "--aws-sigv4", "--cacert", "--capath",
                                "--output"},
                     .refusesOperand = isNoWebAddress, .refusesValue = curlRefusesValue,
                     .network = true};
        // wget reads only http and https addresses and prints what it fetches (-O -) or only
        // checks them (--spider): not -o/-a (a log), -e (a setting run as if in .wgetrc), -i
        // (a list of addresses), -P, -r, -m, -p, -k, -c, -N, --post-*, --body-*, --save-*,
        // --load-cookies, --warc-*, --use-askpass (a program it runs).
        t["wget"] = {.shortFlags = "VhqvdS46", .shortValues = "tTwQUOn",
                     .flags = {"--version", "--help", "--quiet", "--verbose", "--no-verbose",
                               "--debug", "--server-response", "--spider", "--inet4-only",
                               "--inet6-only", "--no-proxy", "--no-dns-cache",
                               "--no-check-certificate", "--https-only", "--no-cookies",
                               "--no-hsts", "--no-config", "--no-iri", "--content-on-error",
                               "--no-http-keep-alive", "--no-cache", "--ignore-length",
                               "--retry-connrefused", "--show-progress", "--no-netrc",
                               "--auth-no-challenge", "--random-wait", "--save-headers",
                               "--ignore-case"},
                     .values = {"--tries", "--timeout", "--connect-timeout", "--read-timeout",
                                "--dns-timeout", "--wait", "--waitretry", "--quota",
                                "--limit-rate", "--header", "--user-agent", "--referer",
                                "--max-redirect", "--compression", "--prefer-family",
                                "--local-encoding", "--remote-encoding", "--method", "--user",
                                "--password", "--http-user", "--http-password",
                                "--ca-certificate", "--ca-directory", "--secure-protocol",
                                "--ciphers", "--pinnedpubkey", "--retry-on-http-error",
                                "--progress", "--report-speed", "--bind-address",
                                "--output-document"},
                     .refusesOperand = isNoWebAddress, .refusesValue = wgetRefusesValue,
                     .needs = wgetPrints, .network = true};
        // HTTPie with a reading method, headers and query parameters only: not --download,
        // --output, --session (a file it keeps), --session-read-only (a file it sends from),
        // --raw, --multipart, --cert (a key file), --proxy, --default-scheme.
        t["http"] = {.shortFlags = "vhbjfFIqS", .shortValues = "aApsP",
                     .flags = {"--verbose", "--headers", "--body", "--json", "--form", "--follow",
                               "--check-status", "--ignore-stdin", "--offline", "--quiet",
                               "--all", "--stream", "--unsorted", "--sorted", "--help",
                               "--version", "--debug", "--traceback"},
                     .values = {"--print", "--pretty", "--style", "--max-redirects", "--timeout",
                                "--auth", "--auth-type", "--verify", "--history-print",
                                "--format-options", "--response-charset", "--response-mime"},
                     .refusesOperand = httpieRefusesOperand, .refusesValue = httpieRefusesValue,
                     .needs = httpieNamesAnAddress, .network = true};
        // Returned by name from the lambda, so the finished map is moved or built in place and the
        // entries are not copied.
        return t;
    }();
    // The reference stays valid until the program ends, and the map is const, so pointers to its
    // entries can be handed out.
    return all;
}
// clang-format on

} // namespace

// The name must match an entry exactly: "grep" is found, while "/usr/bin/grep", "Grep" and "fgrep"
// give null. A caller has to test for null unless the entry is sure to exist, as it is for
// wgetPrints. The pointer refers to the shared map, so it must not be deleted and stays valid
// while the program runs.
const Table *table(std::string_view program)
{
    // Uses find and not operator[], which would insert an empty entry for an unknown name and
    // cannot be called on a const map.
    const auto found = tables().find(program);
    return found == tables().end() ? nullptr : &found->second;
}

// Gives the names in ascending order, because the map is walked in the order of its keys. The
// views point to the string literals in the table and stay valid; the vector itself is a new one
// on each call and belongs to the caller.
std::vector<std::string_view> programs()
{
    std::vector<std::string_view> names;
    // Inside this loop "table" is the entry bound from the map and hides the function of the same
    // name; only the key is used.
    for (const auto &[name, table] : tables())
        names.push_back(name);
    return names;
}

} // namespace ondrix::OptionTables
