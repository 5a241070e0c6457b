/*
 * Exercises JSONFileStore and the atomic file functions beneath it against real files, each test
 * in a temporary folder of its own. Bookmark and its JSONCoder serve as the stored record, while
 * modeOf() and the folder listings check what the contents alone would not show: permissions and
 * leftover temporary files. Some tests change the process's umask, within a scope that ends before
 * the modes are checked, and one lets a child process die in the middle of a save.
 */
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/AtomicFile.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "tests/support/FileModes.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ondrix;
using ondrix::test::readFile;
using ondrix::test::TempDir;
using ondrix::test::writeFile;

namespace {

// Holds a plain string, a string with slashes, a date and a number, so one record reaches each
// formatting rule the tests compare. The defaulted equality lets a loaded record be checked whole.
struct Bookmark
{
    std::string name;
    std::string link;
    Date created;
    double weight = 1;

    bool operator==(const Bookmark &) const = default;
};

} // namespace

template <> struct ondrix::JSONCoder<Bookmark>
{
    static JSONValue encode(const Bookmark &value, DateCoding dates)
    {
        // Members go in as name, link, created, weight, yet the expected file text starts with
        // "created": the order in the file does not follow the order here.
        JSONValue::Object object;
        encodeMember(object, "name", value.name, dates);
        encodeMember(object, "link", value.link, dates);
        encodeMember(object, "created", value.created, dates);
        encodeMember(object, "weight", value.weight, dates);
        return object;
    }
    static Bookmark decode(const JSONValue &json, DateCoding dates)
    {
        const auto &object = requireObject(json);
        // Braced initialisers are evaluated left to right, so the first bad member in this order
        // decides the error: "{}" reports 'name' although all four are missing.
        return Bookmark{requireString(object, "name"), requireString(object, "link"),
                        requireDate(object, "created", dates), requireNumber(object, "weight")};
    }
};

namespace {

// Follows symbolic links, so for a link it gives the mode of what the link points to.
unsigned modeOf(const std::filesystem::path &path)
{
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky, so a comparison with 0600 also proves that none of those three is set.
    return info.st_mode & 07777;
}

// 1740821400 seconds after the start of 1970 is 2025-03-01T09:30:00Z, the text the tests expect.
// The weight 2.5 has an exact binary form, so comparing it after a round trip is reliable.
const Bookmark kBookmark{"Docs", "https://example.com/a/b", Date{1740821400}, 2.5};

} // namespace

TEST(JSONFileStore, LoadingAMissingFileGivesNothingAndCreatesNothing)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(AppPaths(temp / "data").settings());
    EXPECT_FALSE(store.exists());
    EXPECT_EQ(store.load(), std::nullopt);
    // The folder is checked as well as the file: neither working out the path nor loading may
    // create it.
    EXPECT_FALSE(std::filesystem::exists(temp / "data"));
}

TEST(JSONFileStore, SavingCreatesTheWholeChainPrivatelyAndReadsBack)
{
    TempDir temp;
    const auto root = temp / "a" / "b" / "data";
    const JSONFileStore<Bookmark> store(AppPaths(root).settings());
    store.save(kBookmark);
    EXPECT_TRUE(store.exists());
    EXPECT_EQ(store.load(), kBookmark);
    // Every folder that had to be made must be private, not just the innermost one.
    for (const auto &folder : {temp / "a", temp / "a" / "b", root})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    // The user's data, for the user alone.
    EXPECT_EQ(modeOf(store.url()), 0600u);
    // A single entry shows that the temporary file was renamed into place and not left beside the
    // target.
    EXPECT_EQ(test::entryNames(root), std::vector<std::string>{"settings.json"});
}

TEST(JSONFileStore, WritesPrettySortedKeysWithEscapedSlashesAndWholeSecondDates)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    Bookmark bookmark = kBookmark;
    // The fraction must be cut off, not rounded: .75 would round up to 09:30:01, but the file says
    // 09:30:00 and loads as 1740821400.
    bookmark.created = Date{1740821400.75};
    store.save(bookmark);
    EXPECT_EQ(readFile(store.url()), "{\n"
                                     "  \"created\" : \"2025-03-01T09:30:00Z\",\n"
                                     "  \"link\" : \"https:\\/\\/example.com\\/a\\/b\",\n"
                                     "  \"name\" : \"Docs\",\n"
                                     "  \"weight\" : 2.5\n"
                                     "}");
    EXPECT_EQ(store.load()->created, Date{1740821400});
}

