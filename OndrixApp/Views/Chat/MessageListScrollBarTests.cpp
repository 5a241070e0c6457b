// The transcript's scroll bar paints from pictures it keeps of what its style drew: in every
// state it looks like the style's own drawing of the same bar, and a new value or range paints
// again only where the handle was and is, leaving nothing of the old handle behind.

#include "OndrixApp/Views/Chat/MessageList.h"
#include "tests/support/ChatHarness.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A plain scroll bar, drawn by the style itself every time.
class StyleDrawnBar final : public QScrollBar
{
public:
    explicit StyleDrawnBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

    // Made like `bar`: its size, range, page, value, palette and whether it is enabled.
    void copy(const QScrollBar &bar)
    {
        resize(bar.size());
        setPalette(bar.palette());
        setEnabled(bar.isEnabled());
        setRange(bar.minimum(), bar.maximum());
        setPageStep(bar.pageStep());
        setSingleStep(bar.singleStep());
        setValue(bar.value());
    }

    QRect handle() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                       this);
    }
};

// The transcript list, its content taller than it, beside a bar the style draws, in one window.
struct Transcript
{
    Transcript()
        : list(
              *h.chat, [](const FixIt &) {}, &window),
          drawn(&window)
    {
        window.resize(480, 320);
        list.setGeometry(0, 0, 436, 300);
        list.widget()->setMinimumHeight(2000);
        drawn.move(450, 0);
        window.show();
        // Painted only once the window is exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        settle();
        bar = list.verticalScrollBar();
    }

    // What was posted is done now: the list shows or hides its bar for a new range a turn of
    // the event loop later, and what waits to be painted is painted as at the next frame.
    static void settle()
    {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
    }

    test::ChatHarness h;
    QWidget window;
    MessageList list;
    StyleDrawnBar drawn;
    QScrollBar *bar = nullptr;
};

QImage pictureOf(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// The largest difference of one channel between two pictures; past 255 when their sizes differ.
int difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

void hover(QScrollBar &bar, QPoint at)
{
    bar.setAttribute(Qt::WA_UnderMouse, true);
    for (const QEvent::Type type : {QEvent::HoverEnter, QEvent::HoverMove}) {
        QHoverEvent event(type, at, bar.mapToGlobal(at), QPoint(-1, -1));
        QCoreApplication::sendEvent(&bar, &event);
    }
}

QPoint middleOfHandle(const StyleDrawnBar &drawn)
{
    return drawn.handle().center();
}

// The regions paint events of one widget covered.
class PaintedRegions final : public QObject
{
public:
    explicit PaintedRegions(QWidget &widget) : m_widget(widget) { widget.installEventFilter(this); }
    ~PaintedRegions() override { m_widget.removeEventFilter(this); }

    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_widget && event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }

private:
    QWidget &m_widget;
};

QImage rendered(QWidget &widget, const QRegion &region, QImage onto)
{
    // The region's top left corner lands at the offset given.
    widget.render(&onto, region.boundingRect().topLeft(), region);
    return onto;
}

} // namespace

