/*
 * Lists shortcuts or runs one through an external runner process. A listing is what the runner
 * prints; a run passes its text input in one temporary file and reads the shortcut's result from
 * another. TemporaryFiles holds both paths while the process runs, so an exception such as
 * Cancelled still removes them, while the normal path removes them itself and then empties the
 * holder.
 */
#include "OndrixSystem/Scripts/ShortcutsTool.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace ondrix {

namespace {

// Removes the run's temporary files however the run ends, a cancelled one included.
class TemporaryFiles final
{
public:
    // The error_code overloads keep this from throwing, which would end the program while
    // Cancelled is already unwinding. Removing a file that was never created is no error.
    ~TemporaryFiles()
    {
        std::error_code ignored;
        if (input)
            std::filesystem::remove(*input, ignored);
        if (output)
            std::filesystem::remove(*output, ignored);
    }

    // No value means nothing to remove. Each path is set before its file can exist, so there is no
    // moment at which a file is left uncovered.
    std::optional<std::filesystem::path> input;
    std::optional<std::filesystem::path> output;
};

// The whole file as text; missing or unreadable files count as empty.
std::string readText(const std::filesystem::path &path)
{
    try {
        // Bytes that are not valid UTF-8 are decoded lossily, so a shortcut that writes something
        // other than text still gives a reply.
        return decodeUTF8Lossy(readFileIfExists(path).value_or(""));
    } catch (const Error &) {
        return "";
    }
}

} // namespace

ShortcutsTool::ShortcutsTool(std::string runner) : m_runner(std::move(runner)) {}

std::string ShortcutsTool::description() const
{
    return "List or run the user's Shortcuts. Shortcuts are not available on this Linux "
           "desktop, so every call fails: use bash, open_app or open_url instead.";
}

JSONValue ShortcutsTool::inputSchema() const
{
    return JSONValue::schema(
        {{"name", JSONValue::prop("string", "Shortcut name to run.")},
         {"input", JSONValue::prop("string", "Optional text input for the shortcut.")},
         {"list", JSONValue::prop("boolean", "List available shortcuts instead of running one.")}},
        {});
}

ToolRisk ShortcutsTool::riskFor(const JSONValue &input) const
{
    // Only a real boolean counts: the text "true" gives no value here and stays a side effect.
    return input.boolean("list") == true ? ToolRisk::readOnly : ToolRisk::sideEffect;
}

ToolOutput ShortcutsTool::run(const JSONValue &input, const ToolContext &context)
{
    const auto name = input.string("name");
    // The "list" test is the same as in riskFor, so a call judged read-only never reaches
    // runShortcut. Change the two together.
    if (input.boolean("list") == true || !name || name->empty())
        return list(context);
    return runShortcut(*name, input, context);
}

ToolOutput ShortcutsTool::list(const ToolContext &context) const
{
    const ProcessResult result =
        runProcess(m_runner, {"list"}, kListTimeout, std::nullopt, context.stop);
    // The exit status plays no part in this reply: a message that the runner could not be started
    // comes back as plain text.
    if (result.output.empty())
        return ToolOutput::text("No shortcuts found.");
    return ToolOutput::text(graphemePrefix(result.output, kOutputCap));
}

ToolOutput ShortcutsTool::runShortcut(const std::string &name, const JSONValue &input,
                                      const ToolContext &context) const
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    // Reached, for instance, when TMPDIR names a folder that does not exist.
    if (error)
        folder = "/tmp";
    std::vector<std::string> arguments = {"run", name};
    TemporaryFiles files;

    if (const auto text = input.string("input"); text && !text->empty()) {
        // Set before the write, so that the holder covers the file from its first byte. The random
        // UUID keeps parallel runs from sharing a name.
        files.input = folder / ("ondrix-shortcut-" + UUID::random().string() + ".txt");
        try {
            // The temporary folder is shared with other users: the input is the user's own.
            writeFileAtomically(*files.input, *text, 0600);
        } catch (const Error &) {
            // The runner reports the missing file itself.
        }
        arguments.insert(arguments.end(), {"--input-path", files.input->string()});
    }
    // Not made beforehand: the runner creates it.
    files.output = folder / ("ondrix-shortcut-out-" + UUID::random().string());
    arguments.insert(arguments.end(), {"--output-path", files.output->string()});

    const ProcessResult result =
        runProcess(m_runner, arguments, kRunTimeout, std::nullopt, context.stop);

    std::error_code ignored;
    if (files.input)
        std::filesystem::remove(*files.input, ignored);
    // Read before the removal below, and both come before the status check, so a failed run leaves
    // no files either.
    const std::string output = readText(*files.output);
    std::filesystem::remove(*files.output, ignored);
    files.input.reset();
    files.output.reset();

    // On failure the text of the output file is dropped: a shortcut that wrote "partial" and then
    // exited 1 answers with the runner's message alone.
    if (result.status != 0) {
        if (!result.output.empty())
            return ToolOutput::text(result.output, true);
        return ToolOutput::text("Shortcut " + name + " failed.", true);
    }
    if (output.empty())
        return ToolOutput::text("Ran shortcut " + name + ".");
    // Only the output counts towards the cap; the words before it come on top.
    return ToolOutput::text("Ran " + name + ". Output: " + graphemePrefix(output, kOutputCap));
}

} // namespace ondrix
