// The model's guide progress and memory commands over a real engine, and its event log.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/EventLog.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Foundation/Regex.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"

#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

std::vector<std::string> factsOf(const std::vector<MemoryItem> &items)
{
    std::vector<std::string> facts;
    for (const MemoryItem &item : items)
        facts.push_back(item.fact);
    return facts;
}

// The next settings record the store announces.
std::optional<AppSettings> nextSaved(Channel<AppSettings> &changes)
{
    std::stop_source stop;
    return changes.next(stop.get_token());
}

} // namespace

TEST(AppModelGuide, ADoneStepWritesNothingAndANewOneIsStoredOnce)
{
    AppModelHarness::Options options;
    options.settings.completedGuideSteps = {"ask"};
    AppModelHarness h(options);
    Channel<AppSettings> changes = h.engine->settings()->changes();

    // Done already: no update. The marker update after it is the first one the store sees.
    h.model->completeGuideStep("ask");
    h.model->updateSettings([](AppSettings &s) { s.userName = "marker"; });
    std::optional<AppSettings> saved = nextSaved(changes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->userName, "marker");

    // Twice before the store has announced the first: both calls ask, the first one stores
    // the step, and the second finds it stored and changes nothing more.
    h.model->completeGuideStep("dictate");
    h.model->completeGuideStep("dictate");
    h.model->updateSettings([](AppSettings &s) { s.userName = "after"; });
    saved = nextSaved(changes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->completedGuideSteps, (std::set<std::string>{"ask", "dictate"}));
    saved = nextSaved(changes);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->userName, "after");
    EXPECT_EQ(saved->completedGuideSteps, (std::set<std::string>{"ask", "dictate"}));
}

TEST(AppModelGuide, RememberedFactsArePublishedNewestFirstAndOnceIgnoringCase)
{
    AppModelHarness h;
    h.model->remember("Prefers tea");
    h.model->remember("  prefers TEA ");
    h.model->remember("Works from Lisbon");
    h.model->remember("   "); // dropped; the list still ends as the store is
    const std::vector<std::string> expected{"Works from Lisbon", "Prefers tea"};
    ASSERT_TRUE(h.waitFor([&] { return factsOf(h.model->memory()) == expected; }));

    h.model->forget(h.model->memory().front());
    ASSERT_TRUE(h.waitFor(
        [&] { return factsOf(h.model->memory()) == std::vector<std::string>{"Prefers tea"}; }));
    EXPECT_EQ(factsOf(h.engine->memory()->all()), std::vector<std::string>{"Prefers tea"});

    // A refresh shows what another writer (the agent's tool) stored meanwhile.
    h.engine->memory()->add("Has a cat");
    h.model->refreshMemory();
    EXPECT_TRUE(h.waitFor([&] {
        return factsOf(h.model->memory()) == std::vector<std::string>{"Has a cat", "Prefers tea"};
    }));
}

TEST(AppModelGuide, ShowingThePanelWritesItsLineToTheEventLog)
{
    AppModelHarness h;
    const auto path = h.dir / "events.log";
    test::ScopedEnv variable(EventLog::kVariable, path.c_str());

    h.model->showAsk(true);
    ASSERT_TRUE(h.waitFor([&] { return h.views->askPanel().isActiveWindow(); }));
    h.model->toggleAsk();
    h.model->toggleDictation(false);
    const Regex lines("\\A[0-9]+\\.[0-9]+ showAsk screen=true\\n"
                      "[0-9]+\\.[0-9]+ hotkey ask visible=true\\n"
                      "[0-9]+\\.[0-9]+ toggleDictation chat=false\\n\\z");
    const std::string log = test::readFile(path);
    EXPECT_TRUE(lines.search(log)) << log;
}
