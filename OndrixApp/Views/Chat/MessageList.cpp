#include "OndrixApp/Views/Chat/MessageList.h"

#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Views/Chat/VisualEffectBackground.h"
#include "OndrixApp/Views/FrameTimer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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

// What the list scrolls: the rows, on the backdrop once the list has one. Its contents hang from
// the top, so a row that grows repaints only itself and what it newly covers; and drawing the
// backdrop itself, it is opaque: its repaints stop here instead of reaching the backdrop and the
// panel, and a scroll moves its pixels instead of painting them again.
class TranscriptContent final : public QWidget
{
public:
    TranscriptContent() { setAttribute(Qt::WA_StaticContents); }

    void setBackdrop(VisualEffectBackground *backdrop)
    {
        m_backdrop = backdrop;
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_backdrop)
            return;
        QPainter painter(this);
        m_backdrop->drawUnder(painter, *this, event->region());
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Across its width the backdrop is not the same everywhere (its outline): a new width
        // shows it anew. Down its height it is, so a taller list only paints what it adds.
        if (event->oldSize().width() != width())
            update();
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            update();
    }

private:
    QPointer<VisualEffectBackground> m_backdrop;
};

// The application's style, but a scroll bar drawn in bands of a few rows, and only the bands
// that need painting. Qt's raster engine hands every fill of 96 spans or more to its thread pool
// (a row of an outlined shape is three spans or more: a band of 64 rows was still too tall), and
// the transcript's scroll bar repaints with every frame of a scroll: waking the pool's threads
// for it cost more than the drawing. In bands the same pixels are drawn on the GUI thread alone.
class BandedScrollBarStyle final : public QProxyStyle
{
public:
    static constexpr int kBandRows = 24;

    using QProxyStyle::QProxyStyle;

    // What the next drawing is to cover, in the scroll bar's coordinates; all when empty.
    void setDirty(const QRegion &dirty) { m_dirty = dirty; }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        if (control != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect area = option->rect;
        for (int top = area.top(); top <= area.bottom(); top += kBandRows) {
            const QRect band(area.left(), top, area.width(),
                             std::min(kBandRows, area.bottom() + 1 - top));
            if (!m_dirty.isEmpty() && !m_dirty.intersects(band))
                continue;
            painter->save();
            painter->setClipRect(band, Qt::IntersectClip);
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            painter->restore();
        }
    }

private:
    QRegion m_dirty;
};

// The transcript's scroll bar. It moves with every frame while the list follows a streaming
// answer: only where its handle was and is now is painted again, in bands.
class TranscriptScrollBar final : public QScrollBar
{
public:
    TranscriptScrollBar()
        : QScrollBar(Qt::Vertical),
          m_style(new BandedScrollBarStyle(QStyleFactory::create(QApplication::style()->name())))
    {
        m_style->setParent(this);
        setStyle(m_style);
    }

    // Like the content, with a backdrop the scroll bar draws it under itself and is opaque: its
    // repaints, many while the list scrolls, then never reach the panel (whose own fill of a
    // tall strip would go to the thread pool again).
    void setBackdrop(VisualEffectBackground *backdrop)
    {
        m_backdrop = backdrop;
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop != nullptr);
        update();
    }

protected:
    void sliderChange(SliderChange change) override
    {
        const QRect before = m_handle;
        m_handle = handle();
        // The groove and the arrows stay as they are when the value or the range changes: the
        // handle's old and new places are all that change.
        if ((change == SliderValueChange || change == SliderRangeChange) && before.isValid() &&
            m_handle.isValid()) {
            update(QRegion(before) + m_handle);
            return;
        }
        QScrollBar::sliderChange(change);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollBar::resizeEvent(event);
        m_handle = handle();
    }

    void paintEvent(QPaintEvent *event) override
    {
        if (m_backdrop) {
            QPainter painter(this);
            m_backdrop->drawUnder(painter, *this, event->region());
        }
        m_style->setDirty(event->region());
        QScrollBar::paintEvent(event);
        m_style->setDirty(QRegion());
    }

private:
    QRect handle() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }

    BandedScrollBarStyle *m_style; // child
    QRect m_handle;                // where the handle was drawn last
    QPointer<VisualEffectBackground> m_backdrop;
};

} // namespace

