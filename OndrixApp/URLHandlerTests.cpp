/*
 * Runs URLHandler against a target that records calls instead of acting, so a test can compare
 * exactly what was called, with which text and in which order. An empty list therefore proves that
 * a link had no effect on the target. The rule for autorun is tested apart from that, through the
 * environment variable it reads.
 */
#include "OndrixApp/URLHandler.h"
#include "OndrixCore/Foundation/Text.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Writes down every call, in order, as one line each.
class RecordingTarget final : public URLHandler::Target
{
public:
    // The answer confirmTask() gives, set by a test before handle() runs. It is false by default,
    // so a task that needs confirming does not start unless the test says so.
    bool confirms = false;
    std::vector<std::string> calls;

    void showAsk(bool withScreen) override
    {
        calls.push_back(std::string("showAsk ") + (withScreen ? "true" : "false"));
    }
    void send(const std::string &text) override { calls.push_back("send " + text); }
    void setInput(const std::string &text) override { calls.push_back("setInput " + text); }
    bool confirmTask(const std::string &informativeText) override
    {
        calls.push_back("confirm " + informativeText);
        return confirms;
    }
    void startTask(const std::string &title, const std::string &prompt) override
    {
        calls.push_back("startTask " + title + " | " + prompt);
    }
    void toggleDictation() override { calls.push_back("toggleDictation"); }
    void showHome() override { calls.push_back("showHome"); }
};

using Calls = std::vector<std::string>;

// What the recorder writes for a task with the text "hi": its own word "confirm ", then the result
// of confirmationText().
const std::string kConfirmHi = "confirm Another app asked Ondrix to run:\n\nhi";

} // namespace

TEST(URLHandler, EachHostLeadsToItsCommand)
{
    // `confirms` matters only for a task without autorun. Of two q members the first counts, "+"
    // stays a plus while %20 becomes a space, and a broken escape such as %zz counts as no text.
    const struct
    {
        const char *url;
        bool autorun;
        bool confirms;
        Calls calls;
    } cases[] = {
        {"ondrix://ask?q=hi", false, false, {"showAsk false", "setInput hi"}},
        {"ondrix://ask?q=hi", true, false, {"showAsk false", "send hi"}},
        {"ondrix://ask?q=first&q=second", false, false, {"showAsk false", "setInput first"}},
        {"ondrix://ask?q=a+b%20c", false, false, {"showAsk false", "setInput a+b c"}},
        // Without text only the panel opens and its box stays as it was.
        {"ondrix://ask?q=", true, false, {"showAsk false"}},
        {"ondrix://ask?q", true, false, {"showAsk false"}},
        {"ondrix://ask", true, false, {"showAsk false"}},
        {"ondrix://ask?q=%zz", true, false, {"showAsk false"}},
        // Hosts that are none of ours, in another case too, and no host: the empty panel.
        {"ondrix://Ask?q=hi", true, false, {"showAsk false"}},
        {"ondrix://launch?q=hi", true, false, {"showAsk false"}},
        {"ondrix:?q=hi", true, false, {"showAsk false"}},
        {"ondrix://task?q=hi", false, true, {kConfirmHi, "startTask hi | hi"}},
        {"ondrix://task?q=hi", false, false, {kConfirmHi}},
        {"ondrix://task?q=hi", true, false, {"startTask hi | hi"}},
        // A task without text: no panel, no alert.
        {"ondrix://task", false, true, {}},
        {"ondrix://task?q=", true, true, {}},
        {"ondrix://task?q", false, true, {}},
        {"ondrix://dictate?q=ignored", true, false, {"toggleDictation"}},
        {"ondrix://home?q=ignored", true, false, {"showHome"}},
        // Not our scheme.
        {"ONDRIX://ask?q=hi", true, true, {}},
        {"https://ask?q=hi", true, true, {}},
    };
    for (const auto &c : cases) {
        // A fresh target for each case, so no calls carry over from the one before.
        RecordingTarget target;
        target.confirms = c.confirms;
        URLHandler::handle({c.url}, &target, c.autorun);
        EXPECT_EQ(target.calls, c.calls) << c.url << (c.autorun ? " (autorun)" : "");
    }
}

