#include "OndrixSystem/Shell/BashSafety.h"
#include "OndrixSystem/Shell/BashSafetyCases.h"
#include "OndrixSystem/Shell/OptionTables.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace ondrix {
namespace {

using test::risk::kDataFolder;

bool isInstalled(std::string_view program)
{
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::error_code error;
        if (!folder.empty() &&
            std::filesystem::is_regular_file(folder + "/" + std::string(program), error))
            return true;
    }
    return false;
}

// What `command` prints on both outputs, formatting of man pages removed.
std::string output(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(("timeout 10 " + command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe)
        return text;
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), read);
    pclose(pipe);
    std::string plain; // "X\bX" is a bold X, "_\bX" an underlined one
    for (size_t i = 0; i < text.size(); ++i) {
        if (i + 1 < text.size() && text[i + 1] == '\b') {
            ++i;
            continue;
        }
        plain.push_back(text[i]);
    }
    return plain;
}

// The program's own description of its options: its --help and its man page.
std::string helpOf(std::string_view program)
{
    const std::string name(program);
    std::string help = output(name + " --help");
    if (program == "curl" || program == "ps")
        help += output(name + " --help all");
    if (program == "lsof")
        help += output(name + " -h");
    help += output("MANWIDTH=200 MANPAGER=cat PAGER=cat man " + name);
    return help;
}

bool isOptionCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// Every word of `help` written as an option: "-x" and "--long-name" after a blank or an opening
// mark, and (for programs that take whole single-dash words) "-word".
std::set<std::string> optionsIn(const std::string &help, bool singleDashWords)
{
    std::set<std::string> options;
    for (size_t i = 0; i + 1 < help.size(); ++i) {
        if (help[i] != '-' || (i > 0 && std::string_view(" \t\n[,(|\"'`").find(help[i - 1]) ==
                                            std::string_view::npos))
            continue;
        size_t end = i + 1;
        if (help[end] == '-')
            ++end;
        const size_t nameStart = end;
        while (end < help.size() && isOptionCharacter(help[end]))
            ++end;
        while (end > nameStart && (help[end - 1] == '.' || help[end - 1] == '-'))
            --end;
        if (end == nameStart)
            continue;
        const std::string option = help.substr(i, end - i);
        const bool isLong = option.starts_with("--");
        if (isLong || option.size() == 2 || singleDashWords)
            options.insert(option);
    }
    return options;
}

// Whether `option` stands in the table as one of its harmless forms.
bool standsIn(const OptionTables::Table &table, const std::string &option)
{
    const std::string name = option.substr(0, option.find('='));
    if (table.flags.contains(name) || table.values.contains(name) ||
        table.optionalValues.contains(name) || table.pairs.contains(name))
        return true;
    for (const auto prefix : table.attached) {
        if (name.size() > prefix.size() && name.starts_with(prefix))
            return true;
    }
    return table.clusters && !name.starts_with("--") && name.size() == 2 &&
           (table.shortFlags.find(name[1]) != std::string_view::npos ||
            table.shortValues.find(name[1]) != std::string_view::npos);
}

// A command around `option` that the program's table would otherwise let read: an address
// for the fetchers (wget printing it), a format for date, a file for the rest.
std::vector<std::string> commandsWith(std::string_view program, const std::string &option)
{
    const std::string name(program);
    std::string operand = "notes.txt";
    std::string tail;
    if (program == "curl" || program == "wget" || program == "http")
        operand = "https://example.com/";
    if (program == "wget")
        tail = " -O -";
    if (program == "date")
        operand = "+%s";
    return {name + " " + option + tail, name + " " + option + " " + operand + tail,
            name + " " + option + " x " + operand + tail};
}

TEST(OptionTables, EveryOptionAProgramListsIsHarmlessByItsTableOrNoReading)
{
    int checked = 0;
    for (const auto program : OptionTables::programs()) {
        const auto *table = OptionTables::table(program);
        ASSERT_NE(table, nullptr);
        if (table->builtin || !isInstalled(program))
            continue;
        const std::string help = helpOf(program);
        const auto options = optionsIn(help, !table->clusters);
        if (options.empty())
            continue;
        ++checked;
        std::set<std::string> longOptions;
        for (const auto &option : options) {
            if (option.starts_with("--"))
                longOptions.insert(option);
        }
        // Every unique start of a long option, which getopt_long takes for it.
        std::set<std::string> starts;
        for (const auto &option : longOptions) {
            for (size_t length = 3; length < option.size(); ++length) {
                const auto start = option.substr(0, length);
                const auto sharing = std::count_if(
                    longOptions.begin(), longOptions.end(),
                    [&](const std::string &other) { return other.starts_with(start); });
                if (sharing == 1 && !longOptions.contains(start))
                    starts.insert(start);
            }
        }
        for (const std::set<std::string> *words : {&options, &std::as_const(starts)}) {
            for (const auto &option : *words) {
                // getopt_long takes a name written in full before any start of a longer one.
                if (standsIn(*table, option))
                    continue;
                for (const auto &command : commandsWith(program, option)) {
                    EXPECT_NE(BashSafety::classify(command, kDataFolder), ToolRisk::readOnly)
                        << command << (words == &starts ? " (a start of a long option)" : "");
                }
            }
        }
    }
    // The machine has the common programs of the list: the test held some tables against them.
    EXPECT_GE(checked, 10);
}

} // namespace
} // namespace ondrix
