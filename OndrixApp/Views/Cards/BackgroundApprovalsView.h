#pragma once
// The content of the background approvals window: every approval that a background task waits
// for, in the approvals centre's order, each under the caption "Background task" with its card,
// or "Nothing waiting for approval." when there is none. It follows the centre live; a card stays
// the same widget while its request waits. When the list drains (its count changes to 0, not when
// it is first shown empty) it calls `onEmpty`.
//
// A widget: GUI thread only. The centre must outlive it.

#include "OndrixCore/Foundation/UUID.h"

#include <QScrollArea>
#include <functional>
#include <map>

class QLabel;
class QVBoxLayout;

namespace ondrix {

class ApprovalCard;
class ApprovalCenter;

class BackgroundApprovalsView final : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{380, 200};

    BackgroundApprovalsView(ApprovalCenter &center, std::function<void()> onEmpty,
                            QWidget *parent = nullptr);

    // The cards shown, top to bottom.
    QList<ApprovalCard *> cards() const;

private:
    // Brings the rows in line with the centre's background requests.
    void update();

    ApprovalCenter &m_center;
    std::function<void()> m_onEmpty;
    QVBoxLayout *m_rows;             // the column's layout
    QLabel *m_empty;                 // child of the column
    std::map<UUID, QWidget *> m_row; // by request id; children of the column
    size_t m_count = 0;
};

} // namespace ondrix
