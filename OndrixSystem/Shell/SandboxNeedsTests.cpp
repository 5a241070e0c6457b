/*
 * Checks the needs worked out for whole command texts against a table of expected values, from
 * single programs through lists, pipes and wrappers to text that cannot be read.
 */
#include "OndrixSystem/Shell/SandboxNeeds.h"

#include <gtest/gtest.h>
#include <ostream>

namespace ondrix {

namespace ReadOnlyCommands {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Needs,
// which SandboxNeeds only aliases; a mismatch then prints both flags by name.
static void PrintTo(const Needs &needs, std::ostream *out)
{
    *out << "{network " << needs.network << ", docker " << needs.dockerSocket << "}";
}
} // namespace ReadOnlyCommands

namespace {

TEST(SandboxNeeds, TheNetworkForItsReadersAndDockersSocketForDocker)
{
    const SandboxNeeds none;
    const SandboxNeeds network{.network = true};
    const SandboxNeeds docker{.dockerSocket = true};
    struct Case
    {
        const char *command;
        SandboxNeeds needs;
    };
    // Near pairs show that arguments decide, not the program's name alone: `git remote show
    // origin` needs the network, the same with `-n` does not.
    const Case cases[] = {
        {"ls -la", none},
        {"curl -s https://example.com", network},
        {"/usr/bin/wget -qO- https://example.com", network},
        {"http example.com", network},
        {"dig example.com +short", network},
        {"ping -c 1 example.com", network},
        {"ls; LANG=C curl example.com | jq .", network},
        {"env LANG=C curl example.com", network},
        {"command curl example.com", network},
        {"echo curl", none},
        {"git status", none},
        {"git remote show origin", network},
        {"git remote show -n origin", none},
        {"npm view react version", network},
        {"npm ls", none},
        {"gh pr list", network},
        {"kubectl get pods", network},
        {"pip list --outdated", network},
        {"pip list", none},
        {"pip list -lo", network},
        {"go list -m -u all", network},
        {"go list ./...", network}, // may fetch the modules it lists
        {"cargo tree", network},
        {"cargo --version", none},
        {"docker ps", docker},
        {"docker ps; curl example.com", {.network = true, .dockerSocket = true}},
        {"echo 'unclosed; curl x", none}, // not read for certain: the defaults
        {"", none},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports each failing row, labelled with
    // its command.
    for (const auto &c : cases)
        EXPECT_EQ(sandboxNeeds(c.command), c.needs) << c.command;
}

} // namespace
} // namespace ondrix
