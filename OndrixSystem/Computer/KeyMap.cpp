#include "OndrixSystem/Computer/KeyMap.h"

#include "OndrixCore/Foundation/Text.h"
#include "Platform/InputSynthesizer.h"

namespace ondrix {

const std::map<std::string, std::pair<uint64_t, uint16_t>, std::less<>> &KeyMap::modifiers()
{
    static const std::map<std::string, std::pair<uint64_t, uint16_t>, std::less<>> table = [] {
        std::map<std::string, std::pair<uint64_t, uint16_t>, std::less<>> map;
        for (const char *name : {"cmd", "command", "super", "meta", "win", "windows"})
            map[name] = {EventFlags::command, 55};
        for (const char *name : {"ctrl", "control"})
            map[name] = {EventFlags::control, 59};
        for (const char *name : {"alt", "option", "opt"})
            map[name] = {EventFlags::option, 58};
        map["shift"] = {EventFlags::shift, 56};
        for (const char *name : {"fn", "function"})
            map[name] = {EventFlags::secondaryFn, 63};
        return map;
    }();
    return table;
}

const std::map<std::string, uint16_t, std::less<>> &KeyMap::named()
{
    static const std::map<std::string, uint16_t, std::less<>> table = [] {
        std::map<std::string, uint16_t, std::less<>> map;
        const auto add = [&map](std::initializer_list<const char *> names, uint16_t code) {
            for (const char *name : names)
                map[name] = code;
        };
        add({"return", "enter"}, 36);
        add({"kp_enter"}, 76);
        add({"tab"}, 48);
        add({"space"}, 49);
        add({"escape", "esc"}, 53);
        add({"backspace", "delete"}, 51);
        add({"del", "forwarddelete", "forward_delete"}, 117);
        add({"up"}, 126);
        add({"down"}, 125);
        add({"left"}, 123);
        add({"right"}, 124);
        add({"home"}, 115);
        add({"end"}, 119);
        add({"page_up", "pageup", "prior"}, 116);
        add({"page_down", "pagedown", "next"}, 121);
        static constexpr uint16_t kFunctionKeys[] = {122, 120, 99,  118, 96,  97,  98,
                                                     100, 101, 109, 103, 111, 105, 107,
                                                     113, 106, 64,  79,  80,  90};
        for (int i = 0; i < 20; ++i)
            map["f" + std::to_string(i + 1)] = kFunctionKeys[i];
        add({"capslock", "caps_lock"}, 57);
        add({"help", "insert"}, 114);
        add({"volumeup"}, 72);
        add({"volumedown"}, 73);
        add({"mute"}, 74);
        add({"minus", "-"}, 27);
        add({"equal", "=", "plus"}, 24);
        add({"bracketleft", "["}, 33);
        add({"bracketright", "]"}, 30);
        add({"backslash", "\\"}, 42);
        add({"semicolon", ";"}, 41);
        add({"apostrophe", "'", "quote"}, 39);
        add({"grave", "`"}, 50);
        add({"comma", ","}, 43);
        add({"period", "."}, 47);
        add({"slash", "/"}, 44);
        return map;
    }();
    return table;
}

const std::map<char, uint16_t> &KeyMap::letters()
{
    static const std::map<char, uint16_t> table = {
        {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},
        {'c', 8},  {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16},
        {'t', 17}, {'1', 18}, {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'9', 25},
        {'7', 26}, {'8', 28}, {'0', 29}, {'o', 31}, {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37},
        {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46},
    };
    return table;
}

namespace {

// Every table key is ASCII, so a name of more bytes than characters can never match; counting
// bytes is therefore the same as counting characters here.
std::optional<uint16_t> letterCode(std::string_view text)
{
    if (text.size() != 1)
        return std::nullopt;
    const auto &letters = KeyMap::letters();
    const auto found = letters.find(text.front());
    if (found == letters.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::pair<uint64_t, uint16_t>> modifierNamed(std::string_view token)
{
    const auto &modifiers = KeyMap::modifiers();
    const auto found = modifiers.find(lowercased(token));
    if (found == modifiers.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::optional<uint16_t> KeyMap::keyCode(std::string_view name)
{
    const std::string lower = lowercased(name);
    const auto &table = named();
    if (const auto found = table.find(lower); found != table.end())
        return found->second;
    if (const auto code = letterCode(lower))
        return code;
    if (lower.size() == 4 && lower.starts_with("kp_"))
        return letterCode(std::string_view(lower).substr(3));
    return std::nullopt;
}

std::optional<KeyMap::Combo> KeyMap::parse(std::string_view text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t plus = text.find('+', start);
        pieces.push_back(trimmingSpacesAndTabs(text.substr(start, plus - start)));
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }

    // A doubled plus sign is a literal plus: two empty pieces in a row.
    std::vector<std::string> tokens;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty()) {
            tokens.push_back(pieces[i]);
        } else if (i + 1 < pieces.size() && pieces[i + 1].empty()) {
            tokens.emplace_back("+");
            ++i;
        }
    }
    if (tokens.empty())
        return std::nullopt;

    if (tokens.size() == 1) {
        if (const auto modifier = modifierNamed(tokens.front()))
            return Combo{modifier->second, modifier->first, {}};
    }

    Combo combo;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const auto modifier = modifierNamed(tokens[i]);
        if (!modifier)
            return std::nullopt;
        combo.flags |= modifier->first;
        combo.modifierKeyCodes.push_back(modifier->second);
    }
    const std::string &key = tokens.back();
    if (key == "+") {
        combo.keyCode = 24;
        combo.flags |= EventFlags::shift;
    } else {
        combo.keyCode = keyCode(key);
        if (!combo.keyCode)
            return std::nullopt;
    }
    return combo;
}

uint64_t KeyMap::modifierFlags(const std::optional<std::string> &text)
{
    if (!text || text->empty())
        return 0;
    uint64_t flags = 0;
    std::string piece;
    const auto finishPiece = [&] {
        if (piece.empty())
            return;
        if (const auto modifier = modifierNamed(piece))
            flags |= modifier->first;
        piece.clear();
    };
    for (char c : *text) {
        if (c == '+' || c == ' ' || c == ',')
            finishPiece();
        else
            piece.push_back(c);
    }
    finishPiece();
    return flags;
}

} // namespace ondrix
