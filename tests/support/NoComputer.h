#pragma once
// A computer that cannot be controlled, for tests whose rows or tools must not touch the screen:
// every call throws, so a row that reaches for it fails. Stateless; thread-safe.

#include "OndrixCore/Foundation/Error.h"
#include "OndrixSystem/Computer/ComputerControlling.h"

namespace ondrix::test {

class NoComputer final : public ComputerControlling
{
public:
    bool canControl() override { return false; }
    ToolResultContent screenshot() override { fail(); }
    ToolResultContent zoom(const std::vector<double> &) override { fail(); }
    std::optional<Point> point(const JSONValue &, const std::string &) override { fail(); }
    void move(Point) override { fail(); }
    void click(const JSONValue &, MouseButton, int, std::stop_token) override { fail(); }
    void drag(const JSONValue &, std::stop_token) override { fail(); }
    void mouseButton(bool) override { fail(); }
    void scroll(const JSONValue &) override { fail(); }
    void key(const std::string &, int, std::stop_token) override { fail(); }
    void holdKey(const std::string &, double, std::stop_token) override { fail(); }
    void type(const std::string &, std::stop_token) override { fail(); }
    std::string cursorPosition() override { fail(); }

private:
    [[noreturn]] static void fail() { throw Error("no computer in this test"); }
};

} // namespace ondrix::test
