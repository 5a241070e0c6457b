#include "OndrixCore/Agent/WebFetchTool.h"

#include "OndrixCore/Agent/WebTools.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/TransportError.h"
#include "OndrixCore/Foundation/URL.h"
#include "OndrixCore/Foundation/UTF8.h"

namespace ondrix {

namespace {
constexpr size_t kMaxCharacters = 12000;
}

std::string WebFetchTool::description() const
{
    return "Read a web page and return its text. Use for links from web_search or ones the user "
           "gives.";
}

JSONValue WebFetchTool::inputSchema() const
{
    return JSONValue::schema({{"url", JSONValue::prop("string", "The http(s) URL to read")}},
                             {"url"});
}

ToolOutput WebFetchTool::run(const JSONValue &input, const ToolContext &context)
{
    const auto text = input.string("url");
    const auto url = text ? URL::parse(*text) : std::nullopt;
    if (!url || (lowercased(url->scheme()) != "http" && lowercased(url->scheme()) != "https"))
        return ToolOutput::text("Give a full http(s) URL.", true);

    HTTPRequest request;
    request.method = "GET";
    request.url = *url;
    request.headers = {{"user-agent", WebTools::kUserAgent}};
    request.timeoutSeconds = 30;
    // A huge download would exhaust memory long before it is cut to a few thousand characters.
    request.maxBodyBytes = kMaxPageBytes;
    HTTPResponse response;
    try {
        response = m_transport->send(request, context.stop);
    } catch (const TransportError &error) {
        if (error.code() == TransportErrorCode::responseTooLarge)
            return ToolOutput::text("Couldn't read the page: it is larger than 10 MB.", true);
        throw;
    }
    if (response.statusCode < 200 || response.statusCode > 299)
        return ToolOutput::text(
            "Couldn't read the page (HTTP " + std::to_string(response.statusCode) + ").", true);

    std::string body = decodeUTF8Lossy(response.body);
    const auto contentType = response.headers.find("content-type");
    const bool isHTML = (contentType != response.headers.end() &&
                         contentType->second.find("html") != std::string::npos) ||
                        lowercased(graphemePrefix(body, 500)).find("<html") != std::string::npos;
    if (isHTML)
        body = WebTools::textFromHTML(body, context.stop);
    // A text has more characters than the cap exactly when its first ones are not all of it;
    // counting every character of a long page would only take time.
    if (auto kept = graphemePrefix(body, kMaxCharacters); kept.size() < body.size())
        body = std::move(kept) + "\n\n[Truncated]";
    return ToolOutput::text(body);
}

} // namespace ondrix
