#include "OndrixApp/Diagnostics/LiveCheck.h"

#include "OndrixApp/Diagnostics/LiveCheckReport.h"
#include "OndrixApp/Diagnostics/LiveCheckSandbox.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Services/WorkerHop.h"
#include "OndrixCore/Foundation/FileDescriptor.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixSystem/Editor/FileAccessPolicy.h"
#include "OndrixSystem/TaskCatalog/TaskVerifier.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace ondrix {

namespace {

using namespace std::chrono_literals;

// Texts of the checks that do not run. The grants are the desktop's, not per application.
constexpr const char *kNoAnthropicKey = "No Anthropic API key saved in Ondrix.";
constexpr const char *kNoComposioKey = "No Composio API key saved (Settings → Apps).";
constexpr const char *kGmailNotConnected =
    "Gmail not connected (Settings → Apps → Gmail → Connect).";
constexpr const char *kCannotSee = "Screen not visible to Ondrix (it sees the screen through the "
                                   "X11 display; under Wayland it cannot).";
constexpr const char *kCannotType = "Typing into other apps not available to Ondrix (it needs the "
                                    "X server's XTEST extension).";
constexpr const char *kNoMicrophone = "No microphone for Ondrix (dictation needs a sound server "
                                      "with an input: check the desktop's sound settings).";

// The details of the Gmail fetch and of the insertion keep this many characters.
constexpr size_t kGmailDataLength = 200;
constexpr size_t kReadBackLength = 120;
// The orb sits this far inside the panel's edge; pointing counts when it is this close.
constexpr double kOrbInset = 20;
constexpr double kPointingTolerance = 60;

// What a model run came to: the error messages, the final text, and whether the web was used.
struct Conversation
{
    std::vector<std::string> errors;
    std::string finalText;
    bool usedWeb = false;

    // The first error when there was any, else the final text.
    const std::string &detail() const { return errors.empty() ? finalText : errors.front(); }
};

// Runs `prompt` in a fresh companion session (the configured model, the default context) and
// reads its events to the end. Blocks for the whole run; a worker's job.
Conversation converse(const OndrixEngine &engine, const std::string &prompt, std::stop_token stop)
{
    const std::shared_ptr<AgentSession> session = engine.makeCompanionSession();
    Conversation conversation;
    Channel<AgentEvent> events = session->run(
        prompt, {}, ToolContext{.taskID = std::nullopt, .isBackground = false, .stop = stop});
    try {
        while (std::optional<AgentEvent> event = events.next(stop)) {
            switch (event->kind) {
            case AgentEvent::Kind::error:
                conversation.errors.push_back(event->text);
                break;
            case AgentEvent::Kind::finished:
                conversation.finalText = event->text;
                break;
            case AgentEvent::Kind::webSearch:
                conversation.usedWeb = true;
                break;
            case AgentEvent::Kind::toolStarted:
                // Only a page fetched by our own tool counts; a call of a tool named after the
                // provider's search is no search the provider made.
                if (event->name == "web_fetch")
                    conversation.usedWeb = true;
                break;
            default:
                break;
            }
        }
    } catch (const Cancelled &) {
        throw;
    } catch (const std::exception &error) {
        conversation.errors.push_back(error.what());
    }
    return conversation;
}

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string text;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            text += separator;
        text += parts[index];
    }
    return text;
}

// A coordinate as a whole number, its fraction dropped.
std::string whole(double value)
{
    if (!std::isfinite(value))
        return "0";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// Stops the run where its model went away during a wait that is no worker's.
void requireAlive(const QPointer<AppModel> &model)
{
    if (!model)
        throw OwnerGone();
}

} // namespace

std::string LiveCheck::captureDetail(const ScreenSnapshot &snapshot)
{
    return whole(snapshot.mapping.pixelSize.width) + "\u00D7" +
           whole(snapshot.mapping.pixelSize.height) + " px, " +
           std::to_string(snapshot.jpegBase64.size() / 1024) + " KB";
}

bool LiveCheck::pointingLanded(const Rect &panel, Point target)
{
    return std::abs(panel.minX() + kOrbInset - target.x) < kPointingTolerance ||
           std::abs(panel.maxX() - kOrbInset - target.x) < kPointingTolerance;
}

std::string LiveCheck::catalogueDetail(const std::vector<TaskResult> &results)
{
    std::vector<std::string> failed, skipped;
    size_t passed = 0;
    for (const TaskResult &result : results) {
        if (result.status == "pass")
            ++passed;
        else if (result.status == "fail")
            failed.push_back(result.id);
        else if (result.status == "skipped")
            skipped.push_back(result.id);
    }
    return std::to_string(passed) + "/" + std::to_string(results.size()) +
           " passed; failed: " + (failed.empty() ? "none" : joined(failed, ", ")) +
           "; skipped: " + joined(skipped, ", ");
}

