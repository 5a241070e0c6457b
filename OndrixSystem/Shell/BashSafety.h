#pragma once
// How dangerous one shell command is, decided before the agent runs it. A fixed, conservative
// heuristic: a command is read-only only when every simple command in it is recognised as
// read-only; anything unrecognised is a side effect; a short list of patterns marks commands
// that cannot be undone. Stateless; its tables are built once on first use. Thread-safe.

#include "OndrixCore/Agent/ToolRisk.h"

#include <filesystem>
#include <string_view>

namespace ondrix::BashSafety {

// The application's data folder and the names a command can reach it by. It holds the stored
// keys, so a command that names it is never run without the user's approval. A plain value.
struct DataFolder
{
    // The folder itself, absolute.
    std::filesystem::path path;
    // What "~", $HOME and ${HOME} stand for; empty when unknown.
    std::filesystem::path home;
    // What $XDG_DATA_HOME stands for (its default, ~/.local/share, when unset); empty when
    // unknown.
    std::filesystem::path dataHome;

    // The data folder AppPaths finds, with HOME (else the account's home folder) and
    // XDG_DATA_HOME as the environment has them now. Reads the environment only.
    static DataFolder fromEnvironment();
};

// The risk of `command` (any text, possibly several lines). Pure; never fails. A text so long
// or so contrived that a pattern search cannot finish in reasonable time counts as matching
// that pattern, i.e. as irreversible. A command that names `dataFolder` is irreversible, and so
// is one that deletes the home folder (~, $HOME, /home, /root or `dataFolder.home`) or anything
// in it with rm -r or find (-delete, -exec rm), and any shred.
ToolRisk classify(std::string_view command, const DataFolder &dataFolder);

// As above, with DataFolder::fromEnvironment().
ToolRisk classify(std::string_view command);

} // namespace ondrix::BashSafety
