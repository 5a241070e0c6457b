// The schedule section of the automation detail pane, saved through the real store: the kinds
// and their shared numbers, the interval stepper's bounds, a stored schedule no control can show
// (out of range), a stored minute off the picker's grid, weekday names, the values of scheduled
// runs, and when saving restarts the schedule's count.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationScheduleEditor.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// For literals in this file only: value() counts on the text being a valid ISO 8601 date.
Date at(const char *iso)
{
    return Date::fromISO8601(iso).value();
}

// Builds an automation with one required input, "region", which matches the placeholder in its
// template, so the editor has exactly one value field. isEnabled is left at its default, which the
// tests below expect to be on. A nullopt schedule means it runs only by hand.
Automation scheduled(std::string name, std::optional<AutomationSchedule> schedule)
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = std::move(name);
    automation.icon = "bolt.fill";
    automation.promptTemplate = "Report on {{region}}";
    automation.inputs = {{.name = "region",
                          .label = "Region",
                          .placeholder = {},
                          .required = true,
                          .multiline = false,
                          .defaultValue = {}}};
    automation.schedule = schedule;
    automation.createdAt = at("2025-03-01T12:00:00Z");
    return automation;
}

// `now` is the clock of the whole fixture: store() passes it to the store and the pane reads it
// through a lambda. A test moves time by assigning to it.
class AutomationScheduleEditorTest : public test::AutomationsWindowTest
{
protected:
    // Returns what the store made of the automation, including the schedule anchor it set, so
    // tests should open the pane on this result and not on their own copy.
    Automation store(const Automation &automation)
    {
        return h.engine->automations()->upsert(automation, now);
    }

    std::unique_ptr<AutomationDetail> pane(const Automation &automation)
    {
        // The lambda captures the fixture and reads `now` at each call, so a pane already open
        // sees a later change of time. The pane must not outlive the fixture.
        auto detail =
            std::make_unique<AutomationDetail>(*h.model, automation, [this] { return now; });
        detail->resize(640, 900);
        detail->show();
        return detail;
    }

