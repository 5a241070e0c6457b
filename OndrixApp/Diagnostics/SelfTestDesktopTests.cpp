// The self-test's paste checks on a private desktop (scripts/with-desktop), with text of the
// person's on the real clipboard: they leave it as they found it, and take it only where it can
// be put back for good.

#include "OndrixApp/Diagnostics/SelfTest.h"
#include "tests/support/QtTestEnvironment.h"

#include <gtest/gtest.h>

// After GoogleTest and Qt: Xlib's macros clash with their names.
// clang-format off
#include "tests/support/PersonsClipboard.h"
#include "tests/support/SelectionOwner.h"
// clang-format on

using namespace ondrix;

TEST(SelfTestOnDesktop, ThePasteChecksLeaveThePersonsClipboardAsTheyFoundIt)
{
    const QString key = QString::fromStdString(SelfTest::testKey());
    const struct
    {
        const char *what;
        bool manager; // a clipboard manager runs, which keeps what the program puts back
    } cases[] = {{"a clipboard manager runs", true}, {"nothing would keep the clipboard", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::PersonsClipboard person;
        person.copy(QStringLiteral("the person's text"));
        std::optional<test::SelectionOwner> manager;
        if (c.manager)
            manager.emplace("CLIPBOARD_MANAGER");

        const std::vector<SelfTestResult> results =
            qttest::awaitTask(SelfTest::checkPastes(key, ClipboardCare::desktop()));

        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[1].name, "paste_with_edit_menu");
        if (c.manager) {
            EXPECT_TRUE(results[1].passed) << results[1].detail;
        } else {
            // Not taken: the person's own program still holds it.
            EXPECT_FALSE(results[1].passed);
            EXPECT_EQ(results[1].detail.rfind("not run: the clipboard holds something", 0), 0u)
                << results[1].detail;
            EXPECT_TRUE(person.held());
        }
        EXPECT_EQ(test::clipboardText(), "the person's text");
    }
}
