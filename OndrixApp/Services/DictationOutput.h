#pragma once
// Where the dictation test puts what it heard: the path of ONDRIX_DICTATION_OUT, or standard
// output. Any thread; blocks briefly on the file system.

#include <string>
#include <string_view>

namespace ondrix {

// The path that stands for the program's standard output (LaunchMode's default).
inline constexpr std::string_view kStandardOutputPath = "/dev/stdout";

// Writes `text` as the dictation test's output. At kStandardOutputPath it goes to standard
// output; into a pipe or device already at `path` it is written as to a terminal; anywhere else
// as a report is: a new file, the user's alone (a file already there keeps its mode), renamed
// over the name, so a link at `path` is replaced and never written through. Returns false when
// the text could not be written; nothing is thrown.
bool writeDictationOutput(const std::string &path, std::string_view text);

} // namespace ondrix
