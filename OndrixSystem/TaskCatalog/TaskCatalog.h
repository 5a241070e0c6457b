#pragma once
// The built-in catalogue of 93 everyday requests, each with the one tool call that answers it
// and the check of its output, and the two check routines of its own. Running the rows is the
// task verifier's job. Everything here may be called from any thread.

#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/TaskCatalog/CatalogTask.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/ScreenCapturer.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

namespace TaskCatalog {

// What the typing check drives: the desktop its own fresh controller types into, the script
// runner that opens and reads the editor, and the waits.
struct TypingDesktop
{
    // Null input: no synthesized input reaches the desktop (the check then needs permission).
    std::shared_ptr<ScreenCapturer> screen;
    std::shared_ptr<InputSynthesizer> input;
    std::string osascript = "/usr/bin/osascript";
    SleepFunction sleep = realSleep();
};

// The marker texts: "Ondrix check " and four digits.
inline constexpr const char *kMarkerPrefix = "Ondrix check ";

// The 93 rows in catalogue order, with a new marker and `sandbox` (a folder path, used as it is,
// quoted for each shell or script text it lands in). `typing` serves the check of
// "computer-type-textedit". Pure: no input or output.
std::vector<CatalogTask> all(const std::string &sandbox, TypingDesktop typing = {});

// The check of "trash": "file still there" when the listing that ends `output` (one name a
// line) holds todo.docx; "file was missing: there was no todo.docx to move" when the output
// holds the complaint that todo.docx does not exist; else nullopt.
std::optional<std::string> trashCheck(const std::string &output);

// Types "<marker> typed by Ondrix." into a new TextEdit document through a fresh controller and
// reads the document back: nullopt when it holds `marker`. Returns "needs Accessibility
// permission" at once when input cannot be synthesized (no XTEST), the script runner's output
// when it cannot open the document (no key is typed then), a typing failure's description, or
// "TextEdit contained: " and the start of what it read. Blocks for its scripts (20 s each at
// most) and waits; a stop cuts the waits short.
std::optional<std::string> typeIntoTextEditCheck(const std::string &marker,
                                                 const TypingDesktop &typing,
                                                 std::stop_token stop = {});

} // namespace TaskCatalog

} // namespace ondrix
