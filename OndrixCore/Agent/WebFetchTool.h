#pragma once
// "web_fetch": the readable text of one web page. Stateless; safe to call from any thread.
// run() blocks on the network.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Foundation/HTTPTransport.h"

#include <memory>

namespace ondrix {

class WebFetchTool final : public AgentTool
{
public:
    // Pages larger than this are refused rather than read into memory.
    static constexpr size_t kMaxPageBytes = 10 * 1024 * 1024;

    explicit WebFetchTool(std::shared_ptr<HTTPTransport> transport)
        : m_transport(std::move(transport))
    {}

    std::string name() const override { return "web_fetch"; }
    std::string description() const override;
    JSONValue inputSchema() const override;
    ToolRisk risk() const override { return ToolRisk::readOnly; }
    // Throws the transport's error when the page cannot be loaded, and Cancelled once
    // context.stop is requested (also while the page is read).
    ToolOutput run(const JSONValue &input, const ToolContext &context) override;

private:
    std::shared_ptr<HTTPTransport> m_transport;
};

} // namespace ondrix
