/*
 * Checks the built-in templates in two ways: as data, by comparing identities, flags, schedules
 * and input names, and as rendered prompts, by looking for key sentences after values and defaults
 * are filled in. The expected phrases are exact, so rewording a prompt, label or default can fail
 * a test even when the template still renders.
 */
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Automations/TemplateRenderer.h"

#include <gtest/gtest.h>

namespace ondrix {
namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

TEST(AutomationTemplates, BuiltInsComeInOrderWithTheirFixedIdentities)
{
    const auto builtIns = AutomationTemplates::builtIns();
    // Stops the test on a wrong size, since the loop below indexes five elements.
    ASSERT_EQ(builtIns.size(), 5u);
    const char *const ids[] = {
        "0D0E0000-0000-4000-8000-000000000001", "0D0E0000-0000-4000-8000-000000000002",
        "0D0E0000-0000-4000-8000-000000000003", "0D0E0000-0000-4000-8000-000000000004",
        "0D0E0000-0000-4000-8000-000000000005"};
    const char *const names[] = {"Cold email writer", "Lead researcher", "Morning brief",
                                 "Inbox triage", "Meeting prep"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(builtIns[i].id.string(), ids[i]);
        EXPECT_EQ(builtIns[i].name, names[i]);
        EXPECT_TRUE(builtIns[i].isBuiltIn);
        EXPECT_TRUE(builtIns[i].requiresApprovalForActions);
        EXPECT_TRUE(builtIns[i].scheduledValues.empty());
        EXPECT_FALSE(builtIns[i].lastRunAt);
        EXPECT_FALSE(builtIns[i].scheduleAnchor);
        // Every input is used by exactly one placeholder and every placeholder is an input.
        std::vector<std::string> inputNames;
        for (const auto &input : builtIns[i].inputs)
            inputNames.push_back(input.name);
        // The comparison is ordered: for the cold email both sides must give prospects, offer,
        // sender, tone, cta.
        EXPECT_EQ(TemplateRenderer::placeholders(builtIns[i].promptTemplate), inputNames)
            << names[i];
    }
    // Both arrays are copied from the same static values, so a second call must compare equal,
    // creation time included.
    EXPECT_EQ(AutomationTemplates::builtIns(), builtIns);
    EXPECT_EQ(builtIns[2].schedule, AutomationSchedule::daily(8, 0));
    EXPECT_FALSE(builtIns[2].isEnabled);
    // Index 2, the morning brief, is left out as the one template with a schedule and a cleared
    // enabled flag.
    for (size_t i : {0u, 1u, 3u, 4u}) {
        EXPECT_FALSE(builtIns[i].schedule);
        EXPECT_TRUE(builtIns[i].isEnabled);
    }
}

TEST(AutomationTemplates, DefaultedBuiltInsRenderWithoutValues)
{
    // An empty value map makes the inputs fall back to their defaults, here "technology and AI"
    // for the topics.
    const auto brief = AutomationTemplates::morningBrief().renderPrompt({});
    EXPECT_TRUE(contains(brief, "on technology and AI. 3–5 bullets with links."));
    EXPECT_TRUE(contains(brief, "Keep the whole brief skimmable in under a minute."));

    const auto triage = AutomationTemplates::inboxTriage().renderPrompt({});
    EXPECT_TRUE(contains(triage, "Triage my inbox for the last 24 hours."));
    EXPECT_TRUE(contains(triage, "(brief and warm)"));
    EXPECT_TRUE(contains(triage, "If Gmail isn't connected, call apps_connect with \"gmail\" and "
                                 "stop with a short explanation."));

    const auto prep = AutomationTemplates::meetingPrep().renderPrompt({});
    EXPECT_TRUE(contains(prep, "Prepare me for my next meeting."));
    EXPECT_TRUE(contains(prep, "Don't invent facts; mark anything unverified."));
}

TEST(AutomationTemplates, ColdEmailNeedsProspectsAndOffer)
{
    const auto &coldEmail = AutomationTemplates::coldEmail();
    // A try block is used because the message is checked too; FAIL is reached only if nothing is
    // thrown.
    try {
        coldEmail.renderPrompt({});
        FAIL() << "expected a TemplateError";
    } catch (const TemplateError &error) {
        // The message uses labels, not input names, in input order. Sender is empty as well but
        // optional, so it isn't listed.
        EXPECT_EQ(error.description(), "Missing required input: Prospects, What you're offering");
    }
    const auto prompt =
        coldEmail.renderPrompt({{"prospects", "Ada, CTO, Analytical"}, {"offer", "Engines"}});
    EXPECT_TRUE(contains(prompt, "<prospects>\nAda, CTO, Analytical\n</prospects>"));
    // The empty sender default keeps its heading and trailing space, while tone and cta take their
    // default text.
    EXPECT_TRUE(contains(prompt, "Sender: \nTone: friendly and direct\n"
                                 "Call to action: a short call next week"));
    EXPECT_TRUE(contains(prompt, "Under 120 words."));
    EXPECT_TRUE(contains(prompt, "Never send emails. Never guess email addresses."));
}

TEST(AutomationTemplates, LeadResearchFillsItsDefaults)
{
    const auto prompt = AutomationTemplates::leadResearch().renderPrompt({{"icp", "Fintech"}});
    EXPECT_TRUE(contains(prompt, "Number of leads: 10\nRegion: anywhere\nExclude: none"));
    EXPECT_TRUE(contains(prompt, "Company | Website | What they do | Decision maker | Title | "
                                 "Fit (1-5) | Why | Suggested opener | Sources"));
    // The profile is the only required input here, so leaving it out is enough to make rendering
    // throw.
    EXPECT_THROW(AutomationTemplates::leadResearch().renderPrompt({}), TemplateError);
}

} // namespace
} // namespace ondrix
