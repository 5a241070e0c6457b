#pragma once
// What one agent session runs with: model, effort, token limit, web search and step limit.
// A plain value.

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Values/Effort.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ondrix {

struct AgentConfiguration
{
    std::string model; // model id as the model catalogue knows it
    Effort effort = Effort::medium;
    int64_t maxTokens = 0; // output token limit of every model request
    bool enableWebSearch = false;
    int64_t maxIterations = 0; // the most model requests one run may make

    // The conversation panel's preset: claude-opus-5, medium, 16000 tokens, web search, 25 steps.
    static AgentConfiguration companion();
    // Background work's preset: claude-opus-5, high, 64000 tokens, web search, 60 steps.
    static AgentConfiguration background();

    friend bool operator==(const AgentConfiguration &, const AgentConfiguration &) = default;
};

// The keys "model", "effort", "maxTokens", "enableWebSearch", "maxIterations", always written;
// all five are required to read, other keys are ignored.
template <> struct JSONCoder<AgentConfiguration>
{
    static JSONValue encode(const AgentConfiguration &configuration, DateCoding dates);
    static AgentConfiguration decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix

template <> struct std::hash<ondrix::AgentConfiguration>
{
    size_t operator()(const ondrix::AgentConfiguration &c) const;
};
