#pragma once
// Test-only, for desktop tests: the program's frontmost-application tracker, started on first
// use. Its desktop monitor may start only once per process, so every desktop test that needs the
// tracker takes it from here. Header only; GUI thread (the test's) only.

#include "OndrixApp/Services/FrontmostTracker.h"

#include <gtest/gtest.h>

namespace ondrix::test {

inline FrontmostTracker &startedFrontmostTracker()
{
    static const bool started = FrontmostTracker::shared()->start();
    EXPECT_TRUE(started);
    return *FrontmostTracker::shared();
}

} // namespace ondrix::test
