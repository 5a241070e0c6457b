#pragma once
// A compiled ICU regular expression over UTF-8 text. Compile once (a static or a member) and
// use from any thread: every call makes its own matcher. ICU's engine keeps its backtracking
// state on the heap, so long inputs cannot overflow the stack as the standard library's
// recursive engine does.

#include "OndrixCore/Foundation/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace ondrix {

class Regex final
{
public:
    enum Flag : uint32_t { caseInsensitive = 1 };

    // Throws Error when the pattern does not compile.
    explicit Regex(std::string_view pattern, uint32_t flags = 0);
    ~Regex();
    Regex(Regex &&) noexcept;
    Regex &operator=(Regex &&) noexcept;

    // nullopt instead of throwing when the pattern does not compile.
    static std::optional<Regex> compile(std::string_view pattern, uint32_t flags = 0);

    // Whether the expression matches anywhere in the text.
    bool search(std::string_view text) const;

    // Every non-overlapping match in order; element 0 of each is the whole match, then the
    // capture groups (an unmatched group is empty).
    std::vector<std::vector<std::string>> findAll(std::string_view text) const;

    // Replaces every match by `replacement`, taken literally (no group references).
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

} // namespace ondrix
