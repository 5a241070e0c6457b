#pragma once
// What the tests of the shell tool over a real zsh share: a temporary home folder with the
// program's data folder in it and a project beside it, stand-in programs, commands written with
// placeholders, and the context of an approved call. Confined to the test thread that uses it.

#include "OndrixCore/Agent/ToolContext.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ondrix::test {

// A temporary folder holding a home folder, with the program's data folder in it, and a project
// beside it; the paths resolved, as the shell names its folders. Nothing is made in it yet.
struct TemporaryHome
{
    TempDir dir;
    const std::filesystem::path root = std::filesystem::weakly_canonical(dir.path());
    const std::filesystem::path home = root / "home";
    const std::filesystem::path data = home / ".local/share/Ondrix";
    const std::filesystem::path project = root / "project";
};

// Writes `script` to `file` (its folder made) as a program its owner may run.
inline void writeProgram(const std::filesystem::path &file, const std::string &script)
{
    writeFile(file, script);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// `text` with every "{NAME}" replaced by the value given for it.
inline std::string filled(std::string text,
                          const std::vector<std::pair<std::string, std::string>> &with)
{
    for (const auto &[name, value] : with) {
        const std::string key = "{" + name + "}";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
            text.replace(at, key.size(), value);
    }
    return text;
}

// The context the agent runs a call in once it is approved at `risk`.
inline ToolContext approvedAt(ToolRisk risk)
{
    ToolContext context;
    context.approvedRisk = risk;
    return context;
}

} // namespace ondrix::test
