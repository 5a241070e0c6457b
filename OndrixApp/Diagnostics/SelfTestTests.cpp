// The self-test's parts that need no keyring, offscreen: the paste into the secure field, the
// search for that field, the report, and what marks a run's key and folder as its own.

#include "OndrixApp/Diagnostics/SelfTest.h"
#include "OndrixApp/Diagnostics/SelfTestResult.h"
#include "OndrixApp/Views/Menus/MainMenu.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "tests/support/FakeCredentialBackend.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TellingOwnership.h"
#include "tests/support/TempDir.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextEdit>
#include <QWidget>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/file.h>

using namespace ondrix;

namespace {

// A line edit named `name` in `parent`, read-only when asked.
QLineEdit *lineEdit(QWidget *parent, const char *name, bool readOnly = false)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(readOnly);
    return field;
}

} // namespace

TEST(SelfTest, FindsTheFirstEditableLineEditDepthFirst)
{
    const struct
    {
        const char *what;
        std::function<std::unique_ptr<QWidget>()> build;
        const char *expected; // object name; empty for none
    } cases[] = {
        {"the view itself",
         [] {
             auto field = std::make_unique<QLineEdit>();
             field->setObjectName(QStringLiteral("view"));
             return field;
         },
         "view"},
        {"read-only fields and other editors are passed over",
         [] {
             auto view = std::make_unique<QWidget>();
             lineEdit(view.get(), "readOnly", true);
             new QTextEdit(view.get());
             new QLabel(QStringLiteral("key"), view.get());
             lineEdit(view.get(), "editable");
             return view;
         },
         "editable"},
        {"a deep field in the first branch before a shallow one in the second",
         [] {
             auto view = std::make_unique<QWidget>();
             auto *branch = new QWidget(view.get());
             auto *inner = new QWidget(branch);
             lineEdit(inner, "deep");
             lineEdit(view.get(), "shallow");
             return view;
         },
         "deep"},
        {"nothing editable",
         [] {
             auto view = std::make_unique<QWidget>();
             lineEdit(new QWidget(view.get()), "readOnly", true);
             return view;
         },
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QWidget> view = c.build();
        QLineEdit *found = SelfTest::findTextField(view.get());
        EXPECT_EQ(found ? found->objectName().toStdString() : std::string(), c.expected);
    }
    EXPECT_EQ(SelfTest::findTextField(nullptr), nullptr);
}

TEST(SelfTest, PastesIntoTheSecureFieldAndLeavesTheClipboardAsItFoundIt)
{
    MainMenu::install();
    QClipboard *clipboard = QGuiApplication::clipboard();
    BorrowedClipboard persons;
    persons.held = ClipboardContents::plainText("something of the user's");
    const struct
    {
        const char *what;
        BorrowedClipboard borrowed;
        QString after;
    } cases[] = {
        {"empty", {}, QString()},
        {"the person's text", persons, QStringLiteral("something of the user's")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clipboard->clear();
        if (!c.after.isEmpty())
            clipboard->setText(c.after);
        // Whether every text the paste put on the clipboard asked clipboard managers to forget
        // it.
        bool hinted = true;
        bool sawKey = false;
        const QString key = QString::fromStdString(SelfTest::testKey());
        const QMetaObject::Connection watching =
            QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
                const QMimeData *data = clipboard->mimeData();
                if (!data || !data->hasText() || data->text() != key)
                    return;
                sawKey = true;
                hinted =
                    hinted && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
            });

        const SelfTest::Paste paste =
            qttest::awaitTask(SelfTest::pasteIntoSecureField(key, c.borrowed));
        QObject::disconnect(watching);

        EXPECT_EQ(paste.value, key);
        EXPECT_TRUE(
            QRegularExpression(
                QStringLiteral("^active=(true|false) key=(true|false) fr=QLineEdit sentViaNSApp$"))
                .match(paste.detail)
                .hasMatch())
            << paste.detail.toStdString();
        EXPECT_TRUE(sawKey);
        EXPECT_TRUE(hinted);
        EXPECT_EQ(clipboard->text(), c.after);
        // The panel is gone again.
        for (QWidget *window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    }
    clipboard->clear();
}

TEST(SelfTest, PastesNothingWhereTheClipboardCouldNotBePutBack)
{
    class Unread final : public ClipboardReader
    {
    public:
        ClipboardRead read(const ClipboardReadLimits &, std::stop_token) override
        {
            ADD_FAILURE() << "read a clipboard it may not take";
            return {};
        }
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("something of the user's"));

    // Someone's clipboard, and no clipboard manager to keep it once the program has quit.
    const std::vector<SelfTestResult> results = qttest::awaitTask(SelfTest::checkPastes(
        QString::fromStdString(SelfTest::testKey()),
        {std::make_shared<test::TellingOwnership>(true), std::make_shared<Unread>()}));

    const std::string notRun = "not run: the clipboard holds something, and no clipboard manager "
                               "runs that would keep it once Ondrix quits";
    EXPECT_EQ(results,
              (std::vector<SelfTestResult>{{"paste_without_menu_fails (diagnosis)", false, notRun},
                                           {"paste_with_edit_menu", false, notRun}}));
    EXPECT_EQ(clipboard->text(), "something of the user's");
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    clipboard->clear();
}

TEST(SelfTest, TheTestKeyIsShapedLikeACurrentKeyOfTheFirstProvider)
{
    const std::string key = SelfTest::testKey();
    EXPECT_EQ(key.size(), 61u);
    EXPECT_EQ(key.substr(0, 13), "sk-ant-api03-");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{8}x{40}$"))
                    .match(QString::fromStdString(key.substr(13)))
                    .hasMatch());
}

