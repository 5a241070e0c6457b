#pragma once
// The fixed patterns of the command risk classifier, as rows over the words of the command tree
// (each word as the program receives it, so quotes and line continuations hide nothing): the
// irreversible rows (sudo and su, rm of a root or home folder, mkfs, dd of=, a fork bomb, chmod
// 777 and chown -R of an absolute path, git's forced and discarding forms, downloads piped into
// a shell or python, power commands by name, macOS's system tools, publishing a package, docker
// system prune ...), the side-effect rows (words such as "-i " or "kill" in the commands of
// programs judged by their subcommands), and the expansions zsh runs code from (the (e)
// parameter flag, glob qualifiers). Pure; thread-safe.

#include "OndrixSystem/Shell/CommandTree.h"

namespace ondrix::PatternRows {

// Whether `command` matches an irreversible row. `piped`: the command whose output it reads
// (the one before it in its pipeline), or null.
bool irreversible(const ShellSyntax::SimpleCommand &command,
                  const ShellSyntax::SimpleCommand *piped);

// Whether a side-effect row matches `command`'s words (lower-cased, joined by blanks).
bool sideEffect(const ShellSyntax::SimpleCommand &command);

// Whether zsh runs code while expanding `word`: the (e) parameter flag anywhere in its
// expansions, or a glob qualifier group holding "e", "+" or ":".
bool expansionRunsCode(const ShellSyntax::Word &word);

} // namespace ondrix::PatternRows
