#include "OndrixSystem/Shell/HarmlessVariables.h"

#include "OndrixSystem/Shell/OptionTables.h"

#include <map>
#include <set>
#include <string>

namespace ondrix::HarmlessVariables {

namespace {

// clang-format off
// Settings every program reads only to format what it prints.
const std::set<std::string_view> kEveryProgram = {
    "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES", "LC_NUMERIC",
    "LC_TIME", "LC_MONETARY", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE",
    "LC_MEASUREMENT", "LC_IDENTIFICATION", "TZ", "COLUMNS", "LINES", "TERM", "NO_COLOR",
    "CLICOLOR", "CLICOLOR_FORCE", "COLORTERM",
};

// Programs judged by their subcommands, which have no option table: their pagers set to cat
// and the like.
const std::map<std::string_view, std::set<std::string_view>, std::less<>> kSubcommandTools = {
    {"git", {"GIT_PAGER=cat", "PAGER=cat", "GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0"}},
    {"systemctl", {"SYSTEMD_PAGER=cat", "SYSTEMD_COLORS"}},
    {"loginctl", {"SYSTEMD_PAGER=cat", "SYSTEMD_COLORS"}},
};
// clang-format on

bool listed(const std::set<std::string_view> &names, const std::string &name,
            const ShellSyntax::Word &value)
{
    if (names.contains(name))
        return true;
    return value.literal && names.contains(name + "=" + value.value);
}

} // namespace

bool isHarmless(const ShellSyntax::Assignment &assignment, std::string_view program)
{
    const auto &value = assignment.value;
    if (assignment.append || assignment.array || assignment.subscripted || !value.understood)
        return false;
    // zsh evaluates an integer variable's value as arithmetic, whose subscripts run code.
    if (value.value.find_first_of("$`[") != std::string::npos)
        return false;
    const std::string &name = assignment.name;
    // zsh's own integer variables evaluate any other value as arithmetic.
    if ((name == "COLUMNS" || name == "LINES") &&
        (!value.literal || value.value.empty() ||
         value.value.find_first_not_of("0123456789") != std::string::npos))
        return false;
    if (kEveryProgram.contains(name))
        return true;
    if (const auto *table = OptionTables::table(program);
        table && listed(table->variables, name, value))
        return true;
    const auto tool = kSubcommandTools.find(program);
    return tool != kSubcommandTools.end() && listed(tool->second, name, value);
}

} // namespace ondrix::HarmlessVariables
