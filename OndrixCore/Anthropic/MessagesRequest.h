#pragma once
// One model request in the provider-neutral form every caller builds, with the exact body and
// beta names of the messages protocol. A plain value; the static members are immutable and
// thread-safe.

#include "OndrixCore/Anthropic/MessageParam.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "OndrixCore/Values/Effort.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrix {

struct MessagesRequest
{
    std::string model; // model id as the catalogue knows it
    int64_t maxTokens = 0;
    std::string system; // empty means none
    std::vector<MessageParam> messages;
    std::vector<JSONValue> tools; // definitions exactly as the model is to see them
    std::optional<Effort> effort;
    bool useFallbacks = false;
    bool stream = false;
    std::optional<JSONValue> contextManagement; // server-side context-management rules

    static constexpr std::string_view fallbackBeta = "server-side-fallback-2026-07-01";
    static constexpr std::string_view contextManagementBeta = "context-management-2025-06-27";

    // Clear old tool uses past 80,000 input tokens, keep the 8 latest, clear at least 20,000
    // tokens at a time, never clear the memory tools. Built once, shared.
    static const JSONValue &defaultContextManagement();

    // The request body of the messages protocol for this request and its model's capabilities.
    JSONValue body() const;
    // The same body as the compact text sent to the model: exactly body().jsonString(), written
    // straight from the request into one reserved string, without first copying the whole
    // conversation into a JSONValue. "null" when a number inside is NaN or infinite.
    std::string bodyJSON() const;

    // The beta features to announce with this request, in order; empty for local models.
    std::vector<std::string> betas() const;
};

} // namespace ondrix
