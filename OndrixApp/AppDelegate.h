#pragma once
// The program's spine: it launches the assistant and then builds everything else in one
// bootstrap on the GUI thread. The launch writes its console line, ends this process when another
// one of the user's already runs (handing it this launch's link, or a request to reopen), makes
// the application's shortcuts work, starts the front-app tracker and the notifications, registers
// the ondrix:// links with the desktop and shows the status item in its starting form. The
// bootstrap runs the dictation test when the environment selects it; otherwise it builds the data
// folder and secret store, the engine, the companion session, the application model, the agent's
// app-side and desktop tools, wires the approvals centre and the notifier, starts the model,
// shows the ready status item and opens the home window. The bootstrap's slow steps (the
// keyring's connection, the engine's reading of the data folder) run on a worker.
//
// It also answers the status menu's commands, the links of the ondrix:// scheme (once the model
// exists; earlier ones are dropped), reopening, and shows the background approvals window. What
// a link or a background task brings up never takes the keyboard from the application in front.
//
// GUI thread only; made once by the program's entry point and kept until the event loop ends.

#include "OndrixApp/Services/LaunchMode.h"
#include "OndrixApp/Views/Menus/StatusMenu.h"
#include "OndrixCore/OndrixEngine.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

namespace ondrix {

class AppModel;
class AppViews;
class BackgroundApprovalsWindow;
class SingleInstance;
class StatusItem;

class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    // `arguments`: the program's command-line arguments without its name (a link, when the
    // desktop started it for one). `mode`: what the environment selected.
    AppDelegate(QStringList arguments, LaunchMode mode);
    // Lets go of the model before the engine it reads.
    ~AppDelegate() override;

    // The launch sequence. Returns false when this process must end at once (another instance
    // runs and has this launch's link), before anything is shown; otherwise returns before the
    // bootstrap has finished.
    bool applicationDidFinishLaunching();

    // The application model once the bootstrap has built and attached it; null before.
    AppModel *model() const { return m_model.get(); }
    // The status item; null until launched.
    StatusItem *statusItem() const { return m_statusItem.get(); }
    // The background approvals window once it was first shown; null before.
    BackgroundApprovalsWindow *approvalWindow() const { return m_approvalWindow.get(); }

    // The user started the program again: opens the home window once the model exists.
    void applicationShouldHandleReopen();
    // Links handed to the program: the first is handled when the model exists (URLHandler).
    void openURLs(const std::vector<std::string> &urls);
    // Makes the background approvals window when needed and brings it to the front. It takes
    // the keyboard only when `takeFocus`: the user asked for it (the status menu, a click on the
    // notification), not when a task's request comes in while they type elsewhere.
    void showApprovalWindow(bool takeFocus);

private:
    QCoro::Task<> bootstrap();
    // Transcribes the dictation test's audio file and writes the text, or "ERROR: " and why.
    QCoro::Task<> runDictationTest();
    // Shows the status item (made the first time) with a new menu in its starting or ready form.
    void setUpStatusItem(bool ready);
    // What the status menu is built from, read now.
    StatusMenu::State menuState() const;
    // Carries out a status menu command.
    void perform(StatusMenu::Command command);
    // A later launch handed over `message`: a link, or "reopen".
    void received(const QString &message);

    QStringList m_arguments;
    LaunchMode m_mode;
    std::unique_ptr<SingleInstance> m_instance;
    std::shared_ptr<OndrixEngine> m_engine;
    std::unique_ptr<AppModel> m_model;
    // The model's panel, companion and windows; they go before the model.
    std::unique_ptr<AppViews> m_views;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<BackgroundApprovalsWindow> m_approvalWindow;
};

} // namespace ondrix