TEST(MessageListScrollBar, LooksLikeTheStylesOwnDrawingOfTheSameBar)
{
    struct Case
    {
        const char *name;
        // Brings the transcript's bar to the case's state (its twin is then made like it).
        std::function<void(Transcript &)> setUp;
        // Done to both bars alike once they are alike; undone by a release of the button.
        std::function<void(QScrollBar &, const StyleDrawnBar &)> act;
    };
    const auto range = [](int maximum, int page, int value) {
        return [=](Transcript &t) {
            t.bar->setRange(0, maximum);
            t.bar->setPageStep(page);
            t.bar->setValue(value);
        };
    };
    const auto at = [](int value) { return [=](Transcript &t) { t.bar->setValue(value); }; };
    const std::vector<Case> cases = {
        {"at the top", at(0), {}},
        {"in the middle", at(850), {}},
        {"at the end", at(1700), {}},
        {"a long range, the shortest handle", range(200000, 300, 123457), {}},
        {"a short range, a long handle", range(40, 300, 17), {}},
        {"a short range at its end", range(40, 300, 40), {}},
        {"the handle hovered", at(500),
         [](QScrollBar &bar, const StyleDrawnBar &drawn) { hover(bar, middleOfHandle(drawn)); }},
        {"an arrow hovered", at(500),
         [](QScrollBar &bar, const StyleDrawnBar &) {
             hover(bar, QPoint(bar.width() / 2, bar.height() - 4));
         }},
        {"the handle pressed", at(1200),
         [](QScrollBar &bar, const StyleDrawnBar &drawn) {
             hover(bar, middleOfHandle(drawn));
             QTest::mousePress(&bar, Qt::LeftButton, {}, middleOfHandle(drawn));
         }},
        {"an arrow pressed", at(300),
         [](QScrollBar &bar, const StyleDrawnBar &) {
             const QPoint arrow(bar.width() / 2, 4);
             hover(bar, arrow);
             QTest::mousePress(&bar, Qt::LeftButton, {}, arrow);
         }},
        {"disabled",
         [](Transcript &t) {
             t.bar->setValue(600);
             t.bar->setEnabled(false);
         },
         {}},
        {"another palette",
         [](Transcript &t) {
             QPalette dark(QColor(52, 54, 64), QColor(30, 30, 36));
             t.bar->setPalette(dark);
             t.bar->setValue(900);
         },
         {}},
        {"the list resized",
         [](Transcript &t) {
             t.list.resize(436, 170);
             Transcript::settle();
             t.bar->setValue(t.bar->maximum() / 3);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        // Drawn once before the change: the pictures it keeps must follow it.
        pictureOf(*t.bar);
        c.setUp(t);
        t.drawn.copy(*t.bar);
        ASSERT_TRUE(t.bar->isVisible());
        ASSERT_EQ(t.drawn.value(), t.bar->value());
        if (c.act) {
            c.act(*t.bar, t.drawn);
            c.act(t.drawn, t.drawn);
            ASSERT_EQ(t.drawn.value(), t.bar->value());
        }
        const QImage ours = pictureOf(*t.bar);
        const QImage style = pictureOf(t.drawn);
        EXPECT_LE(difference(ours, style), 2);
        if (HasFailure()) {
            ours.save(qttest::outputPath(QStringLiteral("scroll-bar-ours.png")));
            style.save(qttest::outputPath(QStringLiteral("scroll-bar-style.png")));
        }
        if (c.act) {
            QTest::mouseRelease(t.bar, Qt::LeftButton, {}, QPoint(1, 1));
            QTest::mouseRelease(&t.drawn, Qt::LeftButton, {}, QPoint(1, 1));
        }
    }
}

TEST(MessageListScrollBar, ANewValueOrRangePaintsOnlyWhereTheHandleWasAndIs)
{
    struct Case
    {
        const char *name;
        int maximum;
        int value;
        // The change: a new value, or a new maximum when `newMaximum` is not 0.
        int newValue;
        int newMaximum = 0;
    };
    const std::vector<Case> cases = {
        {"a value that leaves the handle where it was", 1700, 400, 401},
        {"a pixel down", 1700, 400, 408},
        {"a few rows down", 1700, 400, 437},
        {"a step up", 1700, 900, 899},
        {"to the end", 1700, 100, 1700},
        {"from the top", 1700, 0, 60},
        {"to the top", 1700, 60, 0},
        {"the range grows a little", 1700, 1700, 0, 1760},
        {"the range grows a lot", 1700, 1700, 0, 9000},
        {"the range shrinks", 1700, 600, 0, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        t.bar->setRange(0, c.maximum);
        t.bar->setValue(c.value);
        t.drawn.copy(*t.bar);
        const QRect before = t.drawn.handle();
        QImage shown(t.bar->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        Transcript::settle();
        shown = rendered(*t.bar, QRegion(t.bar->rect()), shown);

        PaintedRegions regions(*t.bar);
        if (c.newMaximum)
            t.bar->setMaximum(c.newMaximum);
        else
            t.bar->setValue(c.newValue);
        Transcript::settle();
        t.drawn.copy(*t.bar);
        const QRect after = t.drawn.handle();
        if (before == after) {
            EXPECT_EQ(regions.paints, 0);
            continue;
        }
        ASSERT_GT(regions.paints, 0);

        // Where the handle was and is, and the outline it draws a pixel around itself.
        const QRegion handles =
            QRegion(before.adjusted(-2, -2, 2, 2)) + after.adjusted(-2, -2, 2, 2);
        EXPECT_TRUE(regions.painted.subtracted(handles).isEmpty())
            << "painted outside the handle's places, rows "
            << regions.painted.subtracted(handles).boundingRect().top() << " to "
            << regions.painted.subtracted(handles).boundingRect().bottom();
        // What those paints left is what painting the whole bar shows.
        const QImage painted = rendered(*t.bar, regions.painted, shown);
        const QImage whole = rendered(*t.bar, QRegion(t.bar->rect()), shown);
        EXPECT_EQ(difference(painted, whole), 0);
        EXPECT_LE(difference(whole.convertToFormat(QImage::Format_ARGB32), pictureOf(t.drawn)), 2);
    }
}
