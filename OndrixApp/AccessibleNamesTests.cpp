// The program's windows as assistive tools read them (a screen reader, or an automation tool over
// AT-SPI, which reads Qt's accessible interfaces): every control a person presses, checks, chooses
// or types into has a name, so that one who cannot see its icon can tell it apart and a tool can
// press it by name. Offscreen, on the real road: the ask panel with every kind of row, a fix-it and
// a waiting approval; the background approvals window; an approval card alone; the companion.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixApp/Views/Companion/CompanionView.h"
#include "OndrixApp/Windows/BackgroundApprovalsWindow.h"
#include "tests/support/AskPanelHarness.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/VirtualGuiTime.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace ondrix;

namespace {

// The roles of what a person operates; text fields count unless they are read-only.
bool isControl(const QAccessibleInterface &element)
{
    switch (element.role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::PageTab:
        return true;
    case QAccessible::EditableText:
        return !element.state().readOnly;
    default:
        return false;
    }
}

// Where `object` sits below `root`: the object name, else the class, of each level.
std::string pathOf(const QObject *object, const QObject *root)
{
    QStringList levels;
    for (; object; object = object->parent()) {
        levels.prepend(object->objectName().isEmpty()
                           ? QString::fromLatin1(object->metaObject()->className())
                           : object->objectName());
        if (object == root)
            break;
    }
    return levels.join(QLatin1Char('/')).toStdString();
}

// The controls in `window`'s accessible tree, shown or not: how many there are (a walk that found
// none would prove nothing), and the paths of those without a name.
struct Controls
{
    int count = 0;
    std::vector<std::string> nameless;
};

Controls controlsOf(QWidget &window)
{
    Controls controls;
    std::vector<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(&window)};
    while (!pending.empty()) {
        QAccessibleInterface *element = pending.back();
        pending.pop_back();
        if (!element || !element->isValid())
            continue;
        if (isControl(*element)) {
            ++controls.count;
            if (element->text(QAccessible::Name).trimmed().isEmpty())
                controls.nameless.push_back(pathOf(element->object(), &window));
        }
        for (int i = 0; i < element->childCount(); ++i)
            pending.push_back(element->child(i));
    }
    return controls;
}

// A tool call of `taskID`'s conversation (none: the companion's) that waits for approval until
// the centre goes.
QCoro::Task<> waitForApproval(ApprovalCenter &center, std::optional<UUID> taskID)
{
    std::string tool = "bash";
    JSONValue input = JSONValue::object({{"command", "ls -la ~/Projects"}});
    co_await center.request(
        std::move(tool), std::move(input), ToolRisk::sideEffect,
        ToolContext{.taskID = taskID, .isBackground = taskID.has_value(), .stop = {}});
}

ApprovalRequest cardRequest()
{
    ApprovalRequest request;
    request.id = UUID::random();
    request.toolName = "bash";
    request.input = JSONValue::object({{"command", "rm -rf build"}});
    request.risk = ToolRisk::sideEffect;
    return request;
}

} // namespace

TEST(AccessibleNames, EveryControlOfEveryWindowHasAName)
{
    // The ask panel with a conversation holding every kind of row: thinking, text, a tool that
    // failed, a memory, an error with its fix-it, a background notice; and a waiting approval.
    test::AskPanelHarness h;
    h.show(760);
    ASSERT_TRUE(h.holdConversationWithEveryKindOfRow());
    waitForApproval(h.approvals, std::nullopt);
    ASSERT_EQ(h.view->approvalCards().size(), 1u);

    // The background approvals window with a task's request.
    ApprovalCenter center;
    BackgroundApprovalsWindow approvals(center);
    waitForApproval(center, UUID::random());
    approvals.present(false);

    // A card alone, with every button it can have.
    ApprovalCard card(
        cardRequest(), [](bool) {}, [] {});

    // The companion: its bubble's Cancel button is there, hidden, until a dictation can be
    // discarded (the walk reads hidden controls too).
    test::VirtualGuiTime time;
    CompanionState companion(time);
    CompanionView companionView(companion, time);

    struct Window
    {
        const char *name;
        QWidget *widget;
    };
    const Window windows[] = {
        {"ask panel", &h.views->askPanel()},
        {"background approvals", &approvals},
        {"approval card", &card},
        {"companion", &companionView},
    };
    for (const Window &window : windows) {
        SCOPED_TRACE(window.name);
        const Controls controls = controlsOf(*window.widget);
        EXPECT_GT(controls.count, 0);
        EXPECT_EQ(controls.nameless, std::vector<std::string>{});
    }
}
