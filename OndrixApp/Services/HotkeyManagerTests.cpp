// The shortcut registry over a grabber that answers as told; presses come from another thread,
// as the desktop's do.

#include "OndrixApp/Services/HotkeyManager.h"
#include "tests/support/QtTestEnvironment.h"

#include <QThread>
#include <deque>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace ondrix;

namespace {

// Grants or refuses each grab as scripted (grants when the script is empty) and presses keys
// from a thread of its own.
class FakeGrabber final : public HotkeyGrabber
{
public:
    struct State
    {
        std::deque<bool> answers;
        std::vector<uint32_t> grabbed;
        std::vector<uint32_t> ungrabbed;
        PressHandler handler;
    };

    explicit FakeGrabber(State &state) : m_state(state) {}

    void setPressHandler(PressHandler handler) override { m_state.handler = std::move(handler); }

    bool grab(uint32_t id, const HotkeySpec &) override
    {
        bool granted = true;
        if (!m_state.answers.empty()) {
            granted = m_state.answers.front();
            m_state.answers.pop_front();
        }
        if (granted)
            m_state.grabbed.push_back(id);
        return granted;
    }

    void ungrab(uint32_t id) override { m_state.ungrabbed.push_back(id); }

private:
    State &m_state;
};

void pressFromAnotherThread(const FakeGrabber::State &state, uint32_t id)
{
    std::thread([&state, id] { state.handler(id); }).join();
}

const HotkeySpec kAsk = HotkeySpec::ask;
const HotkeySpec kDictate = HotkeySpec::dictate;
const HotkeySpec kLook = HotkeySpec::lookAtScreen;

class HotkeyManagerTest : public ::testing::Test
{
protected:
    // Which closures ran, by name, in order; the last is also a latch for what came before.
    std::vector<std::string> ran;

    HotkeyManager::Handler record(std::string name)
    {
        return [this, name] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ran.push_back(name);
        };
    }

    // Presses `id`, then `latch`, and runs the GUI thread until the latch's closure has run.
    void press(uint32_t id, uint32_t latch, const std::string &latchName)
    {
        const size_t before = ran.size();
        pressFromAnotherThread(state, id);
        pressFromAnotherThread(state, latch);
        EXPECT_TRUE(qttest::processEventsUntil(
            [&] { return ran.size() > before && ran.back() == latchName; }));
    }

    FakeGrabber::State state;
    HotkeyManager manager{std::make_unique<FakeGrabber>(state)};
};

} // namespace

TEST_F(HotkeyManagerTest, ARefusedRegistrationUsesUpItsID)
{
    state.answers = {true, false, true};
    EXPECT_EQ(manager.registerHotkey(kAsk, record("ask")), std::optional<uint32_t>(1));
    EXPECT_EQ(manager.registerHotkey(kDictate, record("dictate")), std::nullopt);
    EXPECT_EQ(manager.registerHotkey(kLook, record("look")), std::optional<uint32_t>(3));

    press(2, 3, "look");
    press(1, 3, "look");
    EXPECT_EQ(ran, (std::vector<std::string>{"look", "ask", "look"}));
}

TEST_F(HotkeyManagerTest, OldIDsAreDeadAfterUnregisteringAll)
{
    ASSERT_EQ(manager.registerHotkey(kAsk, record("old ask")), std::optional<uint32_t>(1));
    // A press already on its way to the GUI thread when the registrations are replaced.
    pressFromAnotherThread(state, 1);
    manager.unregisterAll();
    EXPECT_EQ(state.ungrabbed, std::vector<uint32_t>{1});
    ASSERT_EQ(manager.registerHotkey(kAsk, record("new ask")), std::optional<uint32_t>(2));

    press(1, 2, "new ask");
    EXPECT_EQ(ran, std::vector<std::string>{"new ask"});
}

TEST_F(HotkeyManagerTest, RefusesACombinationItAlreadyHolds)
{
    ASSERT_EQ(manager.registerHotkey(kAsk, record("first")), std::optional<uint32_t>(1));
    EXPECT_EQ(manager.registerHotkey(kAsk, record("second")), std::nullopt);
    EXPECT_EQ(state.grabbed, std::vector<uint32_t>{1});
    // Equal only when both the key and the modifiers are.
    EXPECT_EQ(manager.registerHotkey(kDictate, record("dictate")), std::optional<uint32_t>(3));

    press(1, 1, "first");
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first"}));

    manager.unregisterAll();
    EXPECT_EQ(manager.registerHotkey(kAsk, record("again")), std::optional<uint32_t>(4));
}

TEST_F(HotkeyManagerTest, AClosureMayReplaceTheRegistrationsWhileItRuns)
{
    ASSERT_EQ(manager.registerHotkey(kAsk,
                                     [this] {
                                         manager.unregisterAll();
                                         manager.registerHotkey(kLook, record("look"));
                                         ran.push_back("ask");
                                     }),
              std::optional<uint32_t>(1));
    pressFromAnotherThread(state, 1);
    EXPECT_TRUE(qttest::processEventsUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"ask"});
    press(2, 2, "look");
}

TEST(HotkeyManager, CarbonModifiersOfQtModifiers)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        uint32_t mask;
    };
    const Case cases[] = {
        {Qt::MetaModifier | Qt::ShiftModifier, 0x300},
        {Qt::AltModifier | Qt::ControlModifier, 0x1800},
        {Qt::KeypadModifier, 0},
        {Qt::GroupSwitchModifier | Qt::AltModifier, 0x800},
        {Qt::NoModifier, 0},
        {Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, 0x1B00},
    };
    for (const Case &testCase : cases)
        EXPECT_EQ(HotkeyManager::carbonModifiers(testCase.modifiers), testCase.mask)
            << testCase.modifiers.toInt();
}
