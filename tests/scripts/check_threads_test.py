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
MODEL = "OndrixApp/Models/Model.cpp"


def check(files):
    """Runs the check over a git tree holding `files` (path -> text); (exit code, stderr)."""
    return run_check("check-threads", files)


class CheckThreadsTest(unittest.TestCase):
    def test_hand_offs_outside_the_hop(self):
        # (files, the finding's "path:line" or None when the tree passes)
        cases = [
            ({MODEL: QUEUED_INVOKE}, f"{MODEL}:3"),
            ({MODEL: THROUGH_THE_HOP}, None),
            ({"OndrixApp/Services/Tracker.cpp":
              "void f() { QMetaObject::invokeMethod(o, &O::g, Qt::BlockingQueuedConnection); }\n"},
             "OndrixApp/Services/Tracker.cpp:1"),
            ({"OndrixApp/AppDelegate.cpp": "void f() { (void)QtConcurrent::run(&work); }\n"},
             "OndrixApp/AppDelegate.cpp:1"),
            ({"OndrixApp/AppDelegate.cpp": "void f() { onWorkerThread(this, &work); }\n"}, None),
            ({"OndrixApp/Models/Chat/ChatModel.cpp":
              "void f() { QThreadPool::globalInstance()->start(work); }\n"},
             "OndrixApp/Models/Chat/ChatModel.cpp:1"),
            ({"OndrixApp/Views/Orb.cpp": "std::jthread m_ticker;\n"}, "OndrixApp/Views/Orb.cpp:1"),
            ({"OndrixApp/Windows/Pane.cpp": "void f() { std::thread(work).detach(); }\n"},
             "OndrixApp/Windows/Pane.cpp:1"),
            ({"OndrixApp/Windows/Pane.cpp": "auto done = std::async(std::launch::async, work);\n"},
             "OndrixApp/Windows/Pane.cpp:1"),
            ({"OndrixApp/Services/Tracker.cpp": "QThread *t = QThread::create(work);\n"},
             "OndrixApp/Services/Tracker.cpp:1"),
            ({"OndrixApp/Services/Tracker.cpp": "void f() { m_reader->moveToThread(t); }\n"},
             "OndrixApp/Services/Tracker.cpp:1"),
            # Words in comments and texts are no hand-offs.
            ({MODEL: '// once ran on QtConcurrent::run and std::thread\n'
                     'const char *k = "QThreadPool";\nconst char *j = R"(std::async)";\n'}, None),
            # The hop itself, the tests, and what lies outside the application.
            ({"OndrixApp/Services/WorkerHop.h": QUEUED_INVOKE}, None),
            ({"OndrixApp/Services/WorkerHop.inl": QUEUED_INVOKE}, None),
            ({"OndrixApp/Services/WorkerHopping.cpp": QUEUED_INVOKE},
             "OndrixApp/Services/WorkerHopping.cpp:3"),
            ({"OndrixApp/Models/ModelTests.cpp": "std::thread worker(work);\n"}, None),
            ({"Platform/X11/X11Grabber.cpp": "std::jthread m_thread;\n"}, None),
        ]
        self.run_cases(cases)

    def test_every_spelling_of_a_hand_off(self):
        # One small tree per spelling that a search for a list of spellings let through:
        # (files, the finding's "path:line").
        core = "OndrixCore/Foundation/Helpers.h"
        uses_core = '#include "OndrixCore/Foundation/Helpers.h"\n'
        cases = [
            # std::thread reached through a using-directive.
            ({MODEL: "using namespace std;\nvoid f() { thread(work).detach(); }\n"},
             f"{MODEL}:2"),
            # A namespace alias of std, and one of QtConcurrent in another layer.
            ({MODEL: "namespace s = std;\nvoid f() {\n    s::jthread t(work);\n}\n"},
             f"{MODEL}:3"),
            ({core: "namespace qc = QtConcurrent;\n",
              MODEL: uses_core + "void f() { (void)qc::run(work); }\n"}, f"{MODEL}:2"),
            # A type alias of std::jthread in another layer.
            ({core: "namespace ondrix {\nusing Worker = std::jthread;\n}\n",
              MODEL: uses_core + "void f() { ondrix::Worker w(work); }\n"}, f"{MODEL}:2"),
            # A macro and a variable holding Qt::QueuedConnection, in another layer and here.
            ({core: "#define ONDRIX_LATER Qt::QueuedConnection\n",
              MODEL: uses_core + "void f() {\n    connect(a, &A::s, b, g, ONDRIX_LATER);\n}\n"},
             f"{MODEL}:3"),
            ({core: "namespace ondrix {\ninline constexpr auto kLater = Qt::QueuedConnection;\n}\n",
              MODEL: uses_core + "void f() {\n    connect(a, &A::s, b, g, ondrix::kLater);\n}\n"},
             f"{MODEL}:3"),
            ({MODEL: "const auto later = Qt::QueuedConnection;\n"}, f"{MODEL}:1"),
            # A connection's kind given as a number, and a method invoked through its meta-object.
            ({MODEL: "void f() {\n    connect(a, &A::s, b, g, static_cast<Qt::ConnectionType>(2));"
                     "\n}\n"}, f"{MODEL}:2"),
            ({MODEL: "void f() { QMetaMethod::fromSignal(&O::s).invoke(o); }\n"}, f"{MODEL}:1"),
            # invokeMethod with its default connection: queued when the object lives elsewhere.
            ({MODEL: "void f() { QMetaObject::invokeMethod(model, [] { done(); }); }\n"},
             f"{MODEL}:1"),
            # A timer's functor runs on its context's thread.
            ({MODEL: "void f() { QTimer::singleShot(0, model, [] { done(); }); }\n"}, f"{MODEL}:1"),
            # A future's continuation.
            ({MODEL: "void f(QFuture<int> future) {\n    future.then(model, [](int) {});\n}\n"},
             f"{MODEL}:2"),
            # A future finished on the thread that finishes either of its own.
            ({MODEL: "auto either = QtFuture::whenAny(check, stopped);\n"}, f"{MODEL}:1"),
            # QtConcurrent's task and mapped, and mapped brought in by a using-directive.
            ({MODEL: "void f() { QtConcurrent::task(work).spawn(); }\n"}, f"{MODEL}:1"),
            ({MODEL: "auto all = QtConcurrent::mapped(list, work);\n"}, f"{MODEL}:1"),
            ({core: "using namespace QtConcurrent;\n",
              MODEL: uses_core + "auto all = mapped(list, work);\n"}, f"{MODEL}:2"),
            # The hop's threads used past the hop.
            ({MODEL: "void f() { hopThreads().start(work); }\n"}, f"{MODEL}:1"),
            # A QThread subclass of another layer, started here: the start is found, not only the
            # declaration.
            ({core: "class Poller : public QThread\n{\n    void run() override;\n};\n",
              MODEL: uses_core + "void f() {\n    Poller poller;\n    poller.start();\n}\n"},
             f"{MODEL}:4"),
            ({MODEL: "void f() { pthread_create(&id, nullptr, body, nullptr); }\n"}, f"{MODEL}:1"),
            # ThreadOwner's start, two lines below the member's declaration.
            ({MODEL: "struct S {\n    ThreadOwner m_threads;\n    void f() {\n"
                     "        m_threads.start(work);\n    }\n};\n"}, f"{MODEL}:4"),
            # Headers of every kind are read.
            ({"OndrixApp/Models/Pool.hpp": "inline QThreadPool pool;\n"},
             "OndrixApp/Models/Pool.hpp:1"),
            ({"OndrixApp/Models/Pool.inl": "inline auto done = std::async(work);\n"},
             "OndrixApp/Models/Pool.inl:1"),
            ({"OndrixApp/Models/Pool.cc": "void f() { std::thread(work).detach(); }\n"},
             "OndrixApp/Models/Pool.cc:1"),
            # A file the check cannot read is named, not passed.
            ({"OndrixApp/Models/Pool.cppm": "export module pool;\n"},
             "OndrixApp/Models/Pool.cppm:1"),
        ]
        self.run_cases(cases)

    def test_safe_forms_pass(self):
        core = "OndrixCore/Foundation/Helpers.h"
        cases = [
            # The hop's named helpers.
            ({MODEL: "void f() {\n    postToGuiThread(this, [] {});\n"
                     "    runOnGuiThread([] { return 1; }, stop);\n"
                     "    ONDRIX_ASSERT_GUI_THREAD();\n}\n"}, None),
            # Questions about threads, not hand-offs.
            ({MODEL: "bool f() { return QThread::currentThread() == qApp->thread(); }\n"
                     "const std::thread::id me = std::this_thread::get_id();\n"
                     "thread_local int depth = 0;\n"
                     "unsigned n = std::thread::hardware_concurrency();\n"}, None),
            ({core: "using ThreadId = std::thread::id;\n",
              MODEL: '#include "OndrixCore/Foundation/Helpers.h"\nThreadId owner;\n'}, None),
            # A call that runs on the caller's own thread.
            ({MODEL: "void f() { QMetaObject::invokeMethod(o, &O::g, Qt::DirectConnection); }\n"},
             None),
            # Includes name headers; they hand nothing over.
            ({MODEL: "#include <QThreadPool>\n#include <thread>\n#include <QtConcurrent>\n"},
             None),
            # A `then` that is no continuation, and a member of another layer's class.
            ({MODEL: "int then = 1;\n"}, None),
            ({core: "class Owner\n{\n    std::jthread m_worker;\n};\n",
              MODEL: '#include "OndrixCore/Foundation/Helpers.h"\nint m_worker = 0;\n'}, None),
            # The hop's own declarations name nothing outside it.
            ({"OndrixApp/Services/WorkerHop.h": "void hopOn(QThreadPool &threads);\n",
              MODEL: '#include "OndrixApp/Services/WorkerHop.h"\nint threads = 2;\n'}, None),
            # Files that hold no code.
            ({"OndrixApp/Views/Symbols/thread.svg": "<svg>QThreadPool</svg>\n"}, None),
        ]
        self.run_cases(cases)

    def run_cases(self, cases):
        for files, finding in cases:
            with self.subTest(files=files):
                code, errors = check(files)
                self.assertEqual(code == 0, finding is None, errors)
                if finding:
                    self.assertIn(f"{finding}:", errors)

    def test_names_the_line_and_the_primitive(self):
        code, errors = check({MODEL: QUEUED_INVOKE})
        self.assertEqual(code, 1)
        self.assertIn(f"{MODEL}:3: invokeMethod", errors)
        self.assertIn(f"{MODEL}:5: Qt::QueuedConnection", errors)
        self.assertIn("go through OndrixApp/Services/WorkerHop.h", errors)
        # A name that stands for a hand-off says what it stands for and where it was made so.
        code, errors = check({"OndrixCore/Foundation/Helpers.h": "using Worker = std::jthread;\n",
                              MODEL: '#include "OndrixCore/Foundation/Helpers.h"\n'
                                     "Worker w(work);\n"})
        self.assertEqual(code, 1)
        self.assertIn(f"{MODEL}:2: Worker: std::jthread, as Worker"
                      " (OndrixCore/Foundation/Helpers.h:1)", errors)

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

    def test_an_exception_matches_code_not_comments(self):
        cases = [
            # (source, allow entry, passes)
            # A comment naming the allowed expression allows nothing.
            ("void f() { std::thread(work).detach(); } // postToGuiThread\n",
             "/postToGuiThread/", False),
            ('void f() { std::thread(work).detach(); log("postToGuiThread"); }\n',
             "/postToGuiThread/", False),
            ("void f() { std::thread(work).detach(); }\n", r"/std::thread\(work\)/", True),
            # Allowing a pool's declaration does not allow starting work on it on another line.
            ("QThreadPool m_pool;\nvoid f() { m_pool.start(work); }\n", "/QThreadPool/", False),
            ("QThreadPool m_pool;\nvoid f() { m_pool.start(work); }\n", r"/\bm_pool\b|QThreadPool/",
             True),
        ]
        for source, pattern, passes in cases:
            with self.subTest(source=source, pattern=pattern):
                code, errors = check({MODEL: source, "scripts/check-threads.allow":
                                      f"{MODEL} {pattern}: a reason\n"})
                self.assertEqual(code == 0, passes, errors)

    def test_an_exception_may_name_files_by_a_pattern(self):
        work = "void f() { std::thread(work).detach(); }\n"
        cases = [
            # (allow entry's path, passes)
            ("OndrixApp/Models/Model*.cpp", True),
            ("OndrixApp/Models/*.cpp", True),
            # A star stands for part of a name, never for a folder.
            ("OndrixApp/*.cpp", False),
            ("OndrixApp/Models/Model*.h", False),
        ]
        for path, passes in cases:
            with self.subTest(path=path):
                code, errors = check({MODEL: work, "OndrixApp/Models/ModelTasks.cpp": work,
                                      "scripts/check-threads.allow": f"{path}: a reason\n"})
                self.assertEqual(code == 0, passes, errors)


if __name__ == "__main__":
    unittest.main()
