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
#include <functional>
#include <vector>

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

// The application's style, but the drawing of a scroll bar is handed to the scroll bar itself
// when it asks for it: QScrollBar hands its style the option with what is hovered and pressed,
// which it alone knows.
class HandingScrollBarStyle final : public QProxyStyle
{
public:
    // Paints a scroll bar as the style would: the option and the painter the scroll bar handed
    // its style.
    using Painting = std::function<void(const QStyleOptionSlider &, QPainter &)>;

    using QProxyStyle::QProxyStyle;

    void setPainting(Painting painting) { m_painting = std::move(painting); }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control == CC_ScrollBar && slider && m_painting)
            m_painting(*slider, *painter);
        else
            QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    Painting m_painting;
};

// The transcript's scroll bar. It moves with every frame while the list follows a streaming
// answer, so it keeps what the style draws as pictures and a repaint only copies them: the groove,
// the handle and the arrows, each at its place and in the order the style draws them (the handle
// over the groove, the arrows over the handle's outline where it touches them), so that laid over
// one another they are the style's own drawing. Each is drawn again only when what it shows
// changed: the size, the handle's length, the state (hovered, pressed, enabled, focused, active)
// and which part is hovered or pressed, the palette, the style or the screen's scale. When the
// value or the range changes, only where the handle was and is now is painted again.
class TranscriptScrollBar final : public QScrollBar
{
public:
    TranscriptScrollBar()
        : QScrollBar(Qt::Vertical),
          m_style(new HandingScrollBarStyle(QStyleFactory::create(QApplication::style()->name())))
    {
        m_style->setParent(this);
        // QScrollBar hands its style the option with what is hovered and pressed, which it
        // alone knows: the pictures are drawn and copied there.
        m_style->setPainting([this](const QStyleOptionSlider &option, QPainter &painter) {
            paintFromPictures(option, painter);
        });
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
        // handle's old and new places (as far as it draws around itself) are all that change.
        if ((change == SliderValueChange || change == SliderRangeChange) && before.isValid() &&
            m_handle.isValid()) {
            if (m_handle != before) {
                // Two rectangles: cheaper to hand over than their region.
                update(reach(before));
                update(reach(m_handle));
            }
            return;
        }
        QScrollBar::sliderChange(change);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QScrollBar::resizeEvent(event);
        m_handle = handle();
    }

    void changeEvent(QEvent *event) override
    {
        QScrollBar::changeEvent(event);
        // The style's measures may be others now.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
            event->type() == QEvent::LayoutDirectionChange) {
            m_track = {};
            m_handle = handle();
        }
    }

    void paintEvent(QPaintEvent *event) override
    {
        m_dirty = event->region();
        QScrollBar::paintEvent(event);
        m_dirty = QRegion();
    }