TEST(SelfTestReport, ListsTheResultsInOrderWithTheirKeysInFieldOrder)
{
    test::TempDir dir;
    const std::filesystem::path report = dir / "report.json";
    test::writeFile(report, "an earlier, longer report that must not survive in part");

    ASSERT_TRUE(
        writeSelfTestReport(report, {{"first", true, ""}, {"second", false, "why \"not\""}}));
    EXPECT_EQ(test::readFile(report), "[\n"
                                      "  {\n"
                                      "    \"name\" : \"first\",\n"
                                      "    \"passed\" : true,\n"
                                      "    \"detail\" : \"\"\n"
                                      "  },\n"
                                      "  {\n"
                                      "    \"name\" : \"second\",\n"
                                      "    \"passed\" : false,\n"
                                      "    \"detail\" : \"why \\\"not\\\"\"\n"
                                      "  }\n"
                                      "]");
}

TEST(SelfTestReport, APathWithoutItsFolderOrNameWritesNothing)
{
    test::TempDir dir;
    for (const std::filesystem::path &path :
         {dir / "missing" / "report.json", dir.path() / "",
          std::filesystem::path(dir / "file") / "report.json"}) {
        SCOPED_TRACE(path.string());
        test::writeFile(dir / "file", "a file, not a folder");
        EXPECT_FALSE(writeSelfTestReport(path, {{"first", true, ""}}));
        EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
        EXPECT_EQ(test::readFile(dir / "file"), "a file, not a folder");
    }
}