    // Picks entry `index` of `box` as the user would.
    static void choose(QComboBox *box, int index)
    {
        // setCurrentIndex() does not emit activated, the one signal the editor takes a choice
        // from, so it is emitted by hand as a real pick would.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    Date now = at("2025-03-05T07:00:00Z");
};

// Checks that stepping moves by five minutes, is clamped at both ends, and that the last number is
// what a save stores.
TEST_F(AutomationScheduleEditorTest, IntervalStepperStopsAtFiveMinutesAndAtAWeek)
{
    const auto detail = pane(store(scheduled("Interval", std::nullopt)));
    AutomationScheduleEditor &editor = *detail->scheduleEditor();
    click(editor.kindButton(ScheduleKind::interval));
    QSpinBox *stepper = editor.intervalBox();
    EXPECT_TRUE(stepper->isVisibleTo(detail.get()));
    // The automation has no schedule, so 60 is the editor's own proposal and not a stored number.
    EXPECT_EQ(stepper->text(), QStringLiteral("Every 60 minutes"));

    struct Step
    {
        int from;
        int steps;
        int64_t to;
    };
    // 60 − 5 gives 55, and three steps down from 5 would reach −10 but stay at 5. 10075 + 5 gives
    // 10080, which is 7 × 24 × 60, and two more steps change nothing.
    for (const Step &step : {Step{60, -1, 55}, Step{10, -1, 5}, Step{5, -3, 5},
                             Step{10075, 1, 10080}, Step{10080, 2, 10080}}) {
        stepper->setValue(step.from);
        stepper->stepBy(step.steps);
        // Reads the state and not the box, which proves that the change went through the
        // valueChanged handler.
        EXPECT_EQ(editor.state().intervalMinutes, step.to) << step.from << " " << step.steps;
    }
    // The last row left the stepper at 10080, so that is the interval expected in the store.
    click(editor.saveButton());
    EXPECT_EQ(stored(detail->automationID()).schedule, AutomationSchedule::interval(10080));
}

TEST_F(AutomationScheduleEditorTest, AStoredScheduleNoControlCanShowIsShownAsItIsAndSavedUntouched)
{
    // Schedules a file or the agent's tool can hold that no control can show: none may be
    // brought into a control's range, nor turn itself on by a save nobody asked for.
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    // Each row pairs a schedule with the first part of its label; the ending common to all is
    // added in the loop. The first five can never run. The last two are valid but outside the
    // stepper's 5 to 10080: 3 lies below it, and 20160 is 14 × 24 × 60.
    const struct
    {
        AutomationSchedule schedule;
        const char *text;
    } cases[] = {
        {AutomationSchedule::interval(0),
         "Never (not a valid schedule): stored as every 0 minutes."},
        {AutomationSchedule::interval(-5),
         "Never (not a valid schedule): stored as every -5 minutes."},
        {AutomationSchedule::interval(kMost),
         "Never (not a valid schedule): stored as every 9223372036854775807 minutes."},
        {AutomationSchedule::daily(25, 70),
         "Never (not a valid schedule): stored as daily at hour 25, minute 70."},
        {AutomationSchedule::weekly(9, 8, 0),
         "Never (not a valid schedule): stored as weekly on day 9 at hour 8, minute 0."},
        // Valid, but beyond what the stepper offers.
        {AutomationSchedule::interval(3), "Every 3 minutes: stored as every 3 minutes."},
        {AutomationSchedule::interval(20160), "Every 14 days: stored as every 20160 minutes."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Automation automation = store(scheduled("Odd", c.schedule));
        // Taken before the pane opens, so the text in the file can be compared with it after the
        // saves.
        const std::string before =
            toJSON(automation.schedule.value()).serialized({.pretty = false});
        const auto detail = pane(automation);
        AutomationScheduleEditor &editor = *detail->scheduleEditor();
        EXPECT_EQ(editor.keptScheduleLabel()->text(),
                  QString::fromUtf8(c.text) +
                      QStringLiteral(" Saving keeps it as it is until you choose a schedule "
                                     "above."));
        EXPECT_TRUE(editor.keptScheduleLabel()->isVisibleTo(detail.get()));
        // The kept schedule does have a kind, but no segment may be pressed, or it would look like
        // a choice the person had made.
        for (const ScheduleKind kind : {ScheduleKind::none, ScheduleKind::interval,
                                        ScheduleKind::daily, ScheduleKind::weekly})
            EXPECT_FALSE(editor.kindButton(kind)->isChecked());
        EXPECT_FALSE(editor.intervalBox()->isVisibleTo(detail.get()));
        EXPECT_FALSE(editor.hourBox()->isVisibleTo(detail.get()));
        // A schedule that can never run is still not switched off by being shown.
        EXPECT_TRUE(editor.enabledBox()->isChecked());

        // Edit and Done, as the person saves a name, and "Save schedule": the schedule stays
        // as it was stored, in the store and in the file.
        click(detail->editButton());
        // The same button opens and closes editing, so this second click is Done.
        click(detail->editButton());
        // Saves once more from the editor itself. None of these clicks touches a kind or a number,
        // so the kept schedule must come through them all.
        click(editor.saveButton());
        EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
        EXPECT_EQ(stored(automation.id).schedule, c.schedule);
        // Loads the file afresh with a store of its own, so the check covers what was written to
        // disk and not only what the engine holds in memory.
        const auto written = JSONFileStore<AutomationStore::File>(h.engine->paths().automations())
                                 .load()
                                 .value()
                                 .automations;
        // Each pass of the loop adds an automation to the same store, so the file also holds those
        // of earlier rows and the right one is found by its id.
        const auto found = std::find_if(written.begin(), written.end(),
                                        [&](const Automation &a) { return a.id == automation.id; });
        ASSERT_NE(found, written.end());
        ASSERT_TRUE(found->schedule);
        // Comparing the serialized text also catches a change of form that comparing two parsed
        // schedules could miss.
        EXPECT_EQ(toJSON(*found->schedule).serialized({.pretty = false}), before);
        EXPECT_TRUE(editor.keptScheduleLabel()->isVisibleTo(detail.get()));

        // Chosen by the person, a kind starts from the editor's own numbers, never the stored.
        click(editor.kindButton(ScheduleKind::interval));
        EXPECT_FALSE(editor.keptScheduleLabel()->isVisibleTo(detail.get()));
        // The proposal is 60 whatever was stored: neither −5 nor 3 may be carried over or clamped
        // into the box.
        EXPECT_EQ(editor.intervalBox()->value(), 60);
        click(editor.saveButton());
        EXPECT_EQ(stored(automation.id).schedule, AutomationSchedule::interval(60));
    }
}

// Walks through the kinds in one pane to show that they share one set of numbers, then saves each
// kind in turn.
TEST_F(AutomationScheduleEditorTest, KindsShareTheirNumbersAndOnlySavingTakesThem)
{
    const Automation automation = store(scheduled("Kinds", std::nullopt));
    const auto detail = pane(automation);
    AutomationScheduleEditor &editor = *detail->scheduleEditor();
    EXPECT_TRUE(editor.kindButton(ScheduleKind::none)->isChecked());
    // Without a schedule there is nothing to pause, so the switch is hidden with the rest of the
    // scheduled part.
    EXPECT_FALSE(editor.enabledBox()->isVisibleTo(detail.get()));

    // A fresh pane proposes 08:00 and Monday.
    click(editor.kindButton(ScheduleKind::daily));
    EXPECT_EQ(editor.hourBox()->currentText(), QStringLiteral("08"));
    EXPECT_EQ(editor.minuteBox()->currentText(), QStringLiteral("00"));
    EXPECT_FALSE(editor.dayBox()->isVisibleTo(detail.get()));
    EXPECT_TRUE(editor.enabledBox()->isVisibleTo(detail.get()));
    choose(editor.hourBox(), 9);
    // Entry 6 of the minute picker stands for 6 × 5, so the time is now 09:30.
    choose(editor.minuteBox(), 6);

    click(editor.kindButton(ScheduleKind::weekly));
    EXPECT_TRUE(editor.dayBox()->isVisibleTo(detail.get()));
    // Entry 1 is weekday 2, Monday. The hour and minute checked next were picked under Daily and
    // must have carried over.
    EXPECT_EQ(editor.dayBox()->currentIndex(), 1);
    EXPECT_EQ(editor.hourBox()->currentText(), QStringLiteral("09"));
    EXPECT_EQ(editor.minuteBox()->currentText(), QStringLiteral("30"));
    // Entry 4 is stored as weekday 5, which the weekly row below expects.
    choose(editor.dayBox(), 4);

    click(editor.kindButton(ScheduleKind::interval));
    EXPECT_FALSE(editor.hourBox()->isVisibleTo(detail.get()));
    click(editor.kindButton(ScheduleKind::daily));
    // Nothing reached the store yet.
    EXPECT_EQ(stored(automation.id).schedule, std::nullopt);

    // Each kind saves only the numbers it uses: daily leaves out the weekday, and the interval is
    // still the untouched 60. That weekday 5 and 09:30 come back after the daily save shows that
    // saving does not reset the editor's other numbers.
    const std::pair<ScheduleKind, std::optional<AutomationSchedule>> saves[] = {
        {ScheduleKind::daily, AutomationSchedule::daily(9, 30)},
        {ScheduleKind::weekly, AutomationSchedule::weekly(5, 9, 30)},
        {ScheduleKind::interval, AutomationSchedule::interval(60)},
        {ScheduleKind::none, std::nullopt},
    };
    for (const auto &[kind, schedule] : saves) {
        click(editor.kindButton(kind));
        click(editor.saveButton());
        // The kind is printed as a number on failure, to tell which row went wrong.
        EXPECT_EQ(stored(automation.id).schedule, schedule) << int(kind);
    }
}

// 7 is no multiple of 5, so the minute picker has no entry for it. The schedule itself is still
// one the controls can show, so Daily is pressed and the hour is selected as usual.
TEST_F(AutomationScheduleEditorTest, AStoredMinuteOffTheGridIsSavedUnchangedUntilPicked)
{
    const Automation automation = store(scheduled("Odd minute", AutomationSchedule::daily(6, 7)));
    const auto detail = pane(automation);
    AutomationScheduleEditor &editor = *detail->scheduleEditor();
    EXPECT_TRUE(editor.kindButton(ScheduleKind::daily)->isChecked());
    EXPECT_EQ(editor.hourBox()->currentText(), QStringLiteral("06"));
    EXPECT_EQ(editor.minuteBox()->currentIndex(), -1);

    // Saves with nothing selected in the minute picker: the 7 must come from the state and not
    // from index −1, which would give −5.
    click(editor.saveButton());
    EXPECT_EQ(stored(automation.id).schedule, AutomationSchedule::daily(6, 7));
    // Entry 2 stands for 10, and only this pick may replace the 7. The hour, which was not picked,
    // stays 6.
    choose(editor.minuteBox(), 2);
    click(editor.saveButton());
    EXPECT_EQ(stored(automation.id).schedule, AutomationSchedule::daily(6, 10));
}

TEST_F(AutomationScheduleEditorTest, DayPickerNamesTheDaysSundayFirst)
{
    // The expected names are English, so the locale is fixed before any pane is made and stays so
    // until the test ends.
    const test::ScopedEnv english("LC_ALL", "en_US.UTF-8");
    // The first, second and last day: a list starting on Monday, or an index off by one, would
    // fail at least one of them.
    const std::pair<int64_t, QString> cases[] = {
        {1, QStringLiteral("Sunday")},
        {2, QStringLiteral("Monday")},
        {7, QStringLiteral("Saturday")},
    };
    for (const auto &[weekday, name] : cases) {
        const auto detail =
            pane(store(scheduled("Weekly", AutomationSchedule::weekly(weekday, 17, 5))));
        QComboBox *day = detail->scheduleEditor()->dayBox();
        EXPECT_EQ(day->currentText(), name);
        EXPECT_EQ(day->count(), 7);
        // 17:05 is on the minute picker's grid.
        EXPECT_EQ(detail->scheduleEditor()->minuteBox()->currentText(), QStringLiteral("05"));
    }
}

TEST_F(AutomationScheduleEditorTest, ValuesForScheduledRunsFollowTheInputsAndAreSaved)
{
    Automation automation = scheduled("Values", AutomationSchedule::daily(8, 0));
    // "gone" names no input of the automation, so it gets no field. It is there to show that a
    // save keeps values the editor does not show.
    automation.scheduledValues = {{"region", "Berlin"}, {"gone", "kept"}};
    const auto detail = pane(store(automation));
    AutomationScheduleEditor &editor = *detail->scheduleEditor();

    QLineEdit *region = editor.valueField("region");
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->placeholderText(), QStringLiteral("Region for scheduled runs"));
    EXPECT_EQ(region->text(), QStringLiteral("Berlin"));
    // With everything selected, the first key replaces "Berlin". Real key events are needed,
    // because setText() does not emit the textEdited signal that stores the value.
    region->selectAll();
    QTest::keyClicks(region, "Paris");
    // Checked before any save: typed values go into the pane's working copy at once, unlike the
    // kind and its numbers.
    EXPECT_EQ(detail->automation().scheduledValues.at("region"), "Paris");

    QCoreApplication::processEvents(); // the layout, before the picture
    EXPECT_TRUE(
        detail->grab().save(qttest::outputPath(QStringLiteral("automation-detail-schedule.png"))));
    click(editor.saveButton());
    // The edited value and the one without a field have to arrive in the store together.
    const std::map<std::string, std::string> expected = {{"region", "Paris"}, {"gone", "kept"}};
    EXPECT_EQ(stored(automation.id).scheduledValues, expected);

    // Without inputs, only the note and the switch stand under the schedule.
    click(detail->editButton());
    // The new template has no placeholder, so after Done the automation has no inputs left.
    detail->templateEditor()->setPlainText(QStringLiteral("No inputs"));
    click(detail->editButton());
    // The old field has been deleted by now, so `region` dangles and must not be used from here
    // on.
    EXPECT_EQ(editor.valueField("region"), nullptr);
    EXPECT_TRUE(editor.enabledBox()->isVisibleTo(detail.get()));
}

// The anchor is the time the schedule counts from. Switching back on must move it to the moment of
// saving, while pausing or saving without a change must not.
TEST_F(AutomationScheduleEditorTest, ReEnablingRestartsTheCountAndAnUnchangedSaveKeepsIt)
{
    const Automation automation = store(scheduled("Paused", AutomationSchedule::daily(8, 0)));
    // The first save sets the anchor to the fixture's 07:00. The steps below build on that, so the
    // test stops here if it does not hold.
    ASSERT_EQ(automation.scheduleAnchor, now);
    const auto detail = pane(automation);
    // The switch and the button are made once in the editor's constructor, so these pointers stay
    // valid across the saves.
    QCheckBox *enabled = detail->scheduleEditor()->enabledBox();
    QPushButton *save = detail->scheduleEditor()->saveButton();

    struct Step
    {
        const char *what;
        const char *time;
        std::function<void()> act;
        bool enabled;
        const char *anchor;
    };
    // The order matters, since every row starts from the result of the one before. Paused at
    // 08:30, the anchor is still 07:00; switched on the next day at 10:00, it becomes 10:00; an
    // hour later a plain save leaves it at 10:00.
    const Step steps[] = {
        {"pausing keeps the anchor", "2025-03-05T08:30:00Z", [&] { click(enabled); }, false,
         "2025-03-05T07:00:00Z"},
        {"re-enabling moves it", "2025-03-06T10:00:00Z", [&] { click(enabled); }, true,
         "2025-03-06T10:00:00Z"},
        {"an unchanged save keeps it", "2025-03-06T11:00:00Z", [] {}, true, "2025-03-06T10:00:00Z"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The clock is moved before the action and the save, because the pane asks for the time
        // when it needs it.
        now = at(step.time);
        step.act();
        click(save);
        EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
        const Automation saved = stored(automation.id);
        EXPECT_EQ(saved.isEnabled, step.enabled);
        EXPECT_EQ(saved.schedule, AutomationSchedule::daily(8, 0));
        EXPECT_EQ(saved.scheduleAnchor, at(step.anchor));
        // The pane's working copy has to hold the same anchor as the store after each save, since
        // the next step saves from that same pane.
        EXPECT_EQ(detail->automation().scheduleAnchor, at(step.anchor));
    }
}

} // namespace
