/*
 * Hands a script to an external runner process and turns its exit status and output into a tool
 * reply. The same language check picks the runner's -l argument and the stricter risk for
 * JavaScript, so judging and running agree on what a call is. Nothing is kept between calls but
 * the runner's path.
 */
#include "OndrixSystem/Scripts/AppleScriptTool.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Process/ProcessRunner.h"
#include "OndrixSystem/Scripts/AppleScriptSafety.h"

namespace ondrix {

namespace {

// A missing or non-text language gives no value, which compares unequal to the text, so it needs
// no check of its own.
bool isJavaScript(const JSONValue &input)
{
    return input.string("language") == "javascript";
}

// What the system says when the user has not let this program automate the app.
bool isAutomationRefusal(const std::string &text)
{
    // The number is matched as written, the words in lower case, so "NOT AUTHORIZED" counts too.
    return text.find("-1743") != std::string::npos ||
           lowercased(text).find("not authorized") != std::string::npos;
}

} // namespace

AppleScriptTool::AppleScriptTool(std::string runner) : m_runner(std::move(runner)) {}

std::string AppleScriptTool::description() const
{
    return "Run AppleScript (or JavaScript for Automation) to control apps and the system. "
           "AppleScript is not available on this Linux desktop, so every call fails: use bash "
           "(gsettings, pactl, nmcli and the like), open_app or open_url instead.";
}

JSONValue AppleScriptTool::inputSchema() const
{
    return JSONValue::schema(
        {{"script", JSONValue::prop("string", "The script source.")},
         {"language", JSONValue::object({{"type", "string"},
                                         {"enum", JSONValue::array({"applescript", "javascript"})},
                                         {"description", "Default applescript."}})}},
        {"script"});
}

ToolRisk AppleScriptTool::riskFor(const JSONValue &input) const
{
    const ToolRisk risk = AppleScriptSafety::classify(input.string("script").value_or(""));
    // Only a read-only verdict is raised; a graver one, such as irreversible, passes through
    // unchanged.
    if (risk == ToolRisk::readOnly && isJavaScript(input))
        return ToolRisk::sideEffect;
    return risk;
}

ToolOutput AppleScriptTool::run(const JSONValue &input, const ToolContext &context)
{
    const auto script = input.string("script");
    if (!script || script->empty())
        return ToolOutput::text("Missing script.", true);
    const std::string language = isJavaScript(input) ? "JavaScript" : "AppleScript";

    // The script travels on standard input, never on a command line, so it needs no quoting.
    const ProcessResult result =
        runProcess(m_runner, {"-l", language, "-"}, kTimeout, *script, context.stop);
    const std::string output = trimmingWhitespaceAndNewlines(result.output);

    // Failure is settled before the check for empty output below; otherwise a script that exits 1
    // silently would answer "Done (no result)."
    if (result.status != 0) {
        std::string reply = output.empty() ? "Script failed." : output;
        if (isAutomationRefusal(reply))
            reply += "\nOndrix may not control that app: AppleScript and Shortcuts are not "
                     "available on Linux.";
        return ToolOutput::text(std::move(reply), true);
    }
    if (output.empty())
        return ToolOutput::text("Done (no result).");
    // The cap counts whole characters, not bytes: 25000 "é", 50000 bytes in UTF-8, come back as
    // the first 20000, none of them split.
    return ToolOutput::text(graphemePrefix(output, kResultCap));
}

} // namespace ondrix
