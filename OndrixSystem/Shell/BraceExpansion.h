#pragma once
// zsh's brace expansion ({a,b}, {1..9..2}, {a..z}) over a word read into atoms, before its
// tildes and globs are expanded. Pure functions; thread-safe.

#include "OndrixSystem/Shell/ShellWord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::ShellSyntax {

// One piece of a word as written: an unquoted character (which braces, globs and tildes act on),
// quoted text, or an expansion that stands as it is. Quoted text and expansions are kept beside
// the atoms (by `index`), so brace expansion moves only small atoms.
struct WordAtom
{
    enum class Type { plain, literal, part };
    Type type = Type::plain;
    // The character of a plain atom.
    char c = 0;
    // The reader understands what the atom does (see Word::understood).
    bool understood = true;
    // Where a literal atom's text, or a part atom's expansion, is kept.
    uint32_t index = 0;
};

// The words a brace expansion makes of `atoms`, in zsh's order; one word (the atoms as they
// are) when there is nothing to expand. Nothing when more than `limit` words would come.
std::optional<std::vector<std::vector<WordAtom>>> expandBraces(const std::vector<WordAtom> &atoms,
                                                               size_t limit);

} // namespace ondrix::ShellSyntax