TEST(SelfTestReport, ReadsARecordWithItsThreeKeysAndIgnoresOthers)
{
    const struct
    {
        const char *json;
        std::optional<SelfTestResult> expected; // none: a DecodingError
    } cases[] = {
        {R"({"name":"a","passed":true,"detail":"d","extra":1})", SelfTestResult{"a", true, "d"}},
        {R"({"name":"a","passed":true})", std::nullopt},
        {R"({"name":"a","passed":"true","detail":""})", std::nullopt},
        {R"({"passed":false,"detail":""})", std::nullopt},
        {R"(["a",true,""])", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const JSONValue json = JSONValue::parse(c.json);
        if (c.expected)
            EXPECT_EQ(selfTestResultFromJSON(json), *c.expected);
        else
            EXPECT_THROW(selfTestResultFromJSON(json), DecodingError);
    }
}

namespace {

const std::string kAccount = "anthropic_api_key";

// A key stored under `service`, as a run stores its own.
void putKey(test::FakeCredentialBackend &keyring, const std::string &service)
{
    keyring.put(service, kAccount, {SelfTest::testKey(), "Ondrix anthropic_api_key"});
}

bool hasKey(const test::FakeCredentialBackend &keyring, const std::string &service)
{
    return keyring.item(service, kAccount).has_value();
}

} // namespace

TEST(SelfTestClaim, TwoRunsAtOnceKeepTheirOwnKeysAndFoldersAndOnlyAnEndedOneIsALeftover)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    const auto keyring = std::make_shared<test::FakeCredentialBackend>();
    std::optional<SelfTest::Claim> first = SelfTest::claim(dir / "tmp");
    const SelfTest::Claim second = SelfTest::claim(dir / "tmp");
    ASSERT_NE(first->id, second.id);
    EXPECT_NE(SelfTest::runService(first->id), SelfTest::runService(second.id));
    EXPECT_EQ(SelfTest::runService(second.id), SelfTest::keychainService() + "." + second.id);
    putKey(*keyring, SelfTest::runService(first->id));
    putKey(*keyring, SelfTest::runService(second.id));
    test::writeFile(first->folder / "secrets.json", "{}");

    // Each start while both run, in this session or another.
    SelfTest::removeLeftovers(dir / "tmp", dir / "run" / "legacy.lock", keyring);
    EXPECT_TRUE(hasKey(*keyring, SelfTest::runService(first->id)));
    EXPECT_TRUE(hasKey(*keyring, SelfTest::runService(second.id)));
    EXPECT_TRUE(std::filesystem::exists(first->folder / "secrets.json"));
    EXPECT_TRUE(std::filesystem::is_directory(second.folder));

    // The first is killed: its lock goes with its process, and its key and folder are leftovers.
    const std::filesystem::path firstFolder = first->folder;
    const std::string firstService = SelfTest::runService(first->id);
    first.reset();
    SelfTest::removeLeftovers(dir / "tmp", dir / "run" / "legacy.lock", keyring);
    EXPECT_FALSE(hasKey(*keyring, firstService));
    EXPECT_FALSE(std::filesystem::exists(firstFolder));
    EXPECT_TRUE(hasKey(*keyring, SelfTest::runService(second.id)));
    EXPECT_TRUE(std::filesystem::is_directory(second.folder));
}

TEST(SelfTestClaim, AStartWithAnotherRuntimeFolderOrNoneLeavesARunningSelfTestAlone)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "other-runtime");
    std::filesystem::create_directories(dir / "tmp");
    const auto keyring = std::make_shared<test::FakeCredentialBackend>();
    const SelfTest::Claim running = SelfTest::claim(dir / "tmp");
    putKey(*keyring, SelfTest::runService(running.id));
    // Named, so that the text outlives the loop that reads it.
    const std::string otherRuntime = (dir / "other-runtime").string();
    for (const char *runtime : {otherRuntime.c_str(), static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(runtime ? "another runtime folder" : "no runtime folder");
        test::ScopedEnv session("XDG_RUNTIME_DIR", runtime);
        SelfTest::removeLeftovers(dir / "tmp", SelfTest::lockFile(), keyring);
        EXPECT_TRUE(hasKey(*keyring, SelfTest::runService(running.id)));
        EXPECT_TRUE(std::filesystem::is_directory(running.folder));
    }
}

TEST(SelfTestClaim, AFolderWhoseKeyCannotBeRemovedStaysForTheNextStart)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "tmp");
    const auto keyring = std::make_shared<test::FakeCredentialBackend>();
    std::optional<SelfTest::Claim> killed = SelfTest::claim(dir / "tmp");
    const std::filesystem::path folder = killed->folder;
    const std::string service = SelfTest::runService(killed->id);
    putKey(*keyring, service);
    killed.reset();

    keyring->failRemove = CredentialStatus::interactionNotAllowed;
    SelfTest::removeLeftovers(dir / "tmp", dir / "legacy.lock", keyring);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    keyring->failRemove.reset();
    SelfTest::removeLeftovers(dir / "tmp", dir / "legacy.lock", keyring);
    EXPECT_FALSE(hasKey(*keyring, service));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(SelfTestClaim, TheKeyOfAnEarlierBuildGoesOnlyWhenNoSuchSelfTestHoldsItsLock)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "run");
    const auto keyring = std::make_shared<test::FakeCredentialBackend>();
    putKey(*keyring, SelfTest::keychainService());
    {
        const FileDescriptor held(
            ::open((dir / "run" / "selftest.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(held.isValid());
        ASSERT_EQ(::flock(held.get(), LOCK_SH), 0);
        SelfTest::removeLeftovers(dir / "tmp", dir / "run" / "selftest.lock", keyring);
        EXPECT_TRUE(hasKey(*keyring, SelfTest::keychainService()));
    }
    SelfTest::removeLeftovers(dir / "tmp", dir / "run" / "selftest.lock", keyring);
    EXPECT_FALSE(hasKey(*keyring, SelfTest::keychainService()));
}
