#include "OndrixCore/Integrations/ComposioRisk.h"

#include <gtest/gtest.h>
#include <set>

using namespace ondrix;

TEST(ComposioRisk, ClassifiesSlugsByTheirWords)
{
    struct Case
    {
        const char *slug;
        ToolRisk risk;
    };
    const Case cases[] = {
        {"GMAIL_FETCH_EMAILS", ToolRisk::readOnly},
        {"GOOGLECALENDAR_EVENTS_LIST", ToolRisk::readOnly},
        {"GMAIL_SEND_EMAIL", ToolRisk::irreversible},
        {"GMAIL_CREATE_EMAIL_DRAFT", ToolRisk::sideEffect},
        {"DRIVE_GET_AND_DELETE_FILE", ToolRisk::irreversible},
        {"SHEETS_LIST_AND_UPDATE", ToolRisk::sideEffect},
        {"NOTION_WHATEVER_THING", ToolRisk::sideEffect},
        {"", ToolRisk::sideEffect},
        {"___", ToolRisk::sideEffect},
        {"gmail_send_email", ToolRisk::irreversible},
        {"gmail-fetch emails", ToolRisk::readOnly},
        {"Slack.Post/Message", ToolRisk::irreversible},
        {"S3_GET_OBJECT", ToolRisk::readOnly},
        {"AWS3GET4OBJECT", ToolRisk::readOnly},
        {"GMAIL_SENDER_INFO", ToolRisk::sideEffect},
        {"TASKS_GETTING_STARTED", ToolRisk::sideEffect},
        {"GMAIL_LIST_DRAFTS", ToolRisk::readOnly},
        // Letters outside ASCII belong to words: SENDÉ is not SEND.
        {"MAIL_SENDÉ_LIST", ToolRisk::readOnly},
        {"MAIL_SEND\xE2\x80\x94LIST", ToolRisk::irreversible},
        {"mail_sendé", ToolRisk::sideEffect},
        {"bad\xFFsend", ToolRisk::irreversible},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slug);
        EXPECT_EQ(ComposioRisk::classify(c.slug), c.risk);
    }
}

TEST(ComposioRisk, TheWordListsAreDisjointAndOfTheirSizes)
{
    EXPECT_EQ(ComposioRisk::irreversible().size(), 27u);
    EXPECT_EQ(ComposioRisk::sideEffect().size(), 32u);
    EXPECT_EQ(ComposioRisk::readOnly().size(), 15u);
    std::set<std::string> all;
    for (const auto *list :
         {&ComposioRisk::irreversible(), &ComposioRisk::sideEffect(), &ComposioRisk::readOnly()})
        all.insert(list->begin(), list->end());
    EXPECT_EQ(all.size(), 27u + 32u + 15u);
    // Every listed word classifies as its own list on its own.
    for (const auto &word : ComposioRisk::irreversible())
        EXPECT_EQ(ComposioRisk::classify(word), ToolRisk::irreversible) << word;
    for (const auto &word : ComposioRisk::readOnly())
        EXPECT_EQ(ComposioRisk::classify("APP_" + word), ToolRisk::readOnly) << word;
}
