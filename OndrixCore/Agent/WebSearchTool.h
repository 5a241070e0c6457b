#pragma once
// "web_search": the top results of the search results page as text. Stateless; safe to call
// from any thread. run() blocks on the network.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Foundation/HTTPTransport.h"

#include <memory>
#include <string>

namespace ondrix {

class WebSearchTool final : public AgentTool
{
public:
    static constexpr const char *kDefaultBaseURL = "https://html.duckduckgo.com/html/";

    // `baseURL` is the results page; tests point it at a loopback server.
    explicit WebSearchTool(std::shared_ptr<HTTPTransport> transport,
                           std::string baseURL = kDefaultBaseURL);

    std::string name() const override { return "web_search"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    // Throws the transport's error when the page cannot be loaded, and Cancelled once
    // context.stop is requested (also while the page is read).
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    std::shared_ptr<HTTPTransport> m_transport;
    std::string m_baseURL;
};

} // namespace ondrix
