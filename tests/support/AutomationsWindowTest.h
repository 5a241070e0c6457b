#pragma once
// Test-only: what the automations window's tests share: a started application model whose
// scheduler is stopped (what is due is decided by each test, on its own clock) once its
// automations are published, the stored copy of one, a click where every button takes it (which
// waits for the store writes it asked for), and an automations file that cannot be written.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "tests/support/AppModelHarness.h"

#include <QAbstractButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <utility>

namespace ondrix::test {

class AutomationsWindowTest : public ::testing::Test
{
protected:
    explicit AutomationsWindowTest(AppModelHarness::Options options = {}) : h(std::move(options)) {}

    void SetUp() override
    {
        h.model->start();
        h.engine->scheduler()->stop();
        ASSERT_TRUE(h.waitFor([this] { return !h.model->automations().empty(); }));
    }

    Automation stored(const UUID &id) const { return h.engine->automations()->get(id).value(); }

    // Clicks near the leading edge, where every button takes clicks (a check box only on its
    // box and its text), and waits until what the click asked of the store is done and shown.
    void click(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {},
                          QPoint(std::min(10, button->width() / 2), button->height() / 2));
        h.settleSettings();
    }

    // A folder where the automations file should be: every write of the store fails.
    void blockStoreWrites() const
    {
        const std::filesystem::path file = h.engine->paths().automations();
        std::filesystem::remove(file);
        std::filesystem::create_directories(file / "in-the-way");
    }
    void unblockStoreWrites() const
    {
        std::filesystem::remove_all(h.engine->paths().automations());
    }

    AppModelHarness h;
};

} // namespace ondrix::test
