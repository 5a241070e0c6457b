#pragma once
// How the user writes, learned in one pass from the user's own sent mail: the usual greeting
// word and last line, the usual length, whether the user writes almost without capitals or
// uses emoji, and a few sample mails; promptDescription() turns it into one paragraph of
// instructions for drafting replies. A plain value without input, output or clock: every
// operation is pure and safe from any thread.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Insights/MailItem.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct WritingStyle
{
    std::string greeting; // most frequent greeting word, own letter case, no punctuation; or ""
    std::string signOff;  // most frequent last line of 1 to 30 characters; or ""
    int64_t averageWords = 60;         // mean words per mail, rounded down; 60 without usable mail
    bool mostlyLowercase = false;      // fewer than 2 % of the letters are capitals
    bool usesEmoji = false;            // at least one emoji-presentation character occurs
    std::vector<std::string> examples; // up to 3 whole bodies of 15 to 120 words, history cut

    // The words that count as a greeting, compared in lower case.
    static constexpr std::array<std::string_view, 7> greetingWords = {
        "hi", "hey", "hello", "dear", "yo", "hiya", "morning"};

    // The empty style: what no usable mail gives.
    WritingStyle() = default;

    // Learns from the `snippet` (the body text) of each sent mail, in the given order. Never
    // fails; mail whose body is empty once the quoted history is cut is left out.
    explicit WritingStyle(const std::vector<MailItem> &sent);

    // One paragraph of instructions: "Write like the user: about N words, ..." with the
    // examples, when there are any, below it.
    std::string promptDescription() const;

    // The user's own text of a mail body: every line from the first quoted line on (">",
    // "On ... wrote:", "-----Original Message", "From:") is dropped, even text of the user's
    // own after it, and the rest is trimmed. Lines break at line feeds; a carriage return
    // before one is dropped, so mail with CRLF line ends reads like mail with LF and comes
    // back with LF.
    static std::string stripQuoted(std::string_view text);

    friend bool operator==(const WritingStyle &, const WritingStyle &) = default;
};

// {"greeting", "signOff", "averageWords", "mostlyLowercase", "usesEmoji", "examples"}, all
// required.
template <> struct JSONCoder<WritingStyle>
{
    static JSONValue encode(const WritingStyle &style, DateCoding dates);
    static WritingStyle decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::WritingStyle>
{
    size_t operator()(const ondrix::WritingStyle &style) const;
};
