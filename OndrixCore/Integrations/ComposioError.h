#pragma once
// The errors of the app-integration client. Immutable values; safe to share between threads.
// Every case has a user-facing description, which callers show and the agent tools hand to the
// model unchanged.

#include "OndrixCore/Foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ondrix {

class ComposioError final : public Error
{
public:
    enum class Kind {
        http,          // the service answered with a status outside 200-299
        decoding,      // a reply that cannot be used
        toolFailed,    // an action's own failure, described by its message
        missingAPIKey, // no key, or a blank one: nothing was sent
    };

    // Where the user gets a key; named in the missing-key description.
    static constexpr const char *kWebsite = "https://composio.dev";

    // "Composio error <status>: <message>", then " Suggested fix: <fix>" when the fix is given
    // and not empty.
    static ComposioError http(int64_t status, std::string message,
                              std::optional<std::string> suggestedFix = std::nullopt);
    // "Unexpected Composio response: <message>".
    static ComposioError decoding(std::string message);
    // The message itself.
    static ComposioError toolFailed(std::string message);
    // Tells the user where to add the key.
    static ComposioError missingAPIKey();

    Kind kind() const noexcept { return m_kind; }
    // The status of an http error; 0 for the other kinds.
    int64_t status() const noexcept { return m_status; }
    // The message of an http, decoding or toolFailed error; empty for missingAPIKey.
    const std::string &message() const noexcept { return m_message; }
    const std::optional<std::string> &suggestedFix() const noexcept { return m_suggestedFix; }

    // Equal when kind and values are equal.
    friend bool operator==(const ComposioError &a, const ComposioError &b)
    {
        return a.m_kind == b.m_kind && a.m_status == b.m_status && a.m_message == b.m_message &&
               a.m_suggestedFix == b.m_suggestedFix;
    }

private:
    ComposioError(Kind kind, std::string description, int64_t status, std::string message,
                  std::optional<std::string> suggestedFix);

    Kind m_kind;
    int64_t m_status;
    std::string m_message;
    std::optional<std::string> m_suggestedFix;
};

} // namespace ondrix
