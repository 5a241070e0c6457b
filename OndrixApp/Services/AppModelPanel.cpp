// The ask panel's part of the model: its content and its focus rules.

#include "OndrixApp/Chat/AskView.h"
#include "OndrixApp/Chat/ChatModel.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/AppModel.h"
#include "OndrixApp/Services/ApprovalCenter.h"

#include <QPointer>

namespace ondrix {

QWidget *AppModel::makeAskView()
{
    auto *view = new AskView(*this, *m_chat, *m_approvals);
    const QPointer<AppModel> self(this);
    view->onClose = [self] {
        if (self)
            self->hideAskPanel();
    };
    connect(AppEvents::shared(), &AppEvents::ondrixFocusInput, view, &AskView::focusInput);
    return view;
}

void AppModel::askPanelResignedKey()
{
    // The panel keeps showing until its focus rules are built here.
}

} // namespace ondrix
