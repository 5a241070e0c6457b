/*
 * Turns a tool name into the text shown while the tool works. toolLabel first looks for the name
 * in a fixed table; any other name has its underscores turned into spaces and is copied run by
 * run, with capitalizedWord applied to the words and the separators kept. The table is constant
 * and the rest works on local strings, so calls share no changing state.
 */
#include "OndrixCore/Agent/ToolLabels.h"

#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

namespace {

// Both views point at string literals in the table, which live as long as the program.
struct Label
{
    std::string_view toolName;
    std::string_view label;
};

// Exact, case-sensitive names; the first match wins.
constexpr Label kLabels[] = {
    {"web_search", "Searching the web"},
    {"web_fetch", "Reading a page"},
    {"apps_search_tools", "Finding the right app action"},
    {"apps_execute_tool", "Using an app"},
    {"apps_list_connections", "Checking connected apps"},
    {"apps_connect", "Connecting an app"},
    {"capture_screen", "Looking at your screen"},
    {"point_at", "Pointing"},
    {"highlight_area", "Pointing"},
    {"remember", "Remembering"},
    {"recall", "Recalling"},
    {"create_background_task", "Starting a background task"},
    {"run_automation", "Running an automation"},
    {"bash", "Running a command"},
    {"str_replace_based_edit_tool", "Editing files"},
    {"run_applescript", "Controlling an app"},
    {"open_app", "Opening an app"},
    {"run_shortcut", "Running a Shortcut"},
    {"open_url", "Opening a link"},
    {"screenshot", "Looking at the screen"},
    {"zoom", "Looking at the screen"},
    {"left_click", "Clicking"},
    {"right_click", "Clicking"},
    {"double_click", "Clicking"},
    {"triple_click", "Clicking"},
    {"middle_click", "Clicking"},
    {"type", "Typing"},
    {"key", "Pressing keys"},
    {"hold_key", "Pressing keys"},
    {"scroll", "Scrolling"},
    {"left_click_drag", "Dragging"},
    {"left_mouse_down", "Dragging"},
    {"left_mouse_up", "Dragging"},
    {"mouse_move", "Moving the pointer"},
    {"wait", "Waiting"},
    {"cursor_position", "Checking the pointer"},
};

// A word with its first character upper-cased and the rest lower-cased. "Character" is a
// user-perceived character, so a word starting with an accented letter keeps it whole.
std::string capitalizedWord(std::string_view word)
{
    if (word.empty())
        return {};
    // The first character can take several bytes: for "élan" it may be the two bytes of "é", so
    // the rest starts at first.size() and not at 1.
    const std::string first = graphemePrefix(word, 1);
    return uppercased(first) + lowercased(word.substr(first.size()));
}

} // namespace

std::string toolLabel(std::string_view toolName)
{
    for (const Label &entry : kLabels) {
        if (entry.toolName == toolName)
            return std::string(entry.label);
    }
    // Underscores become spaces before the split, so they separate words as well.
    std::string spaced(toolName);
    for (char &c : spaced) {
        if (c == '_')
            c = ' ';
    }
    // Words are the runs between spaces, tabs and line breaks; the separators stay as they are.
    auto isSeparator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::string result;
    size_t position = 0;
    while (position < spaced.size()) {
        // Copied one by one, so runs and leading separators survive: "a__b" gives "A  B" and
        // "_lead" gives " Lead".
        if (isSeparator(spaced[position])) {
            result += spaced[position++];
            continue;
        }
        // The character at position is no separator, so end moves at least one further and the
        // outer loop always advances.
        size_t end = position;
        while (end < spaced.size() && !isSeparator(spaced[end]))
            ++end;
        result += capitalizedWord(std::string_view(spaced).substr(position, end - position));
        position = end;
    }
    return result;
}

} // namespace ondrix
