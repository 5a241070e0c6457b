#pragma once
// The card of one pending approval: what the call wants to do (title, command or details) and
// its buttons, Deny, Allow for this conversation (when offered) and the main Allow once or
// Approve. Escape denies, Return presses the main button. Everything it shows from the request
// is plain text, never markup: commands and inputs come from the model.
//
// A widget: GUI thread only. A card of the approvals centre answers through it (answeringThrough):
// onDecide resolves the request with the decision, onAllowAlways approves it for the rest of
// the conversation.

#include "OndrixApp/Services/ApprovalRequest.h"

#include <QWidget>
#include <functional>

class QPushButton;

namespace ondrix {

class ApprovalCenter;

class ApprovalCard final : public QWidget
{
    Q_OBJECT

public:
    // `onDecide` receives true to approve, false to deny. `onAllowAlways`, when given, adds the
    // button that allows the tool for the rest of the conversation (never for an irreversible
    // call). Each is called at most once: the buttons are disabled after a decision.
    ApprovalCard(ApprovalRequest request, std::function<void(bool approved)> onDecide,
                 std::function<void()> onAllowAlways = {}, QWidget *parent = nullptr);

    // A card whose buttons resolve `request` in `center`. The centre may go before the card.
    static ApprovalCard *answeringThrough(ApprovalCenter &center, ApprovalRequest request,
                                          QWidget *parent);

    const ApprovalRequest &request() const { return m_request; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void decide(bool approved);
    void allowAlways();
    void disableButtons();

    ApprovalRequest m_request;
    std::function<void(bool)> m_onDecide;
    std::function<void()> m_onAllowAlways;
    QList<QPushButton *> m_buttons; // children
};

} // namespace ondrix
