// The automation detail pane over the real store of an engine in a temporary folder, on a clock of
// the test's own: saving keeps the runs recorded meanwhile, Done rebuilds the inputs from the
// template's placeholders, and a save that cannot be written says why, keeps the edits and leaves
// the stored list as it was.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationEditing.h"
#include "OndrixApp/Windows/Automations/AutomationRunForm.h"
#include "OndrixApp/Windows/Automations/AutomationScheduleEditor.h"
#include "OndrixCore/Automations/AutomationScheduler.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// Unwraps the parse at once, so a literal must be a valid ISO 8601 time. The Z in each pins it to
// UTC, which the scheduler test matches with a UTC calendar.
Date at(const char *iso)
{
    return Date::fromISO8601(iso).value();
}

// The random id keeps several automations in one test apart. The template names {{thing}} while
// the inputs stay empty, so a test that saves without changing the template gets a "thing" input.
// Later tests type onto the end of the summary, so they depend on its exact text.
Automation userAutomation(std::string name)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.summary = "Made by a test";
    automation.icon = "wand.and.stars";
    automation.promptTemplate = "Do {{thing}}";
    automation.createdAt = at("2025-03-01T12:00:00Z");
    return automation;
}

// Must match the pane's hint up to the names. Tests append the placeholder names joined with ", ",
// or nothing when the template has none.
const QString kHintPrefix =
    QStringLiteral("Use {{name}} placeholders; each becomes an input field. Current inputs: ");

class AutomationDetailTest : public test::AutomationsWindowTest
{
protected:
    // Stores `automation` at the test's time and waits until the model publishes it.
    Automation store(const Automation &automation)
    {
        // The wait below compares whole automations, so it looks for the value upsert returned and
        // not the argument, which would differ in any field the store had set.
        const Automation stored = h.engine->automations()->upsert(automation, now);
        EXPECT_TRUE(h.waitFor([&] {
            const auto &list = h.model->automations();
            return std::find(list.begin(), list.end(), stored) != list.end();
        }));
        return stored;
    }

    std::unique_ptr<AutomationDetail> pane(const Automation &automation)
    {
        // The lambda captures the fixture and reads `now` at each call, so a test that assigns
        // `now` later also moves the clock of a pane that is already open.
        auto detail =
            std::make_unique<AutomationDetail>(*h.model, automation, [this] { return now; });
        detail->resize(640, 900);
        detail->show();
        return detail;
    }

    // An hour before the 08:00 slot of the scheduler test. store() passes it on as the time of the
    // upsert, so set it before storing when the anchor matters.
    Date now = at("2025-03-05T07:00:00Z");
};

// The pane opens at 07:59 and so holds a copy without a run, while the scheduler records one in
// the store at 08:00. Saving that older copy at 08:05 must take the stored lastRunAt over; if the
// save cleared it, the tick at 08:06 would find the 08:00 slot due a second time.
TEST_F(AutomationDetailTest, SavingAfterAScheduledRunKeepsThatRunSoTheSlotDoesNotFireAgain)
{
    Automation daily = userAutomation("Daily digest");
    // Without placeholders, renderPrompt({}) has nothing to fill in.
    daily.promptTemplate = "Summarise the news";
    daily.schedule = AutomationSchedule::daily(8, 0);
    daily = store(daily); // anchored at 07:00

    now = at("2025-03-05T07:59:00Z");
    const auto detail = pane(daily);

    const std::shared_ptr<BackgroundTaskManager> tasks = h.engine->tasks();
    const std::shared_ptr<SettingsStore> settings = h.engine->settings();
    // The test calls tick() itself instead of waiting for time to pass. The clock reads `now`, and
    // the UTC calendar makes "daily at 8:00" the same moment as the 08:00Z literal whatever the
    // machine's time zone. The start callback holds its own shared pointers to the task manager
    // and the settings.
    AutomationScheduler scheduler(
        h.engine->automations(), 30, [this] { return now; },
        [tasks, settings](const Automation &automation) {
            tasks->start(automation.name, automation.renderPrompt({}),
                         TaskOrigin::automation(automation.id, automation.name),
                         settings->current().backgroundConfiguration());
        },
        realSleep(), [] { return Calendar("UTC"); });

    now = at("2025-03-05T08:00:00Z");
    // tick() returns the ids it fired, so this checks that the slot was due and that no other
    // automation ran with it.
    EXPECT_EQ(scheduler.tick(), std::vector<UUID>{daily.id});

    // Edit and Done on the pane made before the run.
    now = at("2025-03-05T08:05:00Z");
    // The first click enters edit mode and the second, on the same button now reading Done, saves.
    click(detail->editButton());
    click(detail->editButton());
    EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
    EXPECT_EQ(stored(daily.id).lastRunAt, at("2025-03-05T08:00:00Z"));
    // The copy took the stored run over, so the footer tells of it.
    EXPECT_EQ(detail->automation().lastRunAt, at("2025-03-05T08:00:00Z"));
    EXPECT_FALSE(detail->lastRunLabel()->isHidden());
    EXPECT_TRUE(detail->lastRunLabel()->text().startsWith(QStringLiteral("Last run ")));

    now = at("2025-03-05T08:06:00Z");
    // Six minutes past the slot, the run recorded at 08:00 must still count. The task count also
    // shows that neither the save nor this tick started a second task.
    EXPECT_EQ(scheduler.tick(), std::vector<UUID>{});
    EXPECT_EQ(tasks->all().size(), 1u);
}

