#include "OndrixSystem/Shell/SandboxNeeds.h"

#include "OndrixSystem/Shell/Deletions.h"
#include "OndrixSystem/Shell/ReadingOptions.h"
#include "OndrixSystem/Shell/ZshWords.h"

#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ondrix {

namespace {

// Programs whose whole job is to read from the network: fetchers (httpie as http and https),
// name lookups and ping.
const std::set<std::string_view> kFetchers = {
    "curl", "wget", "http", "https", "dig", "nslookup", "host", "ping", "ping6",
};

bool has(std::span<const std::string> words, std::string_view word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Whether the reading subcommand `args` of `program` asks a server: a package registry, a
// forge, a cluster, a git remote or the Go module proxy.
bool asksServer(std::string_view program, std::span<const std::string> args)
{
    if (args.empty())
        return false;
    const std::string_view verb = args.front();
    if (program == "gh" || program == "kubectl")
        return true;      // every reading row asks the forge or the cluster
    if (program == "git") // "-n" shows what is configured without contacting the remote
        return verb == "remote" && args.size() >= 2 && args[1] == "show" && !has(args, "-n");
    if (program == "npm")
        return verb == "view" || verb == "outdated" || verb == "search" || verb == "info";
    if (program == "pnpm")
        return verb == "outdated";
    if (program == "yarn")
        return verb == "info" || verb == "outdated";
    if (program == "pip" || program == "pip3")
        return verb == "list" && (has(args, "-o") || has(args, "--outdated") || has(args, "-u") ||
                                  has(args, "--uptodate"));
    if (program == "brew")
        return verb == "info" || verb == "search" || verb == "outdated";
    if (program == "cargo")
        return verb == "tree";
    if (program == "go")
        return verb == "list" && has(args, "-m");
    return false;
}

} // namespace

SandboxNeeds sandboxNeeds(std::string_view command)
{
    SandboxNeeds needs;
    const auto pieces = ZshWords::commands(command);
    if (!pieces)
        return needs;
    for (const auto &piece : *pieces) {
        const auto read = ZshWords::read(piece);
        if (!read)
            continue;
        std::span<const ZshWords::Word> words(*read);
        // Assignments in front, then env and command, which run the command after their own
        // options (and env's assignments).
        for (;;) {
            while (!words.empty() && ZshWords::assignedName(words.front()))
                words = words.subspan(1);
            if (words.empty())
                break;
            const auto name = Deletions::lastPathComponent(words.front().value);
            if (name != "env" && name != "command")
                break;
            const auto at = ReadingOptions::commandAfterOptions(name, words.subspan(1));
            if (!at)
                break;
            words = words.subspan(1 + *at);
        }
        if (words.empty())
            continue;
        const auto program = Deletions::lastPathComponent(words.front().value);
        std::vector<std::string> args;
        for (const auto &word : words.subspan(1))
            args.push_back(word.value);
        if (kFetchers.contains(program) || asksServer(program, args))
            needs.network = true;
        if (program == "docker")
            needs.dockerSocket = true;
    }
    return needs;
}

} // namespace ondrix
