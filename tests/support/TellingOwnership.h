#pragma once
// Test-only: a clipboard whose owners are as told, or a desktop that cannot be asked (nullopt).
// Immutable; thread-safe.

#include "Platform/ClipboardOwnership.h"

#include <optional>

namespace ondrix::test {

class TellingOwnership final : public ClipboardOwnership
{
public:
    explicit TellingOwnership(std::optional<Owners> owners) : m_owners(owners) {}
    // A program owns the clipboard, or nobody does; no clipboard manager runs.
    explicit TellingOwnership(bool owned) : m_owners(Owners{owned, false}) {}

    std::optional<Owners> owners() override { return m_owners; }

private:
    const std::optional<Owners> m_owners;
};

} // namespace ondrix::test