// Each row goes through the whole path: store the automation, open a pane, replace the template,
// read the hint, press Done, then compare the pane's copy, the stored automation and the run form.
TEST_F(AutomationDetailTest, DoneRebuildsTheInputsFromThePlaceholders)
{
    // Every setting here differs from what a fresh input gets (the label would be "Topic", the
    // flags false, the texts empty), so losing any of them in a save shows up in the comparison.
    const AutomationInput subject{.name = "topic",
                                  .label = "Subject",
                                  .placeholder = "e.g. tides",
                                  .required = true,
                                  .multiline = true,
                                  .defaultValue = "the moon"};
    const AutomationInput old{.name = "old",
                              .label = "Old one",
                              .placeholder = {},
                              .required = true,
                              .multiline = false,
                              .defaultValue = "x"};
    struct Case
    {
        const char *name;
        std::vector<AutomationInput> before;
        std::string promptTemplate;
        // Names in template order, unlike `after`, which puts kept inputs first. For "{{extra}}
        // then {{topic}}" with a stored topic, the hint reads "extra, topic" but the saved order
        // is topic, extra.
        QString hintNames;
        // Name and label of each input after the save; new ones are optional single-line
        // inputs without placeholder or default, kept ones are unchanged.
        std::vector<std::pair<std::string, std::string>> after;
    };
    // A name counts once however often it appears and whatever spaces surround it. In the unclosed
    // row only a and b are found, since {{c has no end. Title case lowers the rest of a word, so
    // URL is labelled "Url".
    const Case cases[] = {
        {"spaces and repeats",
         {},
         "Write about {{ topic }} by {{due_date}}; then {{topic}} again.",
         QStringLiteral("topic, due_date"),
         {{"topic", "Topic"}, {"due_date", "Due Date"}}},
        {"kept inputs first, gone ones dropped",
         {subject, old},
         "{{extra}} then {{topic}}",
         QStringLiteral("extra, topic"),
         {{"topic", "Subject"}, {"extra", "Extra"}}},
        {"upper case", {}, "Open {{URL}}", QStringLiteral("URL"), {{"URL", "Url"}}},
        {"unclosed braces end the scan",
         {},
         "{{a}} and {{b}} and {{c without end",
         QStringLiteral("a, b"),
         {{"a", "A"}, {"b", "B"}}},
        {"empty braces", {}, "{{}} {{ }} {{x}}", QStringLiteral("x"), {{"x", "X"}}},
        {"no placeholders", {subject}, "Just do it", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Automation automation = userAutomation(c.name);
        automation.inputs = c.before;
        automation = store(automation);
        const auto detail = pane(automation);

        click(detail->editButton());
        detail->templateEditor()->setPlainText(QString::fromStdString(c.promptTemplate));
        // Read before Done: the hint has to follow the template text as it changes, not the last
        // saved inputs.
        EXPECT_EQ(detail->hintLabel()->text(), kHintPrefix + c.hintNames);
        click(detail->editButton());

        EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
        const Automation saved = stored(automation.id);
        // After a save the pane's copy and the stored automation must agree in every field, as the
        // next edit begins from that copy.
        EXPECT_EQ(saved, detail->automation());
        EXPECT_EQ(saved.promptTemplate, c.promptTemplate);
        // Stops the test on a wrong count, because the loop below indexes saved.inputs by the
        // positions of c.after.
        ASSERT_EQ(saved.inputs.size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i) {
            const AutomationInput &input = saved.inputs[i];
            EXPECT_EQ(input.name, c.after[i].first);
            EXPECT_EQ(input.label, c.after[i].second);
            // Decides which rule applies to the input. In the second row topic is found and must
            // equal its old self as a whole, while extra is not found and must have the plain
            // settings of a new input.
            const auto before = std::find_if(c.before.begin(), c.before.end(),
                                             [&](const auto &b) { return b.name == input.name; });
            if (before != c.before.end()) {
                EXPECT_EQ(input, *before);
            } else {
                EXPECT_FALSE(input.required);
                EXPECT_FALSE(input.multiline);
                EXPECT_EQ(input.placeholder, "");
                EXPECT_EQ(input.defaultValue, "");
            }
        }
        // The run form follows the saved inputs.
        for (const auto &[name, label] : c.after)
            EXPECT_NE(detail->runForm()->field(name), nullptr) << name;
    }
}

// One pane is used for both saves, so the test would also notice a pane that remembered the
// dropped input and brought its settings back.
TEST_F(AutomationDetailTest, ARemovedPlaceholderComesBackAsAFreshInput)
{
    Automation automation = userAutomation("Round trip");
    automation.promptTemplate = "About {{topic}}";
    automation.inputs = {{.name = "topic",
                          .label = "Subject",
                          .placeholder = "e.g. tides",
                          .required = true,
                          .multiline = true,
                          .defaultValue = "the moon"}};
    automation = store(automation);
    const auto detail = pane(automation);

    // The first round saves a template without placeholders, which drops topic together with its
    // settings. The second names topic again and must build it from the name alone, giving the
    // label "Topic" and not "Subject".
    for (const char *promptTemplate : {"About nothing", "About {{topic}}"}) {
        click(detail->editButton());
        detail->templateEditor()->setPlainText(QString::fromUtf8(promptTemplate));
        click(detail->editButton());
    }
    const std::vector<AutomationInput> expected = {{.name = "topic",
                                                    .label = "Topic",
                                                    .placeholder = {},
                                                    .required = false,
                                                    .multiline = false,
                                                    .defaultValue = {}}};
    EXPECT_EQ(stored(automation.id).inputs, expected);
}

// The draft's template names {{input_name}} but its inputs are empty. Both ways of saving must
// rebuild the inputs, including the schedule button, which is pressed without entering edit mode.
TEST_F(AutomationDetailTest, FirstSaveOfANewAutomationGivesItsInputWithEitherButton)
{
    const std::pair<const char *, std::function<void(AutomationDetail &)>> saves[] = {
        {"Edit then Done",
         [this](AutomationDetail &detail) {
             click(detail.editButton());
             click(detail.editButton());
         }},
        {"Save schedule",
         [this](AutomationDetail &detail) { click(detail.scheduleEditor()->saveButton()); }}};
    for (const auto &[name, save] : saves) {
        SCOPED_TRACE(name);
        // A new draft for each way of saving; with a shared one, the second way would find the
        // input already made by the first.
        const Automation draft = store(newAutomationDraft(UUID::random(), now));
        EXPECT_TRUE(draft.inputs.empty());
        const auto detail = pane(draft);
        save(*detail);
        EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
        const Automation saved = stored(draft.id);
        ASSERT_EQ(saved.inputs.size(), 1u);
        EXPECT_EQ(saved.inputs[0].name, "input_name");
        // The label comes from the name: the underscore becomes a space and each word gets a
        // capital.
        EXPECT_EQ(saved.inputs[0].label, "Input Name");
        EXPECT_FALSE(detail->isEditing());
    }
}

// Done leaves edit mode even when the write fails, so the edits have to live on in the pane's
// copy. The retry goes through the schedule button with the editor closed, which proves that the
// copy is what gets saved.
TEST_F(AutomationDetailTest, AFailedSaveSaysWhyAndKeepsTheEditsForTheNextTry)
{
    const Automation automation = store(userAutomation("Report"));
    const auto detail = pane(automation);

    click(detail->editButton());
    // Keys go in at the cursor, so the field must have it at the end for "Report" to become
    // "Report v2".
    QTest::keyClicks(detail->nameField(), " v2");
    detail->templateEditor()->setPlainText(QStringLiteral("Report on {{region}}"));
    // Blocked only now, since store() above needs a working write. The edits themselves write
    // nothing.
    blockStoreWrites();
    now = at("2025-03-05T09:00:00Z");
    click(detail->editButton());

    EXPECT_FALSE(detail->isEditing());
    // An assertion rather than an expectation, as the lines below dereference the optional
    // message.
    ASSERT_TRUE(detail->message());
    EXPECT_TRUE(detail->message()->startsWith(QStringLiteral("Couldn't save: ")));
    // A reason must follow the prefix. Its wording is left open because only its presence matters
    // here.
    EXPECT_GT(detail->message()->size(), QStringLiteral("Couldn't save: ").size());
    EXPECT_FALSE(detail->messageLabel()->isHidden());
    EXPECT_EQ(detail->messageLabel()->text(), *detail->message());
    EXPECT_EQ(detail->automation().name, "Report v2");
    // The inputs were rebuilt although the write failed: the copy has region from the new template
    // in place of none.
    ASSERT_EQ(detail->automation().inputs.size(), 1u);
    EXPECT_EQ(detail->automation().inputs[0].name, "region");

    unblockStoreWrites();
    click(detail->scheduleEditor()->saveButton());
    EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
    EXPECT_EQ(stored(automation.id).name, "Report v2");
    EXPECT_EQ(stored(automation.id).inputs, detail->automation().inputs);
}

// Looks for the refused name in the store, the file's bytes and the model's list. The file holds
// the list of automations together, so a rename left behind in the store's memory would reach the
// disk with the next save of any other automation.
TEST_F(AutomationDetailTest, ARenameTheDiskRefusesIsNotListedAndTheNextSaveOfAnotherCarriesNone)
{
    // The folder read-only or the disk full, a rename says "Couldn't save"; once writes succeed
    // again, saving another automation must not write the refused rename with it.
    const Automation report = store(userAutomation("Report"));
    const Automation digest = store(userAutomation("Digest"));
    const std::filesystem::path file = h.engine->paths().automations();
    // Taken before the failing save, to show that the refused write left the file unchanged to the
    // byte.
    const std::string bytes = test::readFile(file);
    // This pane stays open to the end, because its copy is the only place the refused rename is
    // kept for the last save.
    const auto renaming = pane(report);
    click(renaming->editButton());
    QTest::keyClicks(renaming->nameField(), " v2");
    {
        // Armed just around the Done click, so the two stores above and the saves below can write
        // normally.
        test::FailingWrites disk(test::FailingWrites::Kind::fileSizeLimit, h.dir / "limit");
        disk.arm();
        click(renaming->editButton());
        disk.lift();
    }
    ASSERT_TRUE(renaming->message());
    EXPECT_TRUE(
        renaming->message()->startsWith(QString::fromLatin1(AutomationDetail::kSaveFailedPrefix)));
    EXPECT_EQ(renaming->automation().name, "Report v2");
    EXPECT_EQ(stored(report.id).name, "Report");
    EXPECT_EQ(test::readFile(file), bytes);
    const auto &listed = h.model->automations();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const Automation &automation) {
        return automation.id == report.id && automation.name == "Report";
    }));

    const auto other = pane(digest);
    click(other->editButton());
    QTest::keyClicks(other->summaryField(), " daily");
    click(other->editButton());
    EXPECT_EQ(other->message(), QStringLiteral("Saved."));
    // Reads the file through a separate store object, so the check sees what reached the disk and
    // not what the engine holds in memory.
    const auto written = JSONFileStore<AutomationStore::File>(file).load().value().automations;
    // Only the two automations of this test are compared, found by id; others in the list are
    // passed over.
    for (const Automation &automation : written) {
        if (automation.id == report.id) {
            EXPECT_EQ(automation.name, "Report");
        }
        if (automation.id == digest.id) {
            EXPECT_EQ(automation.summary, "Made by a test daily");
        }
    }

    // The rename is written when the person saves it again.
    click(renaming->scheduleEditor()->saveButton());
    EXPECT_EQ(renaming->message(), QStringLiteral("Saved."));
    EXPECT_EQ(stored(report.id).name, "Report v2");
}