private:
    // How far past its rectangle a part of the bar may draw: a one-pixel pen's outline of a
    // rectangle lies to its right and below it, and the handle's begins a row above it.
    static constexpr int kReach = 2;
    static constexpr int kBandRows = 24;

    static QRect reach(const QRect &rect)
    {
        return rect.adjusted(-kReach, -kReach, kReach, kReach);
    }

    // What the pictures show, but for where the handle is and how long it is.
    struct Look
    {
        QSize size;
        QStyle::State state;
        QStyle::SubControls active;
        qint64 palette = 0;
        const QStyle *style = nullptr;
        qreal scale = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Look &) const = default;
    };

    // The handle's track, for a size, range and page: where the handle is at the minimum, and
    // how far it moves from there to the maximum.
    struct Track
    {
        QSize size;
        int minimum = 0;
        int maximum = 0;
        int page = 0;
        QRect first;
        int travel = 0;
    };

    // Where the handle is. The style is asked once for each size, range and page; a new value
    // alone moves the handle along the track it gave, as the style places it there.
    QRect handle()
    {
        const bool measured = m_track.first.isValid() && m_track.size == size() &&
                              m_track.minimum == minimum() && m_track.maximum == maximum() &&
                              m_track.page == pageStep();
        if (!measured || orientation() != Qt::Vertical || invertedAppearance()) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            if (orientation() != Qt::Vertical || invertedAppearance())
                return style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                               QStyle::SC_ScrollBarSlider, this);
            option.sliderPosition = option.sliderValue = minimum();
            m_track = {size(), minimum(), maximum(), pageStep(), {}, 0};
            m_track.first = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, this);
            const QRect groove = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarGroove, this);
            m_track.travel = std::max(0, groove.bottom() - m_track.first.bottom());
        }
        return m_track.first.translated(0, QStyle::sliderPositionFromValue(minimum(), maximum(),
                                                                           sliderPosition(),
                                                                           m_track.travel));
    }

    // What QScrollBar::paintEvent has the style draw: the backdrop, then the pictures copied,
    // for each rectangle of the paint event's region.
    void paintFromPictures(const QStyleOptionSlider &option, QPainter &painter)
    {
        if (style()->styleHint(QStyle::SH_ScrollBar_Transient, &option, this)) {
            // A bar that fades in and out is the style's own animation: drawn by it every time.
            if (m_backdrop)
                m_backdrop->drawUnder(painter, *this, m_dirty);
            m_style->baseStyle()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
            return;
        }
        m_handle = handle();
        drawPictures(option);
        const QRect handlePlace = reach(m_handle);
        // One rectangle at a time, and without smoothing (which a copy of the same size does not
        // need): each copy is then a plain blend of memory, never a fill of the raster engine's
        // spans (which it would hand to its thread pool). The painter QScrollBar hands its style
        // asks for smoothing.
        for (const QRect &rect : m_dirty.isEmpty() ? QRegion(this->rect()) : m_dirty) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.setClipRect(rect, Qt::IntersectClip);
            if (m_backdrop)
                m_backdrop->drawUnder(painter, *this, rect);
            copy(painter, m_groove, QPoint(), rect);
            copy(painter, m_handlePicture, handlePlace.topLeft(), rect);
            for (const QRect &arrow : m_arrowPlaces)
                copy(painter, m_arrows, QPoint(), rect & arrow);
            painter.restore();
        }
    }

    // Draws the pictures again where what they show changed.
    void drawPictures(const QStyleOptionSlider &option)
    {
        const Look look{
            size(),  option.state,        option.activeSubControls, option.palette.cacheKey(),
            style(), devicePixelRatioF(), option.direction};
        if (look != m_look || m_groove.isNull()) {
            m_look = look;
            m_handlePicture = QImage();
            m_groove = picture(option,
                               QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddPage |
                                   QStyle::SC_ScrollBarSubPage | QStyle::SC_ScrollBarFirst |
                                   QStyle::SC_ScrollBarLast,
                               rect());
            m_arrows =
                picture(option, QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine, rect());
            m_arrowPlaces.clear();
            for (const QStyle::SubControl arrow :
                 {QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddLine}) {
                if (option.subControls & arrow)
                    m_arrowPlaces.push_back(
                        reach(style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, this)));
            }
        }
        if (m_handlePicture.isNull() || m_handle.size() != m_handleSize) {
            m_handleSize = m_handle.size();
            m_handlePicture = picture(option, QStyle::SC_ScrollBarSlider, reach(m_handle));
        }
    }

    // The sub-controls `parts` of the bar as the style draws them, the piece `area` (in the bar's
    // coordinates) on a transparent picture at the screen's scale. Drawn in bands of a few rows,
    // each a device of its own over the picture's rows: Qt's raster engine hands every fill of
    // 96 spans or more to its thread pool (a row of an outlined shape is three spans or more),
    // and waking the pool's threads costs more than the drawing. A clip would not do, as the
    // style sets clips of its own in place of the painter's.
    QImage picture(const QStyleOptionSlider &option, QStyle::SubControls parts, const QRect &area)
    {
        const qreal scale = devicePixelRatioF();
        QImage image((QSizeF(area.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(scale);
        if (!(option.subControls & parts))
            return image;
        QStyleOptionSlider layer = option;
        layer.subControls = option.subControls & parts;
        uchar *const bits = image.bits();
        for (int top = 0; top < image.height(); top += kBandRows) {
            QImage band(bits + qsizetype(top) * image.bytesPerLine(), image.width(),
                        std::min(kBandRows, image.height() - top), image.bytesPerLine(),
                        image.format());
            band.setDevicePixelRatio(scale);
            QPainter painter(&band);
            painter.translate(-QPointF(area.topLeft()) - QPointF(0, top / scale));
            m_style->baseStyle()->drawComplexControl(QStyle::CC_ScrollBar, &layer, &painter, this);
        }
        return image;
    }

    // Copies the part of `picture`, whose top left corner lies at `at`, that falls in `rect`.
    static void copy(QPainter &painter, const QImage &picture, QPoint at, const QRect &rect)
    {
        const qreal scale = picture.devicePixelRatio();
        const QRect part = rect & QRect(at, (QSizeF(picture.size()) / scale).toSize());
        if (part.isEmpty())
            return;
        const QPoint from = part.topLeft() - at;
        painter.drawImage(QPointF(part.topLeft()), picture,
                          QRectF(from.x() * scale, from.y() * scale, part.width() * scale,
                                 part.height() * scale));
    }

    HandingScrollBarStyle *m_style; // child
    QRect m_handle;                 // where the handle is
    Track m_track;
    QPointer<VisualEffectBackground> m_backdrop;
    QRegion m_dirty; // what the paint event under way covers
    // The pictures, and what they show.
    Look m_look;
    QSize m_handleSize;
    QImage m_groove;                  // the groove, at the bar's size
    QImage m_handlePicture;           // the handle and as far as it draws around it
    QImage m_arrows;                  // the arrows, at the bar's size
    std::vector<QRect> m_arrowPlaces; // where m_arrows holds something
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
