#pragma once
// Test-only: a chat model on the real road for the ask panel's views. A real engine over a
// temporary data folder with a stored messages-provider key, its model service a loopback
// FakeMessagesServer, the companion session, an approvals centre of the harness's own, a
// companion state on virtual time and a screen capture that returns a small picture. Queue the
// model's replies on `model` before sending. Header-only; the test executable must link
// ondrix_app. GUI thread (the test's thread) only.

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/UIApprover.h"
#include "OndrixCore/Foundation/Base64.h"
#include "OndrixCore/Foundation/URLSessionTransport.h"
#include "OndrixCore/OndrixEngine.h"
#include "OndrixCore/Storage/InMemorySecretStore.h"
#include "tests/support/FakeModelServers.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualGuiTime.h"

#include <QBuffer>
#include <QImage>
#include <functional>
#include <memory>

namespace ondrix::test {

class ChatHarness final
{
public:
    ChatHarness()
    {
        engine = std::make_shared<OndrixEngine>(AppPaths(), secrets, std::nullopt,
                                                std::make_shared<URLSessionTransport>(),
                                                std::make_shared<UIApprover>(&approvals));
        session = engine->makeCompanionSession();
        chat = std::make_unique<ChatModel>(engine, session, companion);
        chat->setApprovalCenter(&approvals);
        chat->setScreenCapture([]() -> QCoro::Task<ScreenSnapshot> { co_return snapshot(); });
    }

    ~ChatHarness()
    {
        chat.reset();
        session.reset();
        approvals.denyAll(std::nullopt);
    }

    ChatHarness(const ChatHarness &) = delete;
    ChatHarness &operator=(const ChatHarness &) = delete;

    bool waitFor(const std::function<bool()> &condition) const
    {
        return qttest::processEventsUntil(condition);
    }

    bool waitUntilIdle() const
    {
        return waitFor([this] { return !chat->isRunning(); });
    }

    // A 4 × 4 JPEG capture.
    static ScreenSnapshot snapshot()
    {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
        ScreenSnapshot result;
        result.jpegBase64 = base64Encode(jpeg.toStdString());
        result.mapping.pixelSize = Size{4, 4};
        return result;
    }

    // Whether the newest message of request `index` to the model holds a picture.
    bool requestHadImage(std::size_t index) const
    {
        const auto requests = model.requests();
        if (requests.size() <= index)
            return false;
        const JSONValue body = JSONValue::parse(requests[index].body);
        const JSONValue *messages = body.find("messages");
        const JSONValue::Array list =
            messages ? messages->arrayValue().value_or(JSONValue::Array()) : JSONValue::Array();
        if (list.empty())
            return false;
        const JSONValue *content = list.back().find("content");
        for (const JSONValue &block :
             content ? content->arrayValue().value_or(JSONValue::Array()) : JSONValue::Array()) {
            if (block.string("type") == "image")
                return true;
        }
        return false;
    }

    TempDir dir;
    ScopedEnv dataDir{"ONDRIX_DATA_DIR", dir.path().c_str()};
    ScopedEnv noKeychain{"ONDRIX_NO_KEYCHAIN", "1"};
    FakeMessagesServer model;
    ScopedEnv messagesURL{"ONDRIX_ANTHROPIC_BASE_URL", model.baseURL().c_str()};
    ApprovalCenter approvals;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>(
        std::unordered_map<SecretKey, std::string>{{SecretKey::anthropicAPIKey, "sk-ant-test"}});
    std::shared_ptr<OndrixEngine> engine;
    std::shared_ptr<AgentSession> session;
    VirtualGuiTime time;
    CompanionState companion{time};
    std::unique_ptr<ChatModel> chat;
};

} // namespace ondrix::test
