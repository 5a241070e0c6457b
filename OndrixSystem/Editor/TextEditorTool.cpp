/*
 * Carries out the text editor's calls: viewing a file or folder, creating a file, replacing one
 * unique passage and inserting lines. A call fetches its policy, resolves the path through it and
 * only then picks the command; whatever is thrown on the way becomes an error output. The writing
 * commands hold a PathLock from their first look at the file until the atomic write is done. They
 * copy existing content to the backup folder first, so a failed backup leaves the file as it was.
 * Viewing, replacing and inserting work on valid UTF-8 split at newline characters.
 */
#include "OndrixSystem/Editor/TextEditorTool.h"

#include "OndrixCore/Foundation/Date.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixSystem/Editor/EditorError.h"
#include "OndrixSystem/Editor/EditorFiles.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace ondrix {

namespace {

// Entries of the viewed folder are depth 1 and those of its subfolders depth 2; a call at depth 3
// returns at once.
constexpr int kListingDepth = 2;
constexpr size_t kListingLineLimit = 399;

// These folders still get their own line in a listing; only their contents are left out.
const std::set<std::string> &foldersNotDescended()
{
    static const std::set<std::string> names{"node_modules", ".git",  ".build",      "build",
                                             "dist",         ".next", "__pycache__", ".venv",
                                             "venv",         "Pods",  "DerivedData"};
    return names;
}

// A number from the model as a whole number, fraction dropped. Clamped while still a double:
// converting a double outside the integer's range is undefined. No file has 10^15 lines, so the
// clamp changes no answer.
int64_t wholeNumber(double value)
{
    constexpr double kLimit = 1e15;
    // NaN passes through a clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // Truncation goes toward zero: 2.9 becomes 2, and -1.7 becomes -1, which view takes as "to the
    // end of the file".
    return static_cast<int64_t>(std::trunc(std::clamp(value, -kLimit, kLimit)));
}

// A missing member becomes empty text. A call without a path is therefore refused as "Missing
// path.", and str_replace without new_str deletes the passage.
std::string textMember(const JSONValue &input, std::string_view key)
{
    const JSONValue *member = input.find(key);
    const std::string *text = member ? member->stringPointer() : nullptr;
    return text ? *text : std::string();
}

// Null keeps a missing member apart from an empty one: create accepts an empty file_text but
// refuses a call that has none.
const std::string *optionalText(const JSONValue &input, std::string_view key)
{
    const JSONValue *member = input.find(key);
    return member ? member->stringPointer() : nullptr;
}

std::optional<double> optionalNumber(const JSONValue &input, std::string_view key)
{
    const JSONValue *member = input.find(key);
    return member ? member->doubleValue() : std::nullopt;
}

// The lines are views, so the text must outlive them. A final newline yields a last empty line:
// "a\nb\n" gives "a", "b" and "", and empty text gives one empty line. joinLines therefore
// restores the exact text, and a carriage return stays at the end of its line.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

template <typename Lines> std::string joinLines(const Lines &lines)
{
    std::string text;
    // A flag is needed because testing for empty text would lose leading empty lines: "" and "a"
    // must join to "\na".
    bool first = true;
    for (const auto &line : lines) {
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    return text;
}

std::string numberText(int64_t value)
{
    return std::to_string(value);
}

bool isFolder(const std::filesystem::path &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Follows links, and any failure of stat counts as missing, not only an absent file.
bool existsAt(const std::filesystem::path &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Adds a folder's line and then its contents before the next sibling, so children stand directly
// below their parent. The depth sets both the indentation and the point where descent stops.
void listFolder(const std::filesystem::path &folder, int depth, std::vector<std::string> &lines)
{
    // The line count is tested when a folder is entered, so a folder once begun is listed to its
    // end.
    if (depth > kListingDepth || lines.size() > kListingLineLimit)
        return;
    struct Entry
    {
        std::string name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // The error-code forms keep an unreadable subfolder from failing the whole view: its own line
    // stays, followed by whatever entries were read before the error.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        // A link is listed by its own name and never followed: its target may lie outside
        // the folders the editor may read.
        std::error_code typeError;
        const bool entryIsFolder =
            it->symlink_status(typeError).type() == std::filesystem::file_type::directory;
        entries.push_back({std::move(name), entryIsFolder && !typeError});
    }
    // Plain byte order of UTF-8 is code point order: case-sensitive and locale-free.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.name < b.name; });
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const auto &entry : entries) {
        lines.push_back(indent + entry.name + (entry.isFolder ? "/" : ""));
        if (entry.isFolder && !foldersNotDescended().contains(entry.name))
            listFolder(folder / entry.name, depth + 1, lines);
    }
}

} // namespace

// The provider is asked anew on each run, so the folders it allows may differ from one call to the
// next.
TextEditorTool::TextEditorTool(std::filesystem::path backupDir, PolicyProvider policyProvider)
    : m_backupDir(std::move(backupDir)), m_policyProvider(std::move(policyProvider))
{}

// For a fixed policy: the provider hands out a copy of the captured one each time.
TextEditorTool::TextEditorTool(FileAccessPolicy policy, std::filesystem::path backupDir)
    : m_backupDir(std::move(backupDir)),
      m_policyProvider([policy = std::move(policy)] { return policy; })
{}

JSONValue TextEditorTool::inputSchema() const
{
    return JSONValue::schema({}, {});
}

// Anything but exactly "view" counts as a side effect, a missing or unknown command included.
ToolRisk TextEditorTool::riskFor(const JSONValue &input) const
{
    const std::string *command = optionalText(input, "command");
    return command && *command == "view" ? ToolRisk::readOnly : ToolRisk::sideEffect;
}

std::optional<JSONValue> TextEditorTool::wireDefinition() const
{
    // The limit announced here is the same constant view cuts at, so the two can't drift apart.
    return JSONValue::object({{"type", "text_editor_20250728"},
                              {"name", kName},
                              {"max_characters", static_cast<int64_t>(kViewCap)}});
}

ToolOutput TextEditorTool::run(const JSONValue &input, const ToolContext &context)
{
    (void)context;
    // filesystem_error is itself a std::exception, so its handler must stand before the general
    // one, or the message built from the path and error code would be lost.
    try {
        const FileAccessPolicy policy = m_policyProvider();
        return ToolOutput::text(perform(input, policy));
    } catch (const Error &error) {
        return ToolOutput::text(error.description(), true);
    } catch (const std::filesystem::filesystem_error &error) {
        // The exception carries up to two paths; the second is used when the first is empty.
        const auto &path = error.path1().empty() ? error.path2() : error.path1();
        return ToolOutput::text(FileSystemError("use", path, error.code().value()).description(),
                                true);
    } catch (const std::exception &error) {
        return ToolOutput::text(error.what(), true);
    } catch (...) {
        return ToolOutput::text("Unknown error.", true);
    }
}

std::string TextEditorTool::perform(const JSONValue &input, const FileAccessPolicy &policy) const
{
    const std::string command = textMember(input, "command");
    // The path is judged before the command, so a refused path is refused whatever was asked.
    const std::filesystem::path path = policy.resolve(textMember(input, "path"));
    if (command == "view")
        return view(input, path);
    if (command == "create")
        return create(input, path);
    if (command == "str_replace")
        return replace(input, path);
    if (command == "insert")
        return insert(input, path);
    throw EditorError("Unknown command " + command + ". Use view, create, str_replace or insert.");
}

std::string TextEditorTool::view(const JSONValue &input, const std::filesystem::path &path) const
{
    // Must come before the folder test, which is also false for a missing path.
    if (!existsAt(path))
        throw EditorError(path.string() + " doesn't exist.");
    if (isFolder(path))
        return listDirectory(path);

    const std::string text = read(path);
    const auto lines = splitLines(text);
    const auto count = static_cast<int64_t>(lines.size());
    int64_t start = 1;
    int64_t end = count;
    const JSONValue *range = input.find("view_range");
    const JSONValue::Array *pair = range ? range->arrayPointer() : nullptr;
    // A range that isn't a pair of numbers is ignored and the whole file is shown.
    if (pair && pair->size() == 2 && (*pair)[0].doubleValue() && (*pair)[1].doubleValue()) {
        start = wholeNumber(*(*pair)[0].doubleValue());
        end = wholeNumber(*(*pair)[1].doubleValue());
        if (start < 1 || start > count)
            throw EditorError("view_range start " + numberText(start) + " is outside the file (1-" +
                              numberText(count) + ").");
        if (end == -1 || end > count)
            end = count;
        if (end < start)
            throw EditorError("Invalid view_range.");
    }

    std::string shown;
    for (int64_t number = start; number <= end; ++number) {
        if (number > start)
            shown += '\n';
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%6" PRId64 "\t", number);
        shown += prefix;
        shown += lines[static_cast<size_t>(number - 1)];
    }
    // Counting is skipped when the bytes alone prove the text short enough.
    if (shown.size() > kViewCap) {
        // A grapheme takes at least one byte, so only a text with more bytes than the cap can
        // exceed it. Line numbers and tabs count too. If the prefix is as long as the text,
        // multibyte characters made up the difference and nothing was cut.
        std::string head = graphemePrefix(shown, kViewCap);
        if (head.size() < shown.size())
            return head + kTruncationMarker;
    }
    return shown;
}

std::string TextEditorTool::create(const JSONValue &input, const std::filesystem::path &path) const
{
    const std::string *fileText = optionalText(input, "file_text");
    if (!fileText)
        throw EditorError("create needs file_text.");
    // Held until return, so the existence test, the backup and the write belong together.
    PathLock lock(path);
    // A folder cannot be replaced by a file; say so before a useless backup of the folder.
    if (isFolder(path))
        throw FileSystemError("write", path, EISDIR);
    if (existsAt(path))
        backup(path);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw FileSystemError("create the folder", path.parent_path(), error.value());
    replaceFileAtomically(path, *fileText);
    return "File created: " + path.string();
}

std::string TextEditorTool::replace(const JSONValue &input, const std::filesystem::path &path) const
{
    const std::string *oldText = optionalText(input, "old_str");
    if (!oldText)
        throw EditorError("str_replace needs old_str.");
    // Missing or empty new text removes the matched passage.
    const std::string newText = textMember(input, "new_str");
    // Read, change and write of one call must not interleave with another call on this file.
    PathLock lock(path);
    std::string text = read(path);

    size_t matches = 0;
    size_t firstMatch = std::string::npos;
    // An empty old_str would match everywhere and advance the search by zero, so the loop would
    // never end. Skipping it leaves zero matches, which is refused below.
    if (!oldText->empty()) {
        // The search resumes after each match, so matches don't overlap: "aa" in "aaaa" counts
        // twice, at 0 and 2.
        for (size_t at = text.find(*oldText); at != std::string::npos;
             at = text.find(*oldText, at + oldText->size())) {
            if (matches++ == 0)
                firstMatch = at;
        }
    }
    const std::string fileName = path.filename().string();
    if (matches == 0)
        throw EditorError("No match found for old_str in " + fileName +
                          ". Check whitespace and indentation, or view the file first.");
    if (matches > 1)
        throw EditorError("old_str matches " + std::to_string(matches) + " places in " + fileName +
                          ". Include more surrounding lines to make it unique.");

    // Comes after the match checks, so a refused edit leaves no backup, and before the write, so
    // the old content is kept.
    backup(path);
    text.replace(firstMatch, oldText->size(), newText);
    replaceFileAtomically(path, text);
    return "Edited " + path.string() + ".";
}

std::string TextEditorTool::insert(const JSONValue &input, const std::filesystem::path &path) const
{
    const std::optional<double> line = optionalNumber(input, "insert_line");
    const std::string *insertText = optionalText(input, "insert_text");
    // new_str stands in only when insert_text is missing; an empty insert_text is used and adds an
    // empty line.
    if (!insertText)
        insertText = optionalText(input, "new_str");
    if (!line || !insertText)
        throw EditorError("insert needs insert_line and insert_text.");
    PathLock lock(path);
    const std::string text = read(path);
    const auto lines = splitLines(text);
    const auto count = static_cast<int64_t>(lines.size());
    const int64_t after = wholeNumber(*line);
    if (after < 0 || after > count)
        throw EditorError("insert_line " + numberText(after) + " is outside the file (0-" +
                          numberText(count) + ").");

    backup(path);
    // Holds views into the file's text and the inserted text, both of which stay alive until the
    // lines are joined.
    std::vector<std::string_view> result(lines.begin(), lines.begin() + after);
    for (const auto &added : splitLines(*insertText))
        result.push_back(added);
    result.insert(result.end(), lines.begin() + after, lines.end());
    replaceFileAtomically(path, joinLines(result));
    return "Inserted after line " + numberText(after) + " in " + path.string() + ".";
}

std::string TextEditorTool::listDirectory(const std::filesystem::path &folder)
{
    std::vector<std::string> lines{folder.string() + "/"};
    listFolder(folder, 1, lines);
    return joinLines(lines);
}

std::string TextEditorTool::read(const std::filesystem::path &path)
{
    std::optional<std::string> bytes = readRegularFile(path);
    if (!bytes)
        throw EditorError(path.string() + " doesn't exist or can't be read.");
    if (!isValidUTF8(*bytes))
        throw EditorError(path.filename().string() + " isn't a UTF-8 text file.");
    // The explicit move matters: returning the optional's content plainly would copy the whole
    // file.
    return std::move(*bytes);
}

void TextEditorTool::backup(const std::filesystem::path &path) const
{
    std::string stamp = Date::now().iso8601();
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    // The leading slash has to go, because appending an absolute path would replace the backup
    // folder altogether. /home/a/x.c thus lands in home/a/x.c below the time stamp.
    const std::filesystem::path target = m_backupDir / stamp / path.relative_path();
    // Backups are copies of the user's files kept in the data folder: every folder made for
    // them, the data folder itself when it is still missing, is private to the user.
    createPrivateFolders(target.parent_path());
    // Cleared so that an earlier call's error isn't reported as the reason this read failed.
    errno = 0;
    const std::optional<std::string> bytes = readRegularFile(path);
    if (!bytes) // no errno: something other than a regular file
        throw FileSystemError("back up", path, errno != 0 ? errno : ENOTSUP);
    // The copy is readable by the user alone whatever the original's mode, as every file of the
    // data folder is. Edits within the same second share the location; the later copy wins.
    writeFileAtomically(target, *bytes, 0600);
}

} // namespace ondrix
