// The run form of the automation detail pane, running through the real engine: what a run is
// given when entries are blank, refusals for missing inputs, the tasks window on success, "Run
// now" following the stored Anthropic key, and stored inputs of megabytes (defaults,
// placeholders, labels, values of scheduled runs) of which only the beginning reaches a widget.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/AppWindows.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationRunForm.h"
#include "OndrixApp/Windows/Automations/AutomationScheduleEditor.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/QtTestEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace ondrix;
using test::AppModelHarness;

namespace {

AutomationInput input(std::string name, std::string label, bool required, bool multiline,
                      std::string defaultValue)
{
    return AutomationInput{.name = std::move(name),
                           .label = std::move(label),
                           .placeholder = {},
                           .required = required,
                           .multiline = multiline,
                           .defaultValue = std::move(defaultValue)};
}

Automation pitch()
{
    Automation automation;
    automation.id = UUID::random();
    automation.name = "Pitch";
    automation.icon = "envelope.badge.fill";
    automation.promptTemplate = "Tone: {{tone}}. CTA: {{cta}}. Note: {{note}}. Topic: {{topic}}.";
    automation.inputs = {
        input("tone", "Tone", false, false, "friendly"),
        input("cta", "Call to action", false, true, "a call"),
        input("note", "Note", false, false, ""),
        input("topic", "Topic", true, false, ""),
    };
    automation.scheduledValues = {{"tone", "formal"}};
    automation.createdAt = Date::now();
    return automation;
}

class AutomationRunFormTest : public test::AutomationsWindowTest
{
protected:
    explicit AutomationRunFormTest(AppModelHarness::Options options = {})
        : AutomationsWindowTest(std::move(options))
    {}

    std::unique_ptr<AutomationDetail> pane(const Automation &automation)
    {
        const Automation stored = h.engine->automations()->upsert(automation, Date::now());
        auto detail = std::make_unique<AutomationDetail>(*h.model, stored);
        detail->resize(640, 900);
        detail->show();
        return detail;
    }

    // Replaces the text of an entry field as the user would: select all, then type.
    static void typeInto(QWidget *field, const QString &text)
    {
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
    }
};

TEST_F(AutomationRunFormTest, AMissingRequiredInputRefusesTheRunAndQueuesNothing)
{
    const auto detail = pane(pitch());
    // Only the non-empty defaults were entered for the user.
    const std::map<std::string, std::string> entered = {{"tone", "friendly"}, {"cta", "a call"}};
    EXPECT_EQ(detail->values(), entered);
    typeInto(detail->runForm()->field("topic"), QStringLiteral("   "));

    // At the window's usual height, where the status line under the schedule is out of sight.
    detail->resize(640, 560);
    QTest::mouseClick(detail->runForm()->runButton(), Qt::LeftButton);
    h.settleSettings();
    EXPECT_EQ(detail->message(), QStringLiteral("Missing required input: Topic"));
    // It is said beside the button that was pressed, in sight.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QLabel *said = detail->runForm()->messageLabel();
    ASSERT_TRUE(said->isVisible());
    EXPECT_EQ(said->text(), QStringLiteral("Missing required input: Topic"));
    const QRect saidArea(said->mapTo(detail.get(), QPoint()), said->size());
    const QPushButton *button = detail->runForm()->runButton();
    const QRect buttonArea(button->mapTo(detail.get(), QPoint()), button->size());
    EXPECT_TRUE(detail->rect().contains(saidArea)) << saidArea.y() << " " << saidArea.height();
    EXPECT_LT(std::abs(saidArea.center().y() - buttonArea.center().y()), buttonArea.height());
    EXPECT_FALSE(detail->messageLabel()->isVisible());
    detail->grab().save(qttest::outputPath(QStringLiteral("automation-run-missing-input.png")));
    EXPECT_TRUE(h.engine->tasks()->all().empty());
    EXPECT_EQ(h.views->windows().window("tasks"), nullptr);
    EXPECT_TRUE(detail->runForm()->runButton()->isEnabled());
}

TEST_F(AutomationRunFormTest, BlankEntriesGiveWayToScheduledValuesThenDefaults)
{
    const auto detail = pane(pitch());
    auto *cta = qobject_cast<QPlainTextEdit *>(detail->runForm()->field("cta"));
    ASSERT_NE(cta, nullptr);
    EXPECT_EQ(cta->toPlainText(), QStringLiteral("a call"));

    typeInto(detail->runForm()->field("tone"), QStringLiteral("   "));
    typeInto(cta, QString());
    typeInto(detail->runForm()->field("note"), QStringLiteral("keep it short"));
    typeInto(detail->runForm()->field("topic"), QStringLiteral("tides"));
    EXPECT_EQ(detail->values().at("cta"), "");

    QTest::mouseClick(detail->runForm()->runButton(), Qt::LeftButton);
    h.settleSettings();
    EXPECT_EQ(detail->message(), QStringLiteral("Started \u2014 follow it in Background Tasks."));
    const std::vector<TaskSnapshot> tasks = h.engine->tasks()->all();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->title, "Pitch");
    // Spaces are no value: the scheduled value wins over the default, the default over nothing.
    EXPECT_EQ(tasks[0]->prompt, "Tone: formal. CTA: a call. Note: keep it short. Topic: tides.");
    // The task opens in the tasks window.
    EXPECT_EQ(h.model->selectedTaskID(), tasks[0]->id);
    QWidget *window = h.views->windows().window("tasks");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The entries stay for the next run.
    EXPECT_EQ(detail->values().at("topic"), "tides");
}

