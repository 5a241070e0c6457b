#pragma once
// The bottom of the ask panel: the message box with its send or stop button, and a row of
// actions: the screenshot toggle, dictation, Copy and Insert for the last answer (only while no
// request runs), and handing the request to a background task. It reads and writes the chat
// model's input, screenshot toggle and run state; dictation and insertion are requests its host
// carries out through the application model. GUI thread only.

#include <QString>
#include <QWidget>

class QToolButton;

namespace ondrix {

class ChatModel;
class MessageBox;

class AskInputArea final : public QWidget
{
    Q_OBJECT

public:
    // The buttons, by object name.
    static constexpr const char *kSendButton = "sendButton";
    static constexpr const char *kStopButton = "stopButton";
    static constexpr const char *kScreenButton = "screenButton";
    static constexpr const char *kDictateButton = "dictateButton";
    static constexpr const char *kCopyButton = "copyButton";
    static constexpr const char *kInsertButton = "insertButton";
    static constexpr const char *kBackgroundButton = "backgroundButton";

    // How long the companion says "Copied", in seconds.
    static constexpr double kCopiedSeconds = 1.5;

    // `chat` must outlive the area.
    explicit AskInputArea(ChatModel &chat, QWidget *parent = nullptr);
    ~AskInputArea() override;

    MessageBox *messageBox() const { return m_box; }

    // The send steps: nothing unless the chat can send; else the box's text goes with the
    // screenshot toggle's choice, and the toggle is turned off.
    void send();

signals:
    // Dictation into the message box is to start or finish.
    void dictationRequested();
    // `answer` is to be pasted into the application the user was in.
    void insertRequested(const QString &answer);

private:
    void inputChanged();
    void runStateChanged();
    void dictatingChanged();
    void answerChanged();
    void copyAnswer();
    QToolButton *actionButton(const char *objectName, const QString &title, const QString &symbol,
                              const QString &help);

    ChatModel &m_chat;
    MessageBox *m_box;         // child
    QToolButton *m_send;       // child
    QToolButton *m_stop;       // child
    QToolButton *m_screen;     // child
    QToolButton *m_dictate;    // child
    QToolButton *m_copy;       // child
    QToolButton *m_insert;     // child
    QToolButton *m_background; // child
    // The box is being filled from the chat model's input.
    bool m_updatingBox = false;
};

} // namespace ondrix
