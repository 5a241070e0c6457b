#!/usr/bin/env python3
"""The thread check on small trees of its own: what it lets through and what it names."""

import unittest

from check_tree import run_check

QUEUED_INVOKE = """void Model::changed()
{
    QMetaObject::invokeMethod(
        this, [this] { emit done(); },
        Qt::QueuedConnection);
}
"""
THROUGH_THE_HOP = """void Model::changed()
{
    postToGuiThread(this, [this] { emit done(); });
}
"""


def check(files):
    """Runs the check over a git tree holding `files` (path -> text); (exit code, stderr)."""
    return run_check("check-threads", files)


class CheckThreadsTest(unittest.TestCase):
    def test_hand_offs_outside_the_hop(self):
        cases = [
            # (path, text, passes)
            ("OndrixApp/Models/Model.cpp", QUEUED_INVOKE, False),
            ("OndrixApp/Models/Model.cpp", THROUGH_THE_HOP, True),
            ("OndrixApp/Services/Tracker.cpp",
             "void f() { QMetaObject::invokeMethod(o, &O::g, Qt::BlockingQueuedConnection); }\n",
             False),
            # A direct call on the caller's own thread hands nothing over.
            ("OndrixApp/Services/Tracker.cpp",
             "void f() { QMetaObject::invokeMethod(o, &O::g); }\nauto c = Qt::QueuedConnection;\n",
             True),
            ("OndrixApp/AppDelegate.cpp", "void f() { (void)QtConcurrent::run(&work); }\n", False),
            ("OndrixApp/AppDelegate.cpp", "void f() { onWorkerThread(this, &work); }\n", True),
            ("OndrixApp/Models/Chat/ChatModel.cpp",
             "void f() { QThreadPool::globalInstance()->start(work); }\n", False),
            ("OndrixApp/Views/Orb.cpp", "std::jthread m_ticker;\n", False),
            ("OndrixApp/Windows/Pane.cpp", "void f() { std::thread(work).detach(); }\n", False),
            ("OndrixApp/Windows/Pane.cpp", "auto done = std::async(std::launch::async, work);\n",
             False),
            ("OndrixApp/Services/Tracker.cpp", "QThread *t = QThread::create(work);\n", False),
            ("OndrixApp/Services/Tracker.cpp", "void f() { m_reader->moveToThread(t); }\n", False),
            # Words in comments and texts are no hand-offs.
            ("OndrixApp/Models/Model.cpp",
             '// once ran on QtConcurrent::run and std::thread\nconst char *k = "QThreadPool";\n',
             True),
            # The hop itself, the tests, and what lies outside the application.
            ("OndrixApp/Services/WorkerHop.h", QUEUED_INVOKE, True),
            ("OndrixApp/Models/ModelTests.cpp", "std::thread worker(work);\n", True),
            ("Platform/X11/X11Grabber.cpp", "std::jthread m_thread;\n", True),
        ]
        for path, text, passes in cases:
            with self.subTest(path=path, text=text):
                code, errors = check({path: text})
                self.assertEqual(code == 0, passes, errors)
                if not passes:
                    self.assertIn(f"{path}:", errors)
                    self.assertIn("WorkerHop.h", errors)

    def test_names_the_line_and_the_primitive(self):
        code, errors = check({"OndrixApp/Models/Model.cpp": QUEUED_INVOKE})
        self.assertEqual(code, 1)
        self.assertIn("OndrixApp/Models/Model.cpp:3: invokeMethod with a queued connection",
                      errors)

    def test_exceptions_are_named_with_their_reason(self):
        reader = "std::jthread m_reader;\nstd::thread m_other;\n"
        cases = [
            # (allow file, passes, named in the errors, not named)
            ("OndrixApp/Models/Reader.cpp: reads a stream\n", True, None, None),
            ("OndrixApp/Models/Reader.cpp /jthread/: reads a stream\n", False,
             "OndrixApp/Models/Reader.cpp:2: std::thread", "Reader.cpp:1:"),
            # An exception without its reason is none.
            ("OndrixApp/Models/Reader.cpp /jthread/\n", False, "check-threads.allow:1",
             None),
            # An entry that allows nothing any more is reported, so the list stays true.
            ("OndrixApp/Models/Reader.cpp: reads a stream\n"
             "OndrixApp/Models/Gone.cpp: went long ago\n", False, "check-threads.allow:2",
             "Reader.cpp:"),
        ]
        for allow, passes, named, not_named in cases:
            with self.subTest(allow=allow):
                code, errors = check({"OndrixApp/Models/Reader.cpp": reader,
                                      "scripts/check-threads.allow": allow})
                self.assertEqual(code == 0, passes, errors)
                if named:
                    self.assertIn(named, errors)
                if not_named:
                    self.assertNotIn(not_named, errors)

if __name__ == "__main__":
    unittest.main()