class AutomationRunFormKeyTest : public AutomationRunFormTest
{
protected:
    AutomationRunFormKeyTest() : AutomationRunFormTest(withoutKeys()) {}

    static AppModelHarness::Options withoutKeys()
    {
        AppModelHarness::Options options;
        options.keys.clear();
        return options;
    }
};

TEST_F(AutomationRunFormKeyTest, RunNowIsEnabledOnlyWithAnAnthropicKey)
{
    Automation automation = pitch();
    automation.inputs.clear();
    const auto detail = pane(automation);
    QPushButton *run = detail->runForm()->runButton();
    EXPECT_FALSE(run->isEnabled());

    struct Step
    {
        const char *what;
        SecretKey slot;
        std::string key;
        bool enabled;
    };
    const Step steps[] = {
        {"another provider's key", SecretKey::openAIAPIKey, "sk-proj-abcdefghijklmnop0123456789",
         false},
        {"the Anthropic key", SecretKey::anthropicAPIKey,
         "sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789", true},
        {"the Anthropic key removed", SecretKey::anthropicAPIKey, "", false},
    };
    for (const Step &step : steps) {
        ASSERT_EQ(qttest::awaitTask(h.model->saveKey(step.key, step.slot)), std::nullopt)
            << step.what;
        EXPECT_EQ(run->isEnabled(), step.enabled) << step.what;
    }
}

} // namespace

