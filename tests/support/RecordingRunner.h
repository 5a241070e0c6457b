#pragma once
// A process runner for tests of code that runs outside programs through an injected runner (the
// desktop signal reader): every call is recorded with its path, arguments, time-out and input,
// then answered by the test's function, which may return a scripted result or run a real
// program in place of the missing one. Header only. Thread-safe; copies of runner() share the
// record and stay valid after the RecordingRunner is gone.
//
//     ondrix::test::RecordingRunner runner;
//     runner.answer([](const RunCall &call, std::stop_token) {
//         return ondrix::ProcessResult{0, "[]"};
//     });
//     ... hand runner.runner() to the code under test ...
//     EXPECT_EQ(runner.calls().front().path, "/usr/bin/osascript");

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixSystem/Process/ProcessRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix::test {

struct RunCall
{
    std::string path;
    std::vector<std::string> arguments;
    double timeout = 0;
    std::optional<std::string> input;
};

class RecordingRunner final
{
public:
    using Answer = std::function<ProcessResult(const RunCall &call, std::stop_token stop)>;
    using Runner =
        std::function<ProcessResult(const std::string &, const std::vector<std::string> &, double,
                                    const std::optional<std::string> &, std::stop_token)>;

    // Every later call is answered by `answer` (before the first: status 0 and no output).
    void answer(Answer answer)
    {
        MutexLock lock(m_state->mutex);
        m_state->answer = std::move(answer);
    }
    // Every later call gets this result.
    void answerAll(ProcessResult result)
    {
        answer([result](const RunCall &, std::stop_token) { return result; });
    }

    std::vector<RunCall> calls() const
    {
        MutexLock lock(m_state->mutex);
        return m_state->calls;
    }
    // The calls of one program, in order.
    std::vector<RunCall> calls(const std::string &path) const
    {
        std::vector<RunCall> found;
        for (RunCall &call : calls())
            if (call.path == path)
                found.push_back(std::move(call));
        return found;
    }

    Runner runner() const
    {
        return [state = m_state](const std::string &path, const std::vector<std::string> &arguments,
                                 double timeout, const std::optional<std::string> &input,
                                 std::stop_token stop) {
            RunCall call{path, arguments, timeout, input};
            Answer answer;
            {
                MutexLock lock(state->mutex);
                state->calls.push_back(call);
                answer = state->answer;
            }
            return answer ? answer(call, stop) : ProcessResult{0, ""};
        };
    }

private:
    struct State
    {
        Mutex mutex;
        std::vector<RunCall> calls ONDRIX_GUARDED_BY(mutex);
        Answer answer ONDRIX_GUARDED_BY(mutex);
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ondrix::test
