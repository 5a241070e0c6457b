#pragma once
// The top row of the ask panel: the orb, "Ondrix", the model menu, a spinner while a request
// runs, and six icon buttons (Ondrix Home, new conversation with Ctrl+N, background tasks,
// automations, settings, close). It starts a new conversation itself; the other buttons and the
// model menu are requests its host carries out through the application model. GUI thread only.

#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QWidget>
#include <string>
#include <vector>

class QMenu;
class QToolButton;

namespace ondrix {

class ActivitySpinner;
class ChatModel;

class AskHeader final : public QWidget
{
    Q_OBJECT

public:
    // The icon buttons, by object name.
    static constexpr const char *kHomeButton = "homeButton";
    static constexpr const char *kNewConversationButton = "newConversationButton";
    static constexpr const char *kTasksButton = "tasksButton";
    static constexpr const char *kAutomationsButton = "automationsButton";
    static constexpr const char *kSettingsButton = "settingsButton";
    static constexpr const char *kCloseButton = "closeButton";

    // `chat` must outlive the header.
    explicit AskHeader(ChatModel &chat, QWidget *parent = nullptr);
    ~AskHeader() override;

    // What the model menu offers: the models of the pickers, in order, and the selected id.
    void setModels(const std::vector<ModelInfo> &models, const std::string &selectedID);

    QToolButton *modelButton() const { return m_modelButton; }
    QMenu *modelMenu() const { return m_modelMenu; }
    ActivitySpinner *spinner() const { return m_spinner; }

signals:
    // The user chose a model in the menu.
    void modelChosen(const std::string &id);
    void showHomeRequested();
    void showTasksRequested();
    void showAutomationsRequested();
    void showSettingsRequested();
    void closeRequested();

private:
    QToolButton *iconButton(const char *objectName, const QString &symbol, const QString &help);

    ChatModel &m_chat;
    QToolButton *m_modelButton; // child
    QMenu *m_modelMenu;         // child
    ActivitySpinner *m_spinner; // child
};

} // namespace ondrix
