#pragma once
// The built-in catalogue of 93 everyday requests, each with the one tool call that answers it
// and the check of its output, and the two check routines of its own. Running the rows is the
// task verifier's job. Everything here may be called from any thread.

#include "OndrixCore/Foundation/Sleep.h"
#include "OndrixSystem/TaskCatalog/CatalogTask.h"
#include "Platform/ClipboardOwnership.h"
#include "Platform/ExternalEditor.h"
#include "Platform/InputSynthesizer.h"
#include "Platform/ScreenCapturer.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

namespace TaskCatalog {

// What the typing check drives: the desktop its own fresh controller types into, the plain-text
// editor it opens, brings forward and reads back, and the waits.
struct TypingDesktop
{
    // Null input: no synthesized input reaches the desktop (the check then needs permission).
    std::shared_ptr<ScreenCapturer> screen;
    std::shared_ptr<InputSynthesizer> input;
    // Null: there is no editor to type into, as when Mousepad is not installed.
    std::shared_ptr<ExternalEditor> editor;
    SleepFunction sleep = realSleep();
};

// The marker texts: "Ondrix check " and kMarkerDigits digits.
inline constexpr const char *kMarkerPrefix = "Ondrix check ";
inline constexpr std::size_t kMarkerDigits = 4;

// The name of what the calendar-event row makes outside the sandbox, before the marker's
// digits: "ondrix-check-".
inline constexpr std::string_view kMadeNamePrefix = "ondrix-check-";

// The file in the sandbox where the calendar-event row writes down, before it makes each, what
// it makes outside the sandbox: one line per item, "root <folder>" (the calendar folder, made
// because there was none), "calendar <folder>" (named kMadeNamePrefix and the marker's
// digits), "event <file>" (that name and ".ics"). Its cleanup removes them and the file.
inline constexpr const char *kCalendarRecord = ".calendar-check";

// The 93 rows in catalogue order, with a new marker and `sandbox` (a folder path, used as it is,
// quoted for each shell or script text it lands in). `typing` serves the check of
// "computer-type-textedit"; `clipboard` tells "clipboard-roundtrip" whether the clipboard holds
// something of the user's (null: that row always declines). Pure: no input or output.
std::vector<CatalogTask> all(const std::string &sandbox, TypingDesktop typing = {},
                             std::shared_ptr<ClipboardOwnership> clipboard = nullptr);

// The check of "trash": "file still there" when the listing that ends `output` (one name a
// line) holds todo.docx; "file was missing: there was no todo.docx to move" when the output
// holds the complaint that todo.docx does not exist; else nullopt.
std::optional<std::string> trashCheck(const std::string &output);

// Opens a new empty file of its own in an instance of the editor (Mousepad) of its own, brings
// that instance's window to the front, types "<marker> typed by Ondrix." into it through a fresh
// controller and reads the text back over the accessibility bus: nullopt when it holds
// `marker`. Then ends the instance by its process without saving, and removes the file. Returns
// "needs Accessibility permission" at once when input cannot be synthesized (no XTEST),
// "mousepad is not installed" without the editor, a failure to open the file in a window of its
// own or to bring that window to the front (no key is typed then), a typing failure's
// description, or "Mousepad contained: " and the start of what it read. Blocks for the editor
// (its window up to 10 s) and the waits; a stop cuts the waits short.
std::optional<std::string> typeIntoTextEditCheck(const std::string &marker,
                                                 const TypingDesktop &typing,
                                                 std::stop_token stop = {});

} // namespace TaskCatalog

} // namespace ondrix
