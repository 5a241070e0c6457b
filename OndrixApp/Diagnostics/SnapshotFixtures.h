#pragma once
// The fixed content the window snapshots stage: two transcripts, three tool calls that wait for
// approval, two companion states' texts, two providers' model lists and the model ids written
// into the published settings. Every name, address and company in them belongs to one made-up
// person, so the pictures agree with one another and show nobody real.
//
// Plain values; every function is thread-safe.

#include "OndrixApp/Models/Chat/ChatItem.h"
#include "OndrixCore/Agent/ToolRisk.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Foundation/JSONValue.h"

#include <set>
#include <string>
#include <vector>

namespace ondrix::SnapshotFixtures {

// The made-up sender of the e-mail transcript.
inline constexpr const char *kSenderName = "Maya Lindqvist";
inline constexpr const char *kSenderFirstName = "Maya";
inline constexpr const char *kSenderAddress = "maya.lindqvist@brightwater.example";
inline constexpr const char *kCompany = "Brightwater Labs";

// A tool call staged as waiting for the user.
struct StagedRequest
{
    std::string toolName;
    JSONValue input;
    ToolRisk risk = ToolRisk::sideEffect;
};

// A question about the screen, answered by the error that the screen cannot be seen.
std::vector<ChatItem> fixItTranscript();
// Reading the latest e-mail and starting to send a reply.
std::vector<ChatItem> emailTranscript();

// A shell command and a click (both side effects), and the reply e-mail (irreversible).
StagedRequest shellRequest();
StagedRequest clickRequest();
StagedRequest emailRequest();

// The bubbles of the listening and the pointing companion, and the listening level.
inline constexpr const char *kDictationBubble =
    "So the plan for next week is to finish the onboarding flow and";
inline constexpr const char *kPointingBubble = "Click Share, then Export as PDF";
inline constexpr float kDictationLevel = 0.6f;

// The model lists fetched from OpenAI and from OpenRouter, in their order.
std::vector<ModelInfo> openAIModels();
std::vector<ModelInfo> openRouterModels();

// The model of the guide in progress (a local one), and the OpenRouter model chosen later.
inline constexpr const char *kLocalModel = "local:qwen3:8b";
inline constexpr const char *kOpenRouterModel = "openrouter:anthropic/claude-sonnet-5";
// The guide steps done in the guide in progress.
std::set<std::string> completedGuideSteps();

} // namespace ondrix::SnapshotFixtures
