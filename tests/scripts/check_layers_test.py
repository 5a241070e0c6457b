#!/usr/bin/env python3
"""The layer check on small trees of its own: what it lets through and what it names."""

import unittest

from check_tree import run_check


def check(files):
    """Runs the check over a git tree holding `files` (path -> text); (exit code, stderr)."""
    return run_check("check-layers", files)


def including(source, target):
    return {source: f'#include "{target}"\n', target: "#pragma once\n"}


class CheckLayersTest(unittest.TestCase):
    def test_application_layers(self):
        cases = [
            # (source, included, passes)
            ("OndrixApp/Models/Chat/ChatModel.cpp", "OndrixApp/Views/Chat/AskView.h", False),
            ("OndrixApp/Models/AppModel.cpp", "OndrixApp/Windows/AppWindows.h", False),
            ("OndrixApp/Services/Notifier.cpp", "OndrixApp/Models/AppModel.h", False),
            ("OndrixApp/Views/Chat/AskView.cpp", "OndrixApp/AppDelegate.h", False),
            ("OndrixApp/Windows/Settings/SettingsView.cpp", "OndrixApp/AppDelegate.h", False),
            ("OndrixApp/Views/Chat/AskView.cpp", "OndrixApp/Models/AppModel.h", True),
            ("OndrixApp/Windows/Tasks/TasksView.cpp", "OndrixApp/Views/Symbol.h", True),
            ("OndrixApp/AppDelegate.cpp", "OndrixApp/Windows/AppWindows.h", True),
            ("OndrixApp/Models/AppModel.cpp", "OndrixApp/Services/Notifier.h", True),
            ("bench/AppCostBench.cpp", "OndrixApp/Views/Chat/AskPanel.h", True),
            # A test may reach anything of its own library.
            ("OndrixApp/Services/NotifierTests.cpp", "OndrixApp/Views/Chat/AskPanel.h", True),
        ]
        for source, target, passes in cases:
            with self.subTest(source=source, target=target):
                code, errors = check(including(source, target))
                self.assertEqual(code == 0, passes, errors)
                if not passes:
                    self.assertIn(f"{source}:1: #include \"{target}\"", errors)
                    self.assertIn("a layer above it", errors)

    def test_only_tests_and_benchmarks_include_the_test_support(self):
        cases = [
            # (source, passes)
            ("OndrixApp/Services/NotifierTests.cpp", True),
            ("bench/LargeTextBench.cpp", True),
            ("OndrixApp/Services/Notifier.cpp", False),
            ("tools/ondrix-open/main.cpp", False),
        ]
        for source, passes in cases:
            with self.subTest(source=source):
                code, errors = check(including(source, "tests/support/AppModelHarness.h"))
                self.assertEqual(code == 0, passes, errors)
                if not passes:
                    self.assertIn("only tests and benchmarks include the test support", errors)

    def test_a_model_including_a_view_is_named(self):
        code, errors = check(including("OndrixApp/Models/AppModel.cpp",
                                       "OndrixApp/Views/Chat/AskPanel.h"))
        self.assertEqual(code, 1)
        self.assertIn("app models includes app views", errors)


if __name__ == "__main__":
    unittest.main()