TEST(JSONFileStore, ReadsSlashesInEitherForm)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    // The link mixes plain slashes with one escaped as "\/", and the keys are unsorted: reading is
    // more lenient than the form that saving produces.
    writeFile(store.url(), R"({"name":"Docs","link":"https://example.com/a\/b",)"
                           R"("created":"2025-03-01T09:30:00Z","weight":2.5})");
    EXPECT_EQ(store.load(), kBookmark);
}

TEST(JSONFileStore, LoadingContentThatDoesNotFitThrows)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    struct Case
    {
        const char *content;
        const char *message;
    };
    // Each text is valid JSON, so the failure has to come from decoding: no object, a missing
    // member, a number where a date belongs, and a date with a fraction of a second, which the
    // whole-second format rejects.
    const Case cases[] = {
        {"null", "Expected an object."},
        {"{}", "Missing key 'name'."},
        {R"({"name":"Docs","link":"x","created":12,"weight":1})", "Wrong type for key 'created'."},
        {R"({"name":"Docs","link":"x","created":"2025-03-01T09:30:00.5Z","weight":1})",
         "Invalid value for key 'created': Expected date string to be ISO8601-formatted."},
    };
    for (const auto &c : cases) {
        writeFile(store.url(), c.content);
        try {
            store.load();
            // Reached only when load() returned normally. ADD_FAILURE, unlike FAIL, does not leave
            // the test, so the remaining cases still run.
            ADD_FAILURE() << c.content;
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.description(), c.message);
        }
    }
    // Cut off after the colon, this is not JSON at all, so parsing throws JSONError before the
    // coder sees anything.
    writeFile(store.url(), "{\"name\":");
    EXPECT_THROW(store.load(), JSONError);
}

TEST(JSONFileStore, ReadingAFolderThrows)
{
    TempDir temp;
    std::filesystem::create_directory(temp / "bookmark.json");
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    // exists() is true for a folder too, so it does not promise that load() will succeed.
    EXPECT_TRUE(store.exists());
    try {
        store.load();
        FAIL() << "a folder was read as a file";
    } catch (const Error &error) {
        // The message must carry both the path and the system's reason, so a user can tell which
        // item is at fault and why.
        EXPECT_NE(error.description().find("bookmark.json"), std::string::npos);
        EXPECT_NE(error.description().find("Is a directory"), std::string::npos);
    }
}

TEST(JSONFileStore, RemovingIsFineWhetherOrNotTheFileExists)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    // Removal is tried before the file exists and again after it is gone; both must pass silently.
    EXPECT_NO_THROW(store.remove());
    store.save(kBookmark);
    store.remove();
    EXPECT_FALSE(store.exists());
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_NO_THROW(store.remove());
}

TEST(JSONFileStore, AFailedSaveThrowsAndKeepsTheOldFile)
{
    TempDir temp;
    const JSONFileStore<Bookmark> store(temp / "bookmark.json");
    store.save(kBookmark);
    const std::string before = readFile(store.url());

    Bookmark broken = kBookmark;
    // JSON has no form for NaN, so encoding fails. save() encodes the record before the file
    // writer is called, which is why the old file stays byte for byte and no temporary appears.
    broken.weight = std::nan("");
    EXPECT_THROW(store.save(broken), JSONError);
    EXPECT_EQ(readFile(store.url()), before);
    EXPECT_EQ(test::entryNames(temp.path()), std::vector<std::string>{"bookmark.json"});
}

