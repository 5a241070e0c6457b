#pragma once
// A personal-signals source for tests: each call answers with what the test scripted for it (a
// result or an error) and is recorded with its arguments. Thread-safe, like a real source.
//
//     ondrix::test::FakePersonalSignals signals;
//     signals.scriptInbox({mails});                                     // every call
//     signals.scriptSent({Failure{"Mail is not running."}, sentMails}); // fails, then mail
//     ... run the code under test ...
//     EXPECT_EQ(signals.calls().front(),
//               (SignalCall{"inbox", JSONValue::object({{"limit", 400}, {"snippets", 0}})}));

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Insights/PersonalSignals.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ondrix::test {

// One call as the fake received it: the member's name ("inbox", "saveDraft", ...) and its
// arguments as a JSON object keyed by the argument names, records in their JSON form with
// ISO-8601 dates, an absent calendar as null.
struct SignalCall
{
    std::string name;
    JSONValue arguments;

    friend bool operator==(const SignalCall &, const SignalCall &) = default;
};

// A scripted failure: the call throws ondrix::Error with this description.
struct Failure
{
    std::string message;
};

// The scripted success of a call that returns nothing (saveDraft, addEvent).
struct Done
{
};

class FakePersonalSignals final : public PersonalSignals
{
public:
    // One scripted answer of a call: its result or a failure.
    template <typename T> using Answer = std::variant<T, Failure>;

    // Each call takes the next answer of its script and the last one repeats. Without a script a
    // call succeeds with an empty result ("" for play). Scripts may be replaced at any time; a
    // replaced script starts again from its first answer.
    void scriptInbox(std::vector<Answer<std::vector<MailItem>>> answers)
    {
        set(m_inbox, std::move(answers));
    }
    void scriptSent(std::vector<Answer<std::vector<MailItem>>> answers)
    {
        set(m_sent, std::move(answers));
    }
    void scriptMyAddresses(std::vector<Answer<std::vector<std::string>>> answers)
    {
        set(m_myAddresses, std::move(answers));
    }
    void scriptEvents(std::vector<Answer<std::vector<CalendarItem>>> answers)
    {
        set(m_events, std::move(answers));
    }
    void scriptTopTracks(std::vector<Answer<std::vector<TrackItem>>> answers)
    {
        set(m_topTracks, std::move(answers));
    }
    void scriptScreenHistory(std::vector<Answer<std::vector<ScreenEvent>>> answers)
    {
        set(m_screenHistory, std::move(answers));
    }
    void scriptSaveDraft(std::vector<Answer<Done>> answers)
    {
        set(m_saveDraft, std::move(answers));
    }
    void scriptAddEvent(std::vector<Answer<Done>> answers) { set(m_addEvent, std::move(answers)); }
    void scriptPlay(std::vector<Answer<std::string>> answers) { set(m_play, std::move(answers)); }

    // Every call so far, in the order they arrived.
    std::vector<SignalCall> calls() const
    {
        MutexLock lock(m_mutex);
        return m_calls;
    }

    // The calls of one member, in order.
    std::vector<SignalCall> calls(const std::string &name) const
    {
        std::vector<SignalCall> matching;
        for (auto &call : calls()) {
            if (call.name == name)
                matching.push_back(std::move(call));
        }
        return matching;
    }

    std::vector<MailItem> inbox(int limit, int snippets, std::stop_token stop) override
    {
        return answer(m_inbox, "inbox",
                      JSONValue::object({{"limit", limit}, {"snippets", snippets}}), stop);
    }

    std::vector<MailItem> sent(int limit, int bodies, std::stop_token stop) override
    {
        return answer(m_sent, "sent", JSONValue::object({{"limit", limit}, {"bodies", bodies}}),
                      stop);
    }

    std::vector<std::string> myAddresses(std::stop_token stop) override
    {
        return answer(m_myAddresses, "myAddresses", JSONValue::Object{}, stop);
    }

    std::vector<CalendarItem> events(Date from, Date to, std::stop_token stop) override
    {
        return answer(m_events, "events",
                      JSONValue::object({{"from", toJSON(from)}, {"to", toJSON(to)}}), stop);
    }

    std::vector<TrackItem> topTracks(int limit, std::stop_token stop) override
    {
        return answer(m_topTracks, "topTracks", JSONValue::object({{"limit", limit}}), stop);
    }

    std::vector<ScreenEvent> screenHistory(std::stop_token stop) override
    {
        return answer(m_screenHistory, "screenHistory", JSONValue::Object{}, stop);
    }

    void saveDraft(const MailItem &replyingTo, const std::string &body,
                   std::stop_token stop) override
    {
        answer(m_saveDraft, "saveDraft",
               JSONValue::object({{"replyingTo", toJSON(replyingTo)}, {"body", body}}), stop);
    }

    void addEvent(const CalendarItem &item, const std::optional<std::string> &calendar,
                  std::stop_token stop) override
    {
        answer(m_addEvent, "addEvent",
               JSONValue::object({{"item", toJSON(item)},
                                  {"calendar", calendar ? JSONValue(*calendar) : JSONValue()}}),
               stop);
    }

    std::string play(const std::vector<TrackItem> &tracks, std::stop_token stop) override
    {
        return answer(m_play, "play", JSONValue::object({{"tracks", toJSON(tracks)}}), stop);
    }

private:
    template <typename T> struct Script
    {
        std::vector<Answer<T>> answers;
        size_t next = 0;
    };

    template <typename T> void set(Script<T> &script, std::vector<Answer<T>> answers)
    {
        MutexLock lock(m_mutex);
        script = Script<T>{std::move(answers), 0};
    }

    // Records the call, then answers it; a stopped call throws Cancelled as a real source would
    // once its wait is stopped.
    template <typename T>
    T answer(Script<T> &script, std::string name, JSONValue arguments, std::stop_token stop)
    {
        Answer<T> chosen{T{}};
        {
            MutexLock lock(m_mutex);
            m_calls.push_back(SignalCall{std::move(name), std::move(arguments)});
            if (!script.answers.empty()) {
                chosen = script.answers[script.next];
                if (script.next + 1 < script.answers.size())
                    ++script.next;
            }
        }
        if (stop.stop_requested())
            throw Cancelled();
        if (const auto *failure = std::get_if<Failure>(&chosen))
            throw Error(failure->message);
        return std::get<T>(std::move(chosen));
    }

    mutable Mutex m_mutex;
    std::vector<SignalCall> m_calls ONDRIX_GUARDED_BY(m_mutex);
    // The scripts: read and written only under m_mutex, by set() and answer(), which are handed
    // them by reference (so they carry no annotation).
    Script<std::vector<MailItem>> m_inbox;
    Script<std::vector<MailItem>> m_sent;
    Script<std::vector<std::string>> m_myAddresses;
    Script<std::vector<CalendarItem>> m_events;
    Script<std::vector<TrackItem>> m_topTracks;
    Script<std::vector<ScreenEvent>> m_screenHistory;
    Script<Done> m_saveDraft;
    Script<Done> m_addEvent;
    Script<std::string> m_play;
};

} // namespace ondrix::test
