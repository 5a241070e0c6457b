#pragma once
// An insights engine for tests: over a fresh temporary folder, the scripted personal signals,
// a virtual clock the test sets, the calendar of Berlin in US English, and a real model client
// on a loopback messages server. Header only. The harness is built and read on the test thread;
// the engine inside may be used from any thread, like the real one.
//
//     ondrix::test::InsightsHarness h(ondrix::test::InsightsHarness::at("2025-03-14 08:00"));
//     h.signals->scriptInbox({{h.mail("m1", "Ana", "ana@x.com", "Urgent: can you check?")}});
//     h.model.enqueueStream(ReplyStream().text("Hi Ana").sse());
//     auto briefing = h.engine->prepareBriefing(h.now(), "Sam");

#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Foundation/Calendar.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/Insights/InsightsEngine.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/FakePersonalSignals.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ondrix::test {

class InsightsHarness
{
public:
    // The model id the engine drafts with.
    static constexpr const char *kModel = "claude-opus-5";

    explicit InsightsHarness(Date start = Date{0}) : m_seconds(start.secondsSince1970)
    {
        const URL base = *URL::parse(model.baseURL());
        client = std::make_shared<AnthropicClient>(
            [] { return std::optional<std::string>("sk-ant-test"); },
            std::make_shared<URLSessionTransport>(), base, base, AnthropicClient::SecretLookup(),
            AnthropicClient::ProviderBaseURL(), 0, [](double, std::stop_token) {});
        engine = makeEngine();
    }

    // A further engine over the same folder, signals, client and clock (it reads the folder's
    // settings afresh).
    std::shared_ptr<InsightsEngine> makeEngine()
    {
        return std::make_shared<InsightsEngine>(
            root(), signals, client, [] { return std::string(kModel); }, [] { return berlin(); },
            [this] { return now(); });
    }

    static Calendar berlin() { return Calendar("Europe/Berlin", "en_US"); }

    // A local wall time in Berlin, "yyyy-MM-dd HH:mm".
    static Date at(const std::string &local)
    {
        return berlin().parse(local, "yyyy-MM-dd HH:mm").value();
    }
    // A date as a local wall time in Berlin, "yyyy-MM-dd HH:mm".
    static std::string local(Date date) { return berlin().format(date, "yyyy-MM-dd HH:mm"); }

    Date now() const { return Date{m_seconds.load()}; }
    void setNow(Date date) { m_seconds.store(date.secondsSince1970); }
    void advance(double seconds) { setNow(now() + seconds); }

    std::filesystem::path root() const { return dir.path() / "insights"; }

    // An inbox mail to the user, received an hour before now, unread, not replied or flagged.
    MailItem mail(const std::string &id, const std::string &name, const std::string &address,
                  const std::string &subject, const std::string &snippet = "") const
    {
        return MailItem(id, name, address, {"sam@home.example"}, subject, now() - 3600, false,
                        false, false, snippet, false, "INBOX");
    }

    // A mail the triage puts into "Needs your reply": flagged, urgent and asking.
    MailItem urgent(const std::string &id, const std::string &name,
                    const std::string &address) const
    {
        MailItem item = mail(id, name, address, "Urgent: can you check?", "Can you look today?");
        item.isFlagged = true;
        return item;
    }

    // A mail the triage puts into "Low priority": an automated shop's sale.
    MailItem promotion(const std::string &id) const
    {
        return mail(id, "Shop", "noreply@shop.example", "Big sale", "Unsubscribe any time");
    }

    TempDir dir;
    FakeMessagesServer model; // before the client: outlives its connections
    std::shared_ptr<FakePersonalSignals> signals = std::make_shared<FakePersonalSignals>();
    std::shared_ptr<AnthropicClient> client;
    std::shared_ptr<InsightsEngine> engine;

private:
    std::atomic<double> m_seconds;
};

} // namespace ondrix::test
