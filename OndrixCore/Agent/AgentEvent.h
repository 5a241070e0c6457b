#pragma once
// One event of an agent run. A run's event stream always ends with exactly one `finished`.
// A plain value: copy it freely between threads. It has no equality and no JSON form.

#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/Usage.h"

#include <string>

namespace ondrix {

struct AgentEvent
{
    enum class Kind {
        textDelta,       // text: a piece of the answer
        thinkingSummary, // text: a piece of the summarised reasoning
        toolStarted,     // id, name, input: a tool call is about to be handled
        toolFinished,    // id, name, isError, summary: a tool call has been handled
        webSearch,       // text: the query of the provider's own web search
        turnCompleted,   // text: the stop reason as the provider gave it; usage: that reply's
        refusal,         // text: the explanation to show
        error,           // text: a user-facing error or stop message
        finished,        // text: the final answer; always the last event of a run
    };

    Kind kind = Kind::finished;
    // The delta, summary text, query, stop reason, refusal, error or final text, by kind.
    std::string text;
    std::string id;
    std::string name;
    JSONValue input;
    bool isError = false;
    std::string summary;
    Usage usage;

    static AgentEvent textDelta(std::string text) { return make(Kind::textDelta, std::move(text)); }
    static AgentEvent thinkingSummary(std::string text)
    {
        return make(Kind::thinkingSummary, std::move(text));
    }
    static AgentEvent toolStarted(std::string id, std::string name, JSONValue input)
    {
        AgentEvent event = make(Kind::toolStarted, {});
        event.id = std::move(id);
        event.name = std::move(name);
        event.input = std::move(input);
        return event;
    }
    static AgentEvent toolFinished(std::string id, std::string name, bool isError,
                                   std::string summary)
    {
        AgentEvent event = make(Kind::toolFinished, {});
        event.id = std::move(id);
        event.name = std::move(name);
        event.isError = isError;
        event.summary = std::move(summary);
        return event;
    }
    static AgentEvent webSearch(std::string query)
    {
        return make(Kind::webSearch, std::move(query));
    }
    static AgentEvent turnCompleted(std::string stopReason, Usage usage)
    {
        AgentEvent event = make(Kind::turnCompleted, std::move(stopReason));
        event.usage = usage;
        return event;
    }
    static AgentEvent refusal(std::string explanation)
    {
        return make(Kind::refusal, std::move(explanation));
    }
    static AgentEvent error(std::string message) { return make(Kind::error, std::move(message)); }
    static AgentEvent finished(std::string finalText)
    {
        return make(Kind::finished, std::move(finalText));
    }

private:
    static AgentEvent make(Kind kind, std::string text)
    {
        AgentEvent event;
        event.kind = kind;
        event.text = std::move(text);
        return event;
    }
};

} // namespace ondrix