TEST(JSONFileStore, SavingBelowARegularFileThrowsNamingThePath)
{
    TempDir temp;
    writeFile(temp / "blocker", "old");
    // Two missing levels lie below a regular file, so creating the folders fails before any file
    // can be written.
    const JSONFileStore<Bookmark> store(temp / "blocker" / "data" / "bookmark.json");
    try {
        store.save(kBookmark);
        FAIL() << "saved below a regular file";
    } catch (const Error &error) {
        EXPECT_NE(error.description().find(store.url().string()), std::string::npos)
            << error.description();
        EXPECT_NE(error.description().find("Not a directory"), std::string::npos)
            << error.description();
    }
    EXPECT_EQ(readFile(temp / "blocker"), "old");
    // For reading, a path that runs through a regular file counts as a missing file, not as an
    // error, although saving to the same path throws.
    EXPECT_EQ(store.load(), std::nullopt);
}

TEST(AtomicFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile)
{
    TempDir temp;
    const auto target = temp / "target";
    // A file cannot be renamed over a folder, so the write gets as far as its last step and fails
    // there. The temporary file already exists by then and must be cleaned up.
    std::filesystem::create_directory(target);
    writeFile(target / "inside", "kept");
    EXPECT_THROW(writeFileAtomically(target, "new", 0600), Error);
    EXPECT_EQ(readFile(target / "inside"), "kept");
    EXPECT_EQ(test::entryNames(temp.path()), std::vector<std::string>{"target"});
}

TEST(AtomicFile, GivesTheFileExactlyTheRequestedModeWhateverTheUmask)
{
    TempDir temp;
    {
        // The two umasks pull in opposite directions: 0077 would cut 0644 down to 0600, while 0
        // takes nothing away. The files must still end up with 0644 and 0600.
        const test::ScopedUmask mask(0077);
        writeFileAtomically(temp / "public", "a", 0644);
    }
    {
        const test::ScopedUmask mask(0);
        writeFileAtomically(temp / "secret", "b", 0600);
    }
    EXPECT_EQ(modeOf(temp / "public"), 0644u);
    EXPECT_EQ(modeOf(temp / "secret"), 0600u);
    // Replacing keeps the requested mode too, not the old file's.
    writeFileAtomically(temp / "public", "c", 0600);
    EXPECT_EQ(modeOf(temp / "public"), 0600u);
    EXPECT_EQ(readFile(temp / "public"), "c");
    EXPECT_EQ(test::entryNames(temp.path()), (std::vector<std::string>{"public", "secret"}));
}

TEST(AtomicFile, ANewFileGetsTheAccessAskedForLessTheUmaskAndAnOldOneKeepsItsMode)
{
    // The expected mode is 0600 for ownerOnly or 0666 for umask, less the umask's bits: 0666
    // without 0022 is 0644, 0666 without 0002 is 0664, and 0600 without 0277 is 0400.
    const struct
    {
        NewFileAccess access;
        mode_t umask;
        mode_t expected;
    } cases[] = {
        {NewFileAccess::ownerOnly, 0077, 0600}, {NewFileAccess::ownerOnly, 0022, 0600},
        {NewFileAccess::ownerOnly, 0000, 0600}, {NewFileAccess::ownerOnly, 0277, 0400},
        {NewFileAccess::umask, 0077, 0600},     {NewFileAccess::umask, 0022, 0644},
        {NewFileAccess::umask, 0002, 0664},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("umask " + test::octalMode(c.umask) +
                     (c.access == NewFileAccess::umask ? ", umask access" : ", owner only"));
        // A new folder for each case, since "new" must not exist before the write; an existing
        // file would keep its mode and hide the effect of the umask.
        TempDir temp;
        {
            const test::ScopedUmask mask(c.umask);
            writeFileAtomically(temp / "new", "a", c.access);
            // A link is replaced like a missing file; what it points to keeps its bytes and mode.
            writeFile(temp / "theirs", "kept");
            ::chmod((temp / "theirs").c_str(), 0604);
            std::filesystem::create_symlink(temp / "theirs", temp / "link");
            writeFileAtomically(temp / "link", "b", c.access);
            // A file there keeps the mode its owner gave it, whatever the umask.
            writeFile(temp / "old", "old");
            ::chmod((temp / "old").c_str(), 0640);
            writeFileAtomically(temp / "old", "c", c.access);
        }
        EXPECT_EQ(modeOf(temp / "new"), c.expected);
        // Checked before the mode, because modeOf() follows links: were the link still there, the
        // next line would measure "theirs" instead of the new file.
        EXPECT_FALSE(std::filesystem::is_symlink(temp / "link"));
        EXPECT_EQ(modeOf(temp / "link"), c.expected);
        EXPECT_EQ(readFile(temp / "theirs"), "kept");
        EXPECT_EQ(modeOf(temp / "theirs"), 0604u);
        EXPECT_EQ(modeOf(temp / "old"), 0640u);
        EXPECT_EQ(readFile(temp / "old"), "c");
    }
}

