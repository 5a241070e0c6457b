#include "OndrixApp/Views/Chat/MessageList.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Services/WorkerHop.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ondrix {

namespace {

constexpr int kInset = 12;
constexpr int kSpacing = 10;

// The platform's ease-out: fast at first, slowing to the end.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

MessageList::MessageList(ChatModel &chat, ChatItemView::FixRunner onFix, QWidget *parent)
    : QScrollArea(parent), m_chat(chat), m_onFix(std::move(onFix)), m_content(new QWidget),
      m_stack(new QVBoxLayout(m_content)), m_scroll(verticalScrollBar(), "value")
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stack->setContentsMargins(kInset, kInset, kInset, kInset);
    m_stack->setSpacing(kSpacing);
    // After the rows, the 1-pixel "bottom" the list scrolls to; the rows hang from the top.
    auto *bottom = new QWidget(m_content);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(1);
    m_stack->addWidget(bottom);
    m_stack->addStretch(1);
    setWidget(m_content);
    // The panel's backdrop and its outline show through (setWidget() turned the content's
    // filling on).
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);

    m_scroll.setDuration(kScrollMilliseconds);
    m_scroll.setEasingCurve(easeOut());
    connect(&m_scroll, &QPropertyAnimation::finished, this, [this] {
        // The end may have moved on while the scroll ran.
        if (verticalScrollBar()->value() < verticalScrollBar()->maximum())
            animateToEnd();
        else
            m_followPending = false;
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_followPending)
            animateToEnd();
    });

    connect(&m_chat, &ChatModel::itemsChanged, this, &MessageList::reconcile);
    connect(&m_chat, &ChatModel::itemChanged, this, &MessageList::rowChanged);
    reconcile();
}

MessageList::~MessageList() = default;

ChatItemView *MessageList::row(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[std::size_t(index)] : nullptr;
}

void MessageList::reconcile()
{
    const std::vector<ChatItem> &items = m_chat.items();
    std::vector<ChatRows::Key> shown;
    shown.reserve(m_rows.size());
    for (const ChatItemView *row : m_rows)
        shown.push_back(ChatRows::keyOf(row->item()));
    const std::vector<bool> kept = ChatRows::kept(shown, items);
    // Rows past the transcript's end go; so does every row whose item is another one now.
    for (std::size_t i = items.size(); i < m_rows.size(); ++i)
        delete m_rows[i];
    m_rows.resize(std::min(m_rows.size(), items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i < m_rows.size() && kept[i]) {
            m_rows[i]->setItem(items[i]);
            continue;
        }
        auto *view = new ChatItemView(items[i], m_onFix, m_content);
        // Shown at once, not a turn of the event loop later as a layout would.
        view->show();
        if (i < m_rows.size()) {
            // The layout hands back the item that held the old row; it is ours to free.
            delete m_stack->replaceWidget(m_rows[i], view);
            delete m_rows[i];
            m_rows[i] = view;
        } else {
            m_stack->insertWidget(int(i), view);
            m_rows.push_back(view);
        }
    }
    followEnd();
}

void MessageList::rowChanged(int index)
{
    const std::vector<ChatItem> &items = m_chat.items();
    if (index < 0 || std::size_t(index) >= items.size())
        return;
    const auto at = std::size_t(index);
    if (at >= m_rows.size() || ChatRows::keyOf(m_rows[at]->item()) != ChatRows::keyOf(items[at])) {
        reconcile();
        return;
    }
    m_rows[at]->setItem(items[at]);
    followEnd();
}

void MessageList::followEnd()
{
    if (m_followPending)
        return;
    m_followPending = true;
    // Once the changes of this turn of the event loop are made, the list is laid out and the
    // scroll starts from there: two rounds of layout requests, as the rows' request leads to one
    // of the scroll view. A range that changes while the scroll runs retargets it.
    postToGuiThread(this, [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        animateToEnd();
    });
}

void MessageList::animateToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    if (m_scroll.state() == QAbstractAnimation::Running) {
        m_scroll.setEndValue(bar->maximum());
        return;
    }
    if (bar->value() == bar->maximum()) {
        m_followPending = false;
        return;
    }
    m_scroll.setStartValue(bar->value());
    m_scroll.setEndValue(bar->maximum());
    m_scroll.start();
}

} // namespace ondrix
