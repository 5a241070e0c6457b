#include "OndrixCore/Insights/AppCategory.h"

#include "OndrixCore/Foundation/Text.h"

#include <utility>
#include <vector>

namespace ondrix::AppCategory {

namespace {

constexpr std::array<std::pair<Kind, const char *>, 5> kKindNames = {{
    {Kind::deepWork, "deepWork"},
    {Kind::communication, "communication"},
    {Kind::browsing, "browsing"},
    {Kind::entertainment, "entertainment"},
    {Kind::other, "other"},
}};

struct Row
{
    Kind kind;
    std::vector<std::string_view> words;
};

// Walked in this order and the first hit wins, so an app that names both a mail word and a
// browser word counts as communication. Words are plain substrings: "word" also matches a
// password manager, "tv" and "arc" match inside longer names; that breadth is accepted. Never
// destroyed, so that a thread still classifying while the program exits finds it in place.
const std::array<Row, 4> &table()
{
    static const auto *const rows = new std::array<Row, 4>{{
        {Kind::communication,
         {"mail", "slack", "discord", "messages", "whatsapp", "telegram", "zoom", "teams",
          "facetime", "outlook", "signal", "superhuman", "spark"}},
        {Kind::entertainment,
         {"music", "spotify", "tv", "netflix", "roblox", "steam", "minecraft", "games", "podcasts",
          "vlc", "iina", "twitch"}},
        {Kind::deepWork, {"xcode",     "code",           "cursor",  "terminal",  "iterm",
                          "warp",      "ghostty",        "figma",   "sketch",    "notion",
                          "obsidian",  "pages",          "numbers", "keynote",   "word",
                          "excel",     "powerpoint",     "logic",   "final cut", "premiere",
                          "photoshop", "illustrator",    "blender", "jetbrains", "intellij",
                          "pycharm",   "android studio", "sublime", "nova",      "zed",
                          "bear",      "ulysses",        "docs"}},
        {Kind::browsing,
         {"safari", "chrome", "firefox", "arc", "brave", "edge", "opera", "dia", "orion"}},
    }};
    return *rows;
}

} // namespace

std::string toString(Kind kind)
{
    for (const auto &[value, name] : kKindNames) {
        if (value == kind)
            return name;
    }
    return {};
}

std::optional<Kind> kindFromString(std::string_view text)
{
    for (const auto &[value, name] : kKindNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

Kind classify(std::string_view app, std::string_view bundleID)
{
    std::string text(app);
    text += ' ';
    text += bundleID;
    text = lowercased(text);
    for (const auto &row : table()) {
        for (const auto word : row.words) {
            if (text.find(word) != std::string::npos)
                return row.kind;
        }
    }
    return Kind::other;
}

} // namespace ondrix::AppCategory

namespace ondrix {

JSONValue JSONCoder<AppCategory::Kind>::encode(AppCategory::Kind kind, DateCoding)
{
    return AppCategory::toString(kind);
}

AppCategory::Kind JSONCoder<AppCategory::Kind>::decode(const JSONValue &json, DateCoding dates)
{
    const auto kind = AppCategory::kindFromString(fromJSON<std::string>(json, dates));
    if (!kind)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Not an app category: " + json.jsonString());
    return *kind;
}

} // namespace ondrix