// Follows one edit through the pane's copy and the store: typing changes the copy at once, Done
// writes it, and a second Edit and Done without changes still reports a save.
TEST_F(AutomationDetailTest, DoneWithoutChangesStillSavesAndEditingChangesOnlyTheCopy)
{
    const Automation automation = store(userAutomation("Unchanged"));
    const auto detail = pane(automation);

    click(detail->editButton());
    EXPECT_TRUE(detail->isEditing());
    EXPECT_EQ(detail->editButton()->text(), QStringLiteral("Done"));
    // isVisibleTo asks whether the widget would show if the pane does, so the answer does not
    // depend on the pane's own window being on screen.
    EXPECT_FALSE(detail->runForm()->isVisibleTo(detail.get()));
    EXPECT_TRUE(detail->templateEditor()->isVisibleTo(detail.get()));
    QTest::keyClicks(detail->summaryField(), " today");
    // Approval is on by default and userAutomation leaves it alone, so one click turns it off.
    click(detail->approvalBox());
    EXPECT_EQ(detail->automation().summary, "Made by a test today");
    EXPECT_FALSE(detail->automation().requiresApprovalForActions);
    // Nothing is stored before Done.
    EXPECT_EQ(stored(automation.id).summary, "Made by a test");

    click(detail->editButton());
    EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
    EXPECT_EQ(stored(automation.id).summary, "Made by a test today");
    EXPECT_FALSE(stored(automation.id).requiresApprovalForActions);

    click(detail->editButton());
    click(detail->editButton());
    EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
    EXPECT_EQ(detail->editButton()->text(), QStringLiteral("Edit"));
}