std::string LiveCheck::dictationStatus(const QString &heard)
{
    // The engine's own error texts name dictation and Ondrix: they must not pass as heard.
    if (heard.startsWith(QLatin1String(kErrorPrefix)))
        return "fail";
    const QString lower = heard.toLower();
    return lower.contains(QLatin1String("dictation")) || lower.contains(QLatin1String("ondrix"))
               ? "pass"
               : "fail";
}

QCoro::Task<> LiveCheck::run(std::shared_ptr<OndrixEngine> engine, AppModel &model,
                             std::filesystem::path out, Devices devices)
{
    const QPointer<AppModel> alive(&model);
    LiveCheckReport report(std::move(out));
    PrivacyGrants *grants = devices.grants;

    struct Keys
    {
        bool anthropic = false;
        bool composio = false;
    };
    // What live checks that were killed left of the devices', before this one makes its own.
    QCoro::Task<Keys> readingKeys =
        onWorkerThread(&model, [engine, removeLeftovers = devices.removeLeftovers] {
            if (removeLeftovers)
                removeLeftovers();
            return Keys{engine->hasAnthropicKey(), engine->hasComposioKey()};
        });
    const Keys keys = co_await readingKeys;

    // 1 and 2: a reply of the model, then a web search, each in a fresh conversation.
    if (keys.anthropic) {
        QCoro::Task<Conversation> replying = onWorkerThread(&model, [engine](std::stop_token stop) {
            return converse(*engine, kBasicPrompt, stop);
        });
        const Conversation basic = co_await replying;
        report.record("claude_basic",
                      basic.finalText.find(kBasicToken) != std::string::npos ? "pass" : "fail",
                      basic.detail());

        QCoro::Task<Conversation> searching =
            onWorkerThread(&model, [engine](std::stop_token stop) {
                return converse(*engine,
                                std::string("Use web search to find today's top story on ") +
                                    kNewsAddress + ". Answer in one line with the source link.",
                                stop);
            });
        const Conversation web = co_await searching;
        report.record("claude_web_search", web.usedWeb && !web.finalText.empty() ? "pass" : "fail",
                      web.detail());
    } else {
        report.record("claude_basic", "skipped", kNoAnthropicKey);
    }

    // 3: the app-integration service. Its first error ends the step; what was recorded stays.
    if (keys.composio) {
        try {
            QCoro::Task<std::vector<ComposioConnectedAccount>> listing =
                onWorkerThread(&model, [engine](std::stop_token stop) {
                    return engine->composio()->listConnectedAccounts(true, stop);
                });
            const std::vector<ComposioConnectedAccount> accounts = co_await listing;
            std::vector<std::string> apps;
            for (const ComposioConnectedAccount &account : accounts)
                apps.push_back(account.toolkitSlug);
            const std::string connected = joined(apps, ", ");
            report.record("composio_connections", "pass",
                          connected.empty() ? "none connected" : connected);

            QCoro::Task<std::vector<ComposioTool>> searching =
                onWorkerThread(&model, [engine](std::stop_token stop) {
                    return engine->composio()->searchTools("fetch latest emails", "gmail", 3, stop);
                });
            const std::vector<ComposioTool> tools = co_await searching;
            std::vector<std::string> slugs;
            for (const ComposioTool &tool : tools)
                slugs.push_back(tool.slug);
            report.record("composio_search", tools.empty() ? "fail" : "pass", joined(slugs, ", "));

            const bool gmail = std::any_of(apps.begin(), apps.end(), [](const std::string &app) {
                return lowercased(app) == "gmail";
            });
            if (gmail) {
                QCoro::Task<ComposioExecution> fetching =
                    onWorkerThread(&model, [engine](std::stop_token stop) {
                        return engine->composio()->executeTool(
                            "GMAIL_FETCH_EMAILS", JSONValue::object({{"max_results", 1}}), stop);
                    });
                const ComposioExecution execution = co_await fetching;
                report.record("gmail_fetch_latest", execution.successful ? "pass" : "fail",
                              execution.error ? *execution.error
                                              : graphemePrefix(execution.data.jsonString(false),
                                                               kGmailDataLength));
            } else {
                report.record("gmail_fetch_latest", "skipped", kGmailNotConnected);
            }
        } catch (const std::exception &error) {
            report.record("composio", "fail", error.what());
        }
    } else {
        report.record("composio", "skipped", kNoComposioKey);
    }

    // 4: a picture of the screen, and the companion pointing at its centre.
    QCoro::Task<bool> seeing =
        onWorkerThread(&model, [grants] { return grants->screenRecording(); });
    if (co_await seeing) {
        std::optional<ScreenSnapshot> snapshot;
        try {
            QCoro::Task<ScreenSnapshot> capturing = devices.capture();
            snapshot = co_await capturing;
        } catch (const std::exception &error) {
            report.record("screen_capture", "fail", error.what());
        }
        if (snapshot) {
            report.record("screen_capture", "pass", captureDetail(*snapshot));
            const ScreenMapping &mapping = snapshot->mapping;
            const Point target =
                mapping.screenPoint(mapping.pixelSize.width * 0.5, mapping.pixelSize.height * 0.5);
            devices.companion->start();
            devices.companion->point(target, QString::fromLatin1(kPointingLabel), kPointingSeconds);
            QCoro::Task<> waiting = devices.sleep(2s);
            co_await waiting;
            requireAlive(alive);
            const Rect panel = devices.companionFrame();
            report.record("pointing", pointingLanded(panel, target) ? "pass" : "fail",
                          "target " + whole(target.x) + "," + whole(target.y) + "; companion at " +
                              whole(panel.minX()) + "," + whole(panel.maxY()));
        }
    } else {
        report.record("screen_capture", "skipped", kCannotSee);
    }

    // 5: text pasted into another application and read back from it.
    QCoro::Task<bool> typing = onWorkerThread(&model, [grants] { return grants->accessibility(); });
    if (co_await typing) {
        std::mt19937 generator{std::random_device{}()};
        const int number = 1000 + std::uniform_int_distribution<int>(0, 8999)(generator);
        const QString marker =
            QString::fromLatin1(kInsertionMarkerPrefix) + QString::number(number);
        QCoro::Task<Insertion> inserting = devices.insertIntoEditor(marker);
        const Insertion insertion = co_await inserting;
        requireAlive(alive);
        switch (insertion.outcome) {
        case Insertion::Outcome::declined:
            report.record("insert_into_other_app", "skipped", insertion.text.toStdString());
            break;
        case Insertion::Outcome::failed:
            report.record("insert_into_other_app", "fail", insertion.text.toStdString());
            break;
        case Insertion::Outcome::readBack: {
            // The check's document was empty: anything more, or less, than the marker is text
            // that went somewhere else, or did not arrive.
            std::string detail = "The editor contains: " +
                                 graphemePrefix(insertion.text.toStdString(), kReadBackLength);
            if (!insertion.clipboardKept)
                detail = "The clipboard could not be put back whole. " + detail;
            report.record("insert_into_other_app",
                          insertion.text == marker && insertion.clipboardKept ? "pass" : "fail",
                          detail);
            break;
        }
        }
    } else {
        report.record("insert_into_other_app", "skipped", kCannotType);
    }

    // 6: dictation hears what the computer says.
    QCoro::Task<bool> hearing = onWorkerThread(&model, [grants] { return grants->microphone(); });
    if (co_await hearing) {
        QCoro::Task<QString> listening = devices.listen();
        const QString heard = co_await listening;
        requireAlive(alive);
        report.record("mic_dictation", dictationStatus(heard),
                      heard.isEmpty() ? std::string("Heard nothing (muted speakers or headphones?)")
                                      : "Heard: " + heard.toStdString());
    } else {
        report.record("mic_dictation", "skipped", kNoMicrophone);
    }

    // 7: the task catalogue through the desktop tools, in a sandbox of the workspace that goes
    // afterwards. Rows that open something on screen are left out.
    if (const std::optional<SystemTools::Installed> &system = model.system()) {
        const std::filesystem::path workspace =
            FileAccessPolicy::settingFolder(model.settings().codingWorkspace);
        const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        // The editor's copies of the files it changes, which the sandbox's go with.
        const std::filesystem::path backups = engine->paths().root / "backups";
        QCoro::Task<std::vector<TaskResult>> verifying = onWorkerThread(
            &model, [registry = engine->registry(), computer = system->computer, workspace, now,
                     backups, catalogue = devices.catalogue](std::stop_token stop) {
                // What live checks that were killed left: their sandboxes, events and backups.
                removeLeftoverLiveCheckSandboxes(workspace, backups);
                // Held for the run, so that a start meanwhile leaves this one's alone; a name of
                // its own, whenever another run started.
                const LiveCheckSandbox sandbox = makeLiveCheckSandbox(workspace, now);
                const TaskVerifier verifier(registry, computer, sandbox.path);
                std::vector<TaskResult> results;
                try {
                    results = verifier.run(catalogue(sandbox.path.string()), false, {}, stop);
                } catch (...) {
                    removeLiveCheckSandbox(sandbox, backups);
                    throw;
                }
                removeLiveCheckSandbox(sandbox, backups);
                return results;
            });
        try {
            const std::vector<TaskResult> results = co_await verifying;
            const bool anyFailed =
                std::any_of(results.begin(), results.end(),
                            [](const TaskResult &r) { return r.status == "fail"; });
            report.record("mac_task_catalog", anyFailed ? "fail" : "pass",
                          catalogueDetail(results));
        } catch (const std::exception &error) {
            report.record("mac_task_catalog", "fail", error.what());
        }
    }

    report.record("done", "info", "Live check finished");
}

} // namespace ondrix