TEST_F(AutomationRunFormTest, InputsOfMegabytesShowTheirBeginningCopyWholeAndStayAsStored)
{
    // Ten megabytes on one line: what the agent's tool may store as a default, a placeholder, a
    // label or a value of scheduled runs. Laid out whole, any of them kept the window from
    // answering for seconds to minutes.
    std::string huge;
    while (huge.size() < 10 * 1000 * 1000)
        huge += "lorem ipsum dolor sit amet ";
    const qsizetype mostLine = windowtext::kMostLineCharacters + 1;
    const struct
    {
        const char *name;
        AutomationInput input;
        std::optional<std::string> scheduledValue;
        // The field, read-only, shows the beginning of the run's value, copied whole by the
        // button beside it; else it is an ordinary field.
        bool readOnly;
        qsizetype mostShown;
    } cases[] = {
        {"a multi-line default",
         {.name = "notes",
          .label = "Notes",
          .placeholder = {},
          .required = false,
          .multiline = true,
          .defaultValue = huge},
         std::nullopt,
         true,
         qsizetype(largetext::kMostShownBytes) + 1},
        {"a single-line default, placeholder and label",
         {.name = "topic",
          .label = huge,
          .placeholder = huge,
          .required = false,
          .multiline = false,
          .defaultValue = huge},
         std::nullopt,
         true,
         mostLine},
        {"a multi-line placeholder and a label, no default",
         {.name = "brief",
          .label = huge,
          .placeholder = huge,
          .required = true,
          .multiline = true,
          .defaultValue = {}},
         std::nullopt,
         false,
         0},
        {"a value of scheduled runs",
         {.name = "region",
          .label = huge,
          .placeholder = {},
          .required = false,
          .multiline = false,
          .defaultValue = {}},
         huge,
         false,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Automation automation = pitch();
        automation.promptTemplate = "Write {{" + c.input.name + "}}";
        automation.inputs = {c.input};
        if (c.scheduledValue) {
            automation.schedule = AutomationSchedule::daily(8, 0);
            automation.scheduledValues = {{c.input.name, *c.scheduledValue}};
        }
        const auto detail = pane(automation);
        EXPECT_TRUE(qttest::answersNextEvent(*detail));
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();

        // The label and every text of the field hold no more than their beginning.
        const auto *label = detail->runForm()->findChild<QLabel *>(QStringLiteral("inputLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_LE(label->text().size(), mostLine + qsizetype(sizeof(" (optional)")));
        QWidget *field = detail->runForm()->field(c.input.name);
        ASSERT_NE(field, nullptr);
        EXPECT_LE(field->accessibleName().size(), mostLine);
        if (auto *editor = qobject_cast<QPlainTextEdit *>(field)) {
            EXPECT_EQ(editor->isReadOnly(), c.readOnly);
            EXPECT_LE(editor->placeholderText().size(), mostLine);
            if (c.readOnly) {
                const QString shown = editor->toPlainText();
                EXPECT_LE(shown.size(), c.mostShown);
                EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
                EXPECT_TRUE(huge.starts_with(shown.chopped(1).toStdString()));
            }
        } else {
            auto *line = qobject_cast<QLineEdit *>(field);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->isReadOnly(), c.readOnly);
            EXPECT_LE(line->placeholderText().size(), mostLine);
            EXPECT_LE(line->text().size(), c.readOnly ? c.mostShown : 0);
        }
        auto *copyEntry = detail->runForm()->findChild<QPushButton *>(
            QStringLiteral("copyRunInput:") + QString::fromStdString(c.input.name));
        EXPECT_EQ(copyEntry != nullptr, c.readOnly);
        if (copyEntry) {
            click(copyEntry);
            EXPECT_EQ(clipboard->text().size(), qsizetype(huge.size()));
        }

        // The schedule's value field too: a label as its prompt, a value read-only.
        QLineEdit *scheduled = detail->scheduleEditor()->valueField(c.input.name);
        ASSERT_NE(scheduled, nullptr);
        EXPECT_LE(scheduled->placeholderText().size(), mostLine + 20);
        EXPECT_EQ(scheduled->isReadOnly(), c.scheduledValue.has_value());
        EXPECT_LE(scheduled->text().size(), mostLine);
        if (c.scheduledValue) {
            clipboard->clear();
            click(detail->scheduleEditor()->findChild<QPushButton *>(
                QStringLiteral("copyScheduledValue:") + QString::fromStdString(c.input.name)));
            EXPECT_EQ(clipboard->text().size(), qsizetype(huge.size()));
        }

        // A run is given the whole, and a save keeps the record as stored.
        if (!c.input.defaultValue.empty()) {
            EXPECT_EQ(detail->values().at(c.input.name).size(), huge.size());
        }
        click(detail->editButton());
        click(detail->editButton());
        EXPECT_EQ(detail->message(), QStringLiteral("Saved."));
        const Automation saved = stored(automation.id);
        ASSERT_EQ(saved.inputs.size(), 1u);
        EXPECT_EQ(saved.inputs.front() == c.input, true);
        EXPECT_EQ(saved.scheduledValues == automation.scheduledValues, true);
        EXPECT_TRUE(qttest::answersNextEvent(*detail));
        detail->grab().save(qttest::outputPath(
            QStringLiteral("automation-long-input-%1.png").arg(QLatin1String(c.name))));
    }
}
