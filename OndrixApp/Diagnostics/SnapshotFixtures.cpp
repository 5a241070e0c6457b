#include "OndrixApp/Diagnostics/SnapshotFixtures.h"

#include "OndrixApp/Services/ScreenCaptureError.h"
#include "OndrixCore/Anthropic/Provider.h"

namespace ondrix::SnapshotFixtures {

namespace {

std::string emailAnswer()
{
    const std::string sender = kSenderName;
    const std::string address = kSenderAddress;
    return "Your latest email is from **" + sender +
           "** — *Q4 partnership proposal*.\n"
           "\n"
           "- She attached the proposal\n"
           "- She'd like your review **by Tuesday**\n"
           "\n"
           "| Field | Value |\n"
           "|---|---|\n"
           "| From | " +
           address +
           " |\n"
           "| Received | 09:12 |\n"
           "\n"
           "Want me to draft a reply?";
}

std::vector<ModelInfo> remoteModels(const Provider &provider,
                                    std::initializer_list<const char *> names)
{
    std::vector<ModelInfo> models;
    for (const char *name : names)
        models.push_back(ModelCatalog::remote(provider, name));
    return models;
}

} // namespace

std::vector<ChatItem> fixItTranscript()
{
    return {
        ChatItem::user("e1", "What am I looking at?", true),
        // The error a capture without access ends with; the panel offers the fix for it.
        ChatItem::error("e2", ScreenCaptureError::permissionDenied().description()),
    };
}

std::vector<ChatItem> emailTranscript()
{
    using State = ChatItem::ToolState;
    return {
        ChatItem::user("1", "What's my latest email?", false),
        ChatItem::thinking("2", "Checking Gmail via the connected account."),
        ChatItem::tool("3", "apps_execute_tool", "GMAIL_FETCH_EMAILS", State::ok),
        ChatItem::assistant("4", emailAnswer()),
        ChatItem::user("5", "Yes, reply that I'll review it by Monday", false),
        ChatItem::tool("6", "web_search", std::string(kCompany) + " Q4 partnership", State::ok),
        ChatItem::tool("7", "apps_execute_tool", "GMAIL_SEND_EMAIL", State::running),
    };
}

StagedRequest shellRequest()
{
    return {"bash",
            JSONValue::object(
                {{"command", "cd ~/OndrixProjects/landing-page && npm install && npm run dev"}}),
            ToolRisk::sideEffect};
}

StagedRequest clickRequest()
{
    return {"computer",
            JSONValue::object(
                {{"action", "left_click"},
                 {"input", JSONValue::object({{"coordinate", JSONValue::array({640, 400})}})}}),
            ToolRisk::sideEffect};
}

StagedRequest emailRequest()
{
    return {"GMAIL_SEND_EMAIL",
            JSONValue::object({{"recipient_email", kSenderAddress},
                               {"subject", "Re: Q4 partnership proposal"},
                               {"body", std::string("Thanks ") + kSenderFirstName +
                                            " — I'll review it by Monday."}}),
            ToolRisk::irreversible};
}

std::vector<ModelInfo> openAIModels()
{
    return remoteModels(Provider::openAI(), {"gpt-6-sol", "gpt-6-luna", "gpt-5.5"});
}

std::vector<ModelInfo> openRouterModels()
{
    return remoteModels(Provider::openRouter(),
                        {"anthropic/claude-sonnet-5", "openai/gpt-6-sol",
                         "nvidia/nemotron-3-ultra:free", "meta-llama/llama-4:free"});
}

std::set<std::string> completedGuideSteps()
{
    return {"ask", "dictate"};
}

} // namespace ondrix::SnapshotFixtures
