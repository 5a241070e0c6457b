#pragma once
// How the windows show a stored text that can be of any size (a task's result and answer, an
// automation's instructions and the values of its inputs, a tool call's summary): whole when a
// view can lay it out at once, otherwise only its beginning, with a sign that there is more and
// a way to copy the whole. The stored text itself is never changed.
// Pure functions over bytes; any thread.

#include <cstddef>
#include <string_view>

namespace ondrix::largetext {

// The most bytes of an answer the Markdown view shows: a long answer as a chat has them, laid
// out in a moment.
inline constexpr size_t kMostShownAnswerBytes = 64 * 1024;
// The most bytes, and the longest line, a plain-text editor holds while each keystroke still
// answers at once: the editor lays out the whole line (paragraph) typed in, and the whole text
// when it is set.
inline constexpr size_t kMostEditableBytes = 2 * 1024 * 1024;
inline constexpr size_t kLongestEditableLine = 16 * 1024;
// The most bytes shown of a text too long to edit.
inline constexpr size_t kMostShownBytes = 16 * 1024;

// The beginning of `text` to show in place of the whole: all of it when it has at most `most`
// bytes; otherwise at most `most` bytes, ending after a line break in the second half of them,
// else after a space there, else at the end of a character (never inside one). Reads no more
// of `text` than those bytes.
std::string_view head(std::string_view text, size_t most);

// Whether a plain-text editor can hold all of `text` and still answer each keystroke at once:
// at most kMostEditableBytes, and no line longer than kLongestEditableLine.
bool isEditable(std::string_view text);

// Whether a one-line field can hold all of `text` and still answer each keystroke at once: it
// lays out the whole text as one line, so at most kLongestEditableLine bytes.
bool isEditableLine(std::string_view text);

} // namespace ondrix::largetext