TEST(URLHandler, OnlyTheFirstOfSeveralLinksIsHandled)
{
    RecordingTarget target;
    URLHandler::handle({"ondrix://home", "ondrix://dictate", "ondrix://ask?q=x"}, &target, true);
    EXPECT_EQ(target.calls, Calls{"showHome"});

    // A first link of another scheme is not passed over for a later one.
    target.calls.clear();
    // The foreign link comes first and ends the matter: the valid one behind it must leave no
    // call.
    URLHandler::handle({"https://example.com", "ondrix://home"}, &target, true);
    EXPECT_TRUE(target.calls.empty());
}

TEST(URLHandler, LongTextsAreCutByCharactersWhereTheyAreShown)
{
    // Each "é" is written as e + combining accent: one character of three bytes.
    std::string text;
    // 5000 characters in 15000 bytes. A cut made by bytes or by code points would give other
    // counts than those expected below, and could part a letter from its accent.
    for (int i = 0; i < 5000; ++i)
        text += "e\u0301";

    RecordingTarget asked;
    // Autorun is off because the limit applies to the input box alone. Of 5000 letters 4000
    // remain.
    URLHandler::handle({"ondrix://ask?q=" + std::string(5000, 'x')}, &asked, false);
    // The size is asserted before the list is indexed, since reading past its end would be
    // undefined.
    ASSERT_EQ(asked.calls.size(), 2u);
    EXPECT_EQ(asked.calls[1], "setInput " + std::string(4000, 'x'));

    RecordingTarget tasked;
    tasked.confirms = true;
    std::string encoded;
    // %CC%81 is the combining accent in UTF-8, percent-encoded, so the decoded link text equals
    // `text`.
    for (int i = 0; i < 5000; ++i)
        encoded += "e%CC%81";
    URLHandler::handle({"ondrix://task?q=" + encoded}, &tasked, false);
    ASSERT_EQ(tasked.calls.size(), 2u);
    // Takes off the recorder's own prefix, leaving the text that confirmTask() received.
    const std::string confirm = tasked.calls[0].substr(std::string("confirm ").size());
    // The limit of 600 applies to the link's text alone; the sentence before it is not counted in.
    EXPECT_EQ(graphemeCount(confirm), graphemeCount("Another app asked Ondrix to run:\n\n") + 600);
    // What follows the blank line must be an unchanged beginning of the text. The 2 skips the two
    // line breaks that find() stopped at.
    EXPECT_TRUE(text.starts_with(confirm.substr(confirm.find("\n\n") + 2)));
    const std::string start = tasked.calls[1].substr(std::string("startTask ").size());
    // Splits the recorded line into title and prompt. The text contains no bar, so the first match
    // is the recorder's separator.
    const size_t bar = start.find(" | ");
    EXPECT_EQ(graphemeCount(start.substr(0, bar)), 50u);
    // Only the title was shortened to 50 characters; the task itself gets all 5000.
    EXPECT_EQ(start.substr(bar + 3), text);
}

TEST(URLHandler, OnlyTheValueOneAllowsAutorun)
{
    // The value must be exactly "1": " 1" shows that blanks are not trimmed, and "true" that no
    // other spelling counts.
    const struct
    {
        const char *value; // nullptr: unset
        bool allowed;
    } cases[] = {{"1", true}, {"true", false}, {"", false}, {" 1", false}, {nullptr, false}};
    for (const auto &c : cases) {
        if (c.value)
            setenv("ONDRIX_ALLOW_URL_AUTORUN", c.value, 1);
        else
            unsetenv("ONDRIX_ALLOW_URL_AUTORUN");
        EXPECT_EQ(URLHandler::autorunAllowed(), c.allowed) << (c.value ? c.value : "(unset)");
    }
    // The variable belongs to the whole process, so it is removed again for the tests that run
    // after this one.
    unsetenv("ONDRIX_ALLOW_URL_AUTORUN");
}