TEST(AtomicFile, WritesIntoAnExistingFolderOnlyAndNeverThrows)
{
    // The last path ends in a slash and so has no file name; it must be refused even though its
    // folder exists.
    const struct
    {
        const char *what;
        const char *path; // in the temporary folder
        bool written;
    } cases[] = {
        {"a folder that exists", "there/report", true},
        {"a missing folder", "missing/report", false},
        {"a file in the folder's place", "file/report", false},
        {"a name of no file", "there/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        std::filesystem::create_directory(temp / "there");
        writeFile(temp / "file", "mine");
        // Failure is reported by the returned bool alone; an exception would fail the test as
        // well.
        EXPECT_EQ(writeFileIntoExistingFolder(temp / c.path, "report", NewFileAccess::ownerOnly),
                  c.written);
        // Nothing else is made: no folder, no temporary file left behind.
        EXPECT_EQ(test::entryNames(temp.path()), (std::vector<std::string>{"file", "there"}));
        EXPECT_EQ(test::entryNames(temp / "there"),
                  c.written ? std::vector<std::string>{"report"} : std::vector<std::string>{});
        EXPECT_EQ(readFile(temp / "file"), "mine");
        if (c.written) {
            EXPECT_EQ(readFile(temp / "there/report"), "report");
        }
    }
}

TEST(AtomicFile, OnlyTheUsersOwnDataFolderIsClosed)
{
    TempDir temp;
    // Giving a folder to another user takes root. Without it "theirs" still belongs to the user
    // running the test, so the expected mode for that case becomes 0700 instead of 0755.
    const bool root = ::geteuid() == 0;
    std::filesystem::create_directories(temp / "parent" / "own");
    std::filesystem::create_directories(temp / "theirs");
    std::filesystem::create_directory_symlink(temp / "parent" / "own", temp / "link");
    std::filesystem::create_directory_symlink(temp / "theirs", temp / "link-to-theirs");
    // The modes of newly made folders depend on the umask, so each is set to a known open mode
    // first.
    for (const char *folder : {"parent", "parent/own", "theirs"})
        ASSERT_EQ(::chmod((temp / folder).c_str(), 0755), 0);
    if (root) {
        ASSERT_EQ(::chown((temp / "theirs").c_str(), 65534, 65534), 0);
    }

    // `given` is the path passed in and `changed` the real folder whose mode is then checked; they
    // differ where the path is a link.
    const struct
    {
        const char *given;
        const char *changed;
        unsigned mode;
    } cases[] = {
        {"parent/own", "parent/own", 0700},                 // the folder alone, not the one above
        {"link", "parent/own", 0700},                       // the data folder may live elsewhere
        {"link-to-theirs", "theirs", root ? 0755u : 0700u}, // not ours: left alone
    };
    // The folder is opened to 0755 again in each round: the first two cases act on the same
    // folder, and without this the second would pass on the result of the first.
    for (const auto &c : cases) {
        ::chmod((temp / c.changed).c_str(), 0755);
        makeOwnFolderPrivate(temp / c.given);
        EXPECT_EQ(modeOf(temp / c.changed), c.mode) << c.given;
        EXPECT_EQ(modeOf(temp / "parent"), 0755u) << c.given;
    }
    // A folder that is not there yet is made private by the first write; nothing is made here.
    makeOwnFolderPrivate(temp / "missing");
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

TEST(AtomicFile, ASaveKilledBeforeItsRenameLeavesATemporaryThatTheNextStartRemoves)
{
    TempDir temp;
    writeFileAtomically(temp / "secrets.json", R"({"openai_api_key":"sk-old"})", 0600);
    // The child process dies in the middle of writing its temporary file, as a save does when
    // the program is killed: the file size limit stops it with SIGXFSZ.
    const auto saveThatDies = [&] {
        // Four bytes is less than the JSON to be written, so the signal arrives during the write
        // and before the rename.
        const rlimit tiny{4, 4};
        // SIGXFSZ dumps core by default; a zero limit keeps the dying child from leaving a core
        // file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        writeFileAtomically(temp / "secrets.json", R"({"openai_api_key":"sk-new"})", 0600);
        // Reached only if the write survived the limit. Exit code 0 is not death by a signal, so
        // the expectation below then fails. _Exit also skips destructors and exit handlers in the
        // child.
        std::_Exit(0);
    };
    // The statement runs in a child process, so the lowered limits and the signal do not touch the
    // test program itself.
    EXPECT_EXIT(saveThatDies(), ::testing::KilledBySignal(SIGXFSZ), "");
    const std::vector<std::string> left = test::entryNames(temp.path());
    // The old file and the unfinished temporary. The temporary comes first because '.' sorts
    // before 's'.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].starts_with(".secrets.json.tmp-")) << left[0];

    removeLeftoverTemporaries(temp.path());
    EXPECT_EQ(test::entryNames(temp.path()), std::vector<std::string>{"secrets.json"});
    // The new key never reached the real file, so the interrupted save costs the change but not
    // the stored key.
    EXPECT_EQ(readFile(temp / "secrets.json"), R"({"openai_api_key":"sk-old"})");
}

TEST(AtomicFile, OnlyItsOwnTemporaryFilesAreSweptAway)
{
    // Twenty characters, digits and upper-case A to F: the form of suffix that the sweep accepts.
    const std::string suffix = "0123456789ABCDEF0123";
    // The link's target lies in a separate folder, so a sweep that followed the link would show up
    // as damage there.
    TempDir outside;
    writeFile(outside / "elsewhere", "not ours");
    TempDir data;
    struct Entry
    {
        std::string name;
        enum { file, folder, link } kind;
        bool removed;
    };
    // After two real temporaries and an ordinary file come near misses: a suffix too short, in
    // lower case, or one character too long, no leading dot, and no file name between the dot and
    // ".tmp-". The last two have a perfect name but are a link and a folder, and only regular
    // files may go.
    const Entry entries[] = {
        {".settings.json.tmp-" + suffix, Entry::file, true},
        {".secrets.json.tmp-" + suffix, Entry::file, true},
        {"settings.json", Entry::file, false},
        {".settings.json.tmp-0123", Entry::file, false},
        {".settings.json.tmp-0123456789abcdef0123", Entry::file, false},
        {".settings.json.tmp-" + suffix + "0", Entry::file, false},
        {"settings.json.tmp-" + suffix, Entry::file, false},
        {"..tmp-" + suffix, Entry::file, false},
        {".memory.json.tmp-" + suffix, Entry::link, false},
        {".tasks.json.tmp-" + suffix, Entry::folder, false},
    };
    for (const Entry &entry : entries) {
        switch (entry.kind) {
        case Entry::file:
            writeFile(data / entry.name, "x");
            break;
        case Entry::folder:
            std::filesystem::create_directory(data / entry.name);
            break;
        case Entry::link:
            std::filesystem::create_symlink(outside / "elsewhere", data / entry.name);
            break;
        }
    }
    // Nothing below the data folder itself is looked at.
    writeFile(data / "insights" / (".notes.json.tmp-" + suffix), "x");

    removeLeftoverTemporaries(data.path());
    // An entry must exist exactly when it is not marked removed, hence the inequality.
    // symlink_status looks at the link itself, not at its target.
    for (const Entry &entry : entries)
        EXPECT_NE(std::filesystem::exists(std::filesystem::symlink_status(data / entry.name)),
                  entry.removed)
            << entry.name;
    EXPECT_TRUE(std::filesystem::exists(data / "insights" / (".notes.json.tmp-" + suffix)));
    EXPECT_EQ(readFile(outside / "elsewhere"), "not ours");
    // A data folder that does not exist yet is fine.
    removeLeftoverTemporaries(data / "missing");
}
