#pragma once
// What the command risk classifier's table tests share: the risks' short names, a row of a table,
// the data folder of a user whose home is /home/tester, and a check of a table against it.
// Test-only.

#include "OndrixSystem/Shell/BashSafety.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>

namespace ondrix {

// gtest prints a risk by its name in failure messages.
inline void PrintTo(ToolRisk risk, std::ostream *out)
{
    *out << toString(risk);
}

namespace test::risk {

constexpr auto R = ToolRisk::readOnly;
constexpr auto S = ToolRisk::sideEffect;
constexpr auto I = ToolRisk::irreversible;

// One row: a command and the risk it must have.
struct Case
{
    const char *command;
    ToolRisk risk;
};

// The data folder where it lies by default, for a user whose home is /home/tester.
inline const BashSafety::DataFolder kDataFolder{"/home/tester/.local/share/Ondrix", "/home/tester",
                                                "/home/tester/.local/share"};

// Checks every row against the classifier for a command that starts in the working project.
inline void expectRisks(std::initializer_list<Case> cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(toString(BashSafety::classify(c.command, kDataFolder)), toString(c.risk))
            << "command: " << c.command;
}

// Checks every row against the classifier for a command that starts in `start`, with `folder`
// the data folder.
inline void expectRisks(std::initializer_list<Case> cases, const BashSafety::DataFolder &folder,
                        const std::filesystem::path &start)
{
    for (const auto &c : cases)
        EXPECT_EQ(toString(BashSafety::classify(c.command, folder, start)), toString(c.risk))
            << "command: " << c.command;
}

} // namespace test::risk
} // namespace ondrix
