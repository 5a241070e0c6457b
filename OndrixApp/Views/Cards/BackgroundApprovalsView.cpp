/*
 * Keeps a scrolling column of approval cards in step with the background requests of the centre.
 * The constructor builds the column, subscribes to the centre's change signal and fills the rows
 * once; after that each change runs the same update. That pass drops rows whose request has gone,
 * adds or moves rows to match the centre's order, and reports when the last one leaves. The map
 * from request id to row lets a card survive changes to its neighbours.
 */
#include "OndrixApp/Views/Cards/BackgroundApprovalsView.h"

#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/FontSize.h"

#include <QLabel>
#include <QVBoxLayout>
#include <set>

namespace ondrix {

namespace {

QColor secondaryColor(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(colour.alphaF() * 0.55f);
    return colour;
}

void paintSecondary(QLabel *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    label->setPalette(palette);
}

} // namespace

BackgroundApprovalsView::BackgroundApprovalsView(ApprovalCenter &center,
                                                 std::function<void()> onEmpty, QWidget *parent)
    : QScrollArea(parent), m_center(center), m_onEmpty(std::move(onEmpty))
{
    setMinimumSize(kMinimumSize);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto *column = new QWidget;
    m_rows = new QVBoxLayout(column);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(10);
    m_rows->setAlignment(Qt::AlignTop);
    m_empty = new QLabel(QStringLiteral("Nothing waiting for approval."), column);
    m_empty->setObjectName(QStringLiteral("empty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(30, 30, 30, 30);
    paintSecondary(m_empty);
    m_rows->addWidget(m_empty);
    setWidget(column);

    connect(&m_center, &ApprovalCenter::pendingChanged, this, &BackgroundApprovalsView::update);
    // The count is set first, so the first update() compares equal counts and cannot call onEmpty.
    m_count = m_center.background().size();
    update();
}

QList<ApprovalCard *> BackgroundApprovalsView::cards() const
{
    QList<ApprovalCard *> cards;
    for (int i = 0; i < m_rows->count(); ++i) {
        // Walks the layout and not the map, which is sorted by id and does not know the order on
        // screen.
        if (QWidget *row = m_rows->itemAt(i)->widget(); row && row != m_empty)
            cards.append(row->findChild<ApprovalCard *>());
    }
    return cards;
}

void BackgroundApprovalsView::update()
{
    const std::vector<ApprovalRequest> requests = m_center.background();

    std::set<UUID> waiting;
    for (const ApprovalRequest &request : requests)
        waiting.insert(request.id);
    for (auto it = m_row.begin(); it != m_row.end();) {
        if (waiting.contains(it->first)) {
            ++it;
            continue;
        }
        // Deletion waits for the event loop, because the answering button may sit in this very row
        // with its click still being handled. The row therefore leaves the layout and is hidden at
        // once.
        it->second->deleteLater();
        m_rows->removeWidget(it->second);
        it->second->hide();
        it = m_row.erase(it);
    }

    // Rows in the centre's order after the empty text; new requests get a new row.
    int index = 1;
    for (const ApprovalRequest &request : requests) {
        // operator[] adds a null pointer for a new id, and the reference stores the new row
        // straight into the map.
        QWidget *&row = m_row[request.id];
        if (!row) {
            row = new QWidget(widget());
            auto *stack = new QVBoxLayout(row);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            auto *caption = new QLabel(QStringLiteral("Background task"), row);
            caption->setObjectName(QStringLiteral("caption"));
            caption->setTextFormat(Qt::PlainText);
            caption->setFont(sizedFont(caption->font(), 10, QFont::Medium));
            paintSecondary(caption);
            stack->addWidget(caption);
            // The card's buttons answer through the centre, which then takes the row away.
            stack->addWidget(ApprovalCard::answeringThrough(m_center, request, row));
        }
        // A new row has index -1 and is inserted. With A, B and C shown and B gone, C is already
        // at 2 and stays untouched.
        if (m_rows->indexOf(row) != index) {
            m_rows->removeWidget(row);
            m_rows->insertWidget(index, row);
        }
        row->show();
        ++index;
    }
    m_empty->setVisible(requests.empty());

    // Runs last, with the rows and the count settled, so the callback sees the finished state.
    const size_t previous = std::exchange(m_count, requests.size());
    if (m_count == 0 && previous != 0 && m_onEmpty)
        m_onEmpty();
}

} // namespace ondrix
