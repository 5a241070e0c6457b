/*
 * Merges what the reading tables report for each simple command of a text into one set of needs
 * for its sandbox.
 */
#include "OndrixSystem/Shell/SandboxNeeds.h"

#include "OndrixSystem/Shell/CommandTree.h"

namespace ondrix {

SandboxNeeds sandboxNeeds(std::string_view command)
{
    const ShellSyntax::CommandTree tree = ShellSyntax::read(command);
    SandboxNeeds needs;
    if (!tree.complete)
        return needs;
    for (const auto &simple : tree.commands) {
        const SandboxNeeds more = ReadOnlyCommands::needsOf(simple);
        // A need once set stays set: `ls; curl x` keeps curl's network.
        needs.network = needs.network || more.network;
        needs.dockerSocket = needs.dockerSocket || more.dockerSocket;
    }
    return needs;
}

} // namespace ondrix
