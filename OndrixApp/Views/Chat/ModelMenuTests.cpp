/*
 * Checks the menu rows as plain data first, then the QMenu built from them. The table test
 * compares whole entry lists, so a wrong order, title or checkmark fails alike. The last test
 * passes the output of entries() to fill() and triggers actions directly, without opening the
 * menu.
 */
#include "OndrixApp/Views/Chat/ModelMenu.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

using Entry = ModelMenu::Entry;

// Built field by field instead of through modelEntry(), so the expected rows do not depend on the
// code under test.
Entry model(const ModelInfo &info, bool checked = false)
{
    return Entry{Entry::Kind::model, info.id, info.displayName, checked};
}

const Entry kFreeHeading{Entry::Kind::heading, {}, "Free", false};

} // namespace

TEST(ModelMenu, PaidModelsComeFirstThenTheFreeOnesUnderAHeadingEachInListOrder)
{
    const ModelInfo opus = ModelCatalog::info("claude-opus-5");
    const ModelInfo flash = ModelCatalog::info("gemini:gemini-2.5-flash");
    const ModelInfo gpt = ModelCatalog::info("openai:gpt-5");
    const ModelInfo local = ModelCatalog::info("local:qwen3:8b");
    // The expected orders below rest on this paid and free split; if the catalogue changes, the
    // test stops here rather than reporting a puzzling order.
    ASSERT_FALSE(opus.isFree());
    ASSERT_TRUE(flash.isFree());
    ASSERT_FALSE(gpt.isFree());
    ASSERT_TRUE(local.isFree());

    struct Case
    {
        const char *name;
        std::vector<ModelInfo> models;
        std::string selected;
        std::vector<Entry> entries;
    };
    // In "mixed", flash and local are set aside while opus and gpt go straight to the result; the
    // heading and the two free models follow, giving five entries from four models.
    const Case cases[] = {
        {"mixed",
         {flash, opus, local, gpt},
         "openai:gpt-5",
         {model(opus), model(gpt, true), kFreeHeading, model(flash), model(local)}},
        {"only paid", {opus, gpt}, "claude-opus-5", {model(opus, true), model(gpt)}},
        {"only free",
         {local, flash},
         "local:qwen3:8b",
         {kFreeHeading, model(local, true), model(flash)}},
        // The selected model is not offered: nothing carries the checkmark.
        {"unlisted selection",
         {opus, flash},
         "openai:gpt-4.1",
         {model(opus), kFreeHeading, model(flash)}},
        // A model listed twice (two groups) is offered twice.
        {"listed twice", {opus, opus}, "claude-opus-5", {model(opus, true), model(opus, true)}},
        {"nothing", {}, "claude-opus-5", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelMenu::entries(c.models, c.selected), c.entries);
    }
}

TEST(ModelMenu, TheLabelNamesTheSelectedModelAlsoWhenTheListLacksIt)
{
    EXPECT_EQ(ModelMenu::label("claude-opus-5"), "Claude Opus 5");
    EXPECT_EQ(ModelMenu::label("openai:gpt-4.1"), "gpt-4.1");
    EXPECT_EQ(ModelMenu::label("local:qwen3:8b"), "qwen3:8b (local, free)");
}

TEST(ModelMenu, TheQtMenuShowsTheEntriesAndAChoiceNamesItsModel)
{
    // A copy with only the title changed: its id stays "openai:gpt-5", which is what the choice
    // must report.
    ModelInfo ampersand = ModelCatalog::info("openai:gpt-5");
    ampersand.displayName = "Fast & cheap";
    const ModelInfo local = ModelCatalog::info("local:qwen3:8b");
    QMenu menu;
    std::vector<std::string> chosen;
    ModelMenu::fill(menu, ModelMenu::entries({ampersand, local}, "local:qwen3:8b"),
                    [&](const std::string &id) { chosen.push_back(id); });

    const QList<QAction *> actions = menu.actions();
    // Paid model, heading, free model. The check is fatal because the indexes below would
    // otherwise run past the list.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Fast && cheap"));
    EXPECT_TRUE(actions[0]->icon().isNull());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Free"));
    EXPECT_FALSE(actions[2]->icon().isNull());

    actions[0]->trigger();
    actions[2]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::string>{"openai:gpt-5", "local:qwen3:8b"}));

    // Filling again replaces what was there.
    ModelMenu::fill(menu, ModelMenu::entries({local}, "x"), [](const std::string &) {});
    // The heading and one model make two; had the earlier three actions stayed, there would be
    // five.
    EXPECT_EQ(menu.actions().size(), 2);
}
