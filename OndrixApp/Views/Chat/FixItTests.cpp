/*
 * Pins down which fix an error text leads to and how its title appears on a button. The first test
 * walks a table of error texts, passes each to FixIt::suggestion and compares title, action and
 * target with the row. The second takes one fix on to buttonText. Expected titles and targets are
 * spelled out as literals, so changing a constant such as Permissions::kScreenCapture fails here
 * too.
 */
#include "OndrixApp/Views/Chat/FixIt.h"

#include <gtest/gtest.h>

using namespace ondrix;

namespace {

struct Case
{
    const char *text;
    const char *title; // nullptr: no fix
    // In rows without a title this and the target are fillers: the loop moves on before comparing
    // them.
    FixIt::Action action;
    const char *target;
};

} // namespace

TEST(FixIt, TheFirstRuleWhoseWordsTheErrorContainsGivesTheFix)
{
    using A = FixIt::Action;
    // Rows are independent, but several contain the words of two rules and so guard the order of
    // the tests in suggestion: "Accessibility is off and the API key is wrong" would give
    // "account" if the API key rule came first.
    const Case cases[] = {
        // Letter case is ignored, also beyond ASCII.
        {"Screen Recording permission is missing", "Allow screen access", A::openPrivacyPane,
         "Privacy_ScreenCapture"},
        {"SCREEN RECORDING denied", "Allow screen access", A::openPrivacyPane,
         "Privacy_ScreenCapture"},
        // This desktop's own words for the screen and for input control.
        {"Ondrix can't see the screen: it sees the screen through the X11 display",
         "Allow screen access", A::openPrivacyPane, "Privacy_ScreenCapture"},
        {"Typing needs the X server's XTEST extension", "Allow keyboard & mouse access",
         A::openPrivacyPane, "Privacy_Accessibility"},
        {"\u00c9CHEC : OLLAMA INTROUVABLE", "Get Ollama", A::openWebPage,
         "https://ollama.com/download"},
        {"ADD A KEY IN SETTINGS \u2192 ACCOUNT", "Open AI model settings", A::showSettings,
         "account"},
        // The earlier rule wins.
        {"Accessibility is off and the API key is wrong", "Allow keyboard & mouse access",
         A::openPrivacyPane, "Privacy_Accessibility"},
        {"No microphone found", "Allow microphone", A::openPrivacyPane, "Privacy_Microphone"},
        {"Speech recognition is not authorized", "Allow speech recognition", A::openPrivacyPane,
         "Privacy_SpeechRecognition"},
        // Automation needs "allow" too; without it a later rule may still match.
        {"Automation failed", nullptr, A::openPrivacyPane, ""},
        {"Automation failed: rate limit reached", "Open AI model settings", A::showSettings,
         "account"},
        {"Allow Ondrix under Automation", "Open Automation settings", A::openPrivacyPane,
         "Privacy_Automation"},
        {"Composio said no", "Connect apps", A::showSettings, "integrations"},
        {"Gmail isn't connected yet", "Connect apps", A::showSettings, "integrations"},
        {"Connect apps first", "Connect apps", A::showSettings, "integrations"},
        {"Invalid API key", "Open AI model settings", A::showSettings, "account"},
        {"Rate limit exceeded", "Open AI model settings", A::showSettings, "account"},
        {"Add a key in Settings \u2192 Account", "Open AI model settings", A::showSettings,
         "account"},
        // A plain substring test: no word boundaries.
        {"insufficient_quota_exceeded", "Open AI model settings", A::showSettings, "account"},
        {"Can't reach Ollama on this computer", "Get Ollama", A::openWebPage,
         "https://ollama.com/download"},
        {"", nullptr, A::openPrivacyPane, ""},
        {"The model stopped", nullptr, A::openPrivacyPane, ""},
        // "Settings -> Account" with an ASCII arrow is not the phrase.
        {"Settings -> Account", nullptr, A::openPrivacyPane, ""},
    };
    for (const Case &c : cases) {
        // Adds the row's text to a failure message; the assertions below share their line numbers
        // across all rows.
        SCOPED_TRACE(c.text);
        const std::optional<FixIt> fix = FixIt::suggestion(c.text);
        if (!c.title) {
            EXPECT_FALSE(fix.has_value());
            continue;
        }
        // Ends the whole test when a fix is missing, leaving later rows unchecked, because the
        // lines below dereference the optional.
        ASSERT_TRUE(fix.has_value());
        // One side is a std::string, so the characters are compared, not two pointers.
        EXPECT_EQ(fix->title.toStdString(), c.title);
        EXPECT_EQ(fix->action, c.action);
        EXPECT_EQ(fix->target.toStdString(), c.target);
    }
}

TEST(FixIt, TheButtonShowsAnAmpersandRatherThanMakingAMnemonic)
{
    // The bare keyword is enough to get a title with "&" in it.
    const std::optional<FixIt> fix = FixIt::suggestion("accessibility");
    ASSERT_TRUE(fix.has_value());
    // The table above expects the same title with a single "&", so the doubling must stay in
    // buttonText and out of the stored title.
    EXPECT_EQ(fix->buttonText(), QStringLiteral("Allow keyboard && mouse access"));
}