MessageList::MessageList(ChatModel &chat, ChatItemView::FixRunner onFix, QWidget *parent)
    : QScrollArea(parent), m_chat(chat), m_onFix(std::move(onFix)),
      m_content(new TranscriptContent), m_stack(new QVBoxLayout(m_content)), m_easing(easeOut())
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBar(new TranscriptScrollBar);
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

    connect(&m_chat, &ChatModel::itemsChanged, this, &MessageList::reconcile);
    connect(&m_chat, &ChatModel::itemChanged, this, &MessageList::rowChanged);
    // The end of a turn shows at once: whatever reads the rows then sees the whole answer.
    connect(&m_chat, &ChatModel::isRunningChanged, this, [this](bool running) {
        if (!running)
            applyChanges();
    });
    reconcile();
}

MessageList::~MessageList()
{
    if (FrameTimer::isSubscribed(this))
        m_chat.setTakenEachFrame(false);
}

ChatItemView *MessageList::row(int index) const
{
    return index >= 0 && index < rowCount() ? m_rows[std::size_t(index)] : nullptr;
}

void MessageList::setBackdrop(VisualEffectBackground *backdrop)
{
    static_cast<TranscriptContent *>(m_content)->setBackdrop(backdrop);
    static_cast<TranscriptScrollBar *>(verticalScrollBar())->setBackdrop(backdrop);
}

void MessageList::reconcile()
{
    // Every row is brought in line here, those waiting for a frame too.
    m_changed.clear();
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
    if (index < 0 || std::size_t(index) >= m_chat.items().size())
        return;
    m_changed.insert(index);
    followEnd();
}

void MessageList::applyChanges()
{
    const std::vector<ChatItem> &items = m_chat.items();
    const std::set<int> changed = std::exchange(m_changed, {});
    for (const int index : changed) {
        const auto at = std::size_t(index);
        if (at >= items.size())
            continue;
        if (at >= m_rows.size() ||
            ChatRows::keyOf(m_rows[at]->item()) != ChatRows::keyOf(items[at])) {
            reconcile();
            return;
        }
        m_rows[at]->setItem(items[at]);
    }
}

void MessageList::followEnd()
{
    m_followPending = true;
    scheduleFrame();
}

void MessageList::scheduleFrame()
{
    // On the timer the companion's animations share, a frame wakes the GUI thread once; while
    // frames come, they take the model's events (a streamed delta wakes nothing of its own).
    if (!FrameTimer::isSubscribed(this)) {
        FrameTimer::subscribe(this, [this] { frame(); });
        m_chat.setTakenEachFrame(true);
    }
}

void MessageList::frame()
{
    m_chat.takeEvents();
    // The scroll steps before this frame's changes touch the rows: what it moves was painted
    // already, and is moved rather than painted again.
    const bool scrolling = m_scrollClock.isValid() && stepScroll();
    applyChanges();
    // Laid out now, so that this frame paints once: a round of layout requests for each level
    // a change climbs (a block's request leads to its row's, the row's to the content's, the
    // content's to the scroll view's range).
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (m_followPending) {
        QScrollBar *bar = verticalScrollBar();
        if (bar->value() == bar->maximum()) {
            m_followPending = false;
            m_scrollClock.invalidate();
        } else if (!scrolling) {
            // From here to the end, which the next frames follow as it moves on.
            m_scrollFrom = bar->value();
            m_scrollClock.start();
        }
    }
    if (!m_followPending && m_changed.empty()) {
        FrameTimer::unsubscribe(this);
        m_chat.setTakenEachFrame(false);
    }
}

bool MessageList::stepScroll()
{
    QScrollBar *bar = verticalScrollBar();
    const double progress =
        std::min(1.0, double(m_scrollClock.nsecsElapsed()) / 1e6 / kScrollMilliseconds);
    const double eased = m_easing.valueForProgress(progress);
    bar->setValue(int(std::lround(m_scrollFrom + (bar->maximum() - m_scrollFrom) * eased)));
    if (progress < 1.0)
        return true;
    m_scrollClock.invalidate();
    return false;
}

} // namespace ondrix