// Checks both modes of the pane on a built-in: the run form with its default values, then the hint
// in edit mode.
TEST_F(AutomationDetailTest, ABuiltInShowsItsInputsWithTheirDefaultsEntered)
{
    const Automation coldEmail =
        h.engine->automations()->get(AutomationTemplates::coldEmailID()).value();
    const auto detail = pane(coldEmail);

    QStringList labels;
    // Found by object name, which the run form must keep for its labels. The list comparison below
    // checks their order as well as their texts.
    for (const QLabel *label :
         detail->runForm()->findChildren<QLabel *>(QStringLiteral("inputLabel")))
        labels.append(label->text());
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("Prospects"), QStringLiteral("What you're offering"),
                           QStringLiteral("Sender name & signature (optional)"),
                           QStringLiteral("Tone (optional)"),
                           QStringLiteral("Call to action (optional)")}));
    // The cast gives null for another widget type, so this also checks that prospects is a
    // multi-line field, and further down that tone is a single-line one.
    const auto *prospects = qobject_cast<QPlainTextEdit *>(detail->runForm()->field("prospects"));
    ASSERT_NE(prospects, nullptr);
    EXPECT_EQ(prospects->placeholderText(),
              QStringLiteral("One per line: name, role, company, email or LinkedIn/website URL"));
    const auto *tone = qobject_cast<QLineEdit *>(detail->runForm()->field("tone"));
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(tone->text(), QStringLiteral("friendly and direct"));
    // A default counts as an entered value without any typing. An input left empty, such as
    // sender, is absent from the values instead of being there as an empty string.
    EXPECT_EQ(detail->values().at("cta"), "a short call next week");
    EXPECT_FALSE(detail->values().contains("sender"));
    QCoreApplication::processEvents(); // the layout, before the picture
    EXPECT_TRUE(detail->grab().save(qttest::outputPath(QStringLiteral("automation-detail.png"))));

    click(detail->editButton());
    QCoreApplication::processEvents(); // the layout of edit mode, before the picture
    EXPECT_EQ(detail->hintLabel()->text(),
              kHintPrefix + QStringLiteral("prospects, offer, sender, tone, cta"));
    EXPECT_TRUE(
        detail->grab().save(qttest::outputPath(QStringLiteral("automation-detail-editing.png"))));
}

} // namespace
