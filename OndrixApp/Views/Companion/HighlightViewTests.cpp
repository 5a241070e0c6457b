// The ring and box overlays drawn offscreen with their transparency kept, at chosen moments of
// virtual time, and the region a window without a compositor is cut down to.

#include "OndrixApp/Views/Companion/HighlightView.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/VirtualGuiTime.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Opaque, so an alpha read back from a picture is the view's own opacity and not the tint's.
const QColor kViolet = QColor::fromRgbF(0.55f, 0.47f, 1.0f);

QImage grab(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground: a window background painted first would
    // cover the transparent fill and hide the alphas under test.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

double alphaAt(const QImage &image, QPoint at)
{
    return image.pixelColor(at).alphaF();
}

} // namespace

TEST(HighlightView, TheRingGrowsFromHalfSizeToTheWindowWhileFadingAroundAFaintDot)
{
    // Declared before the view, which keeps a reference to it, and so destroyed after it.
    test::VirtualGuiTime time;
    HighlightView ring(true, kViolet, time);
    // The size PointerController::point gives a ring: the full radius is 28 points, half size 14.
    ring.resize(56, 56);
    const QPoint centre(28, 28);

    QImage image = grab(ring);
    image.save(qttest::outputPath("overlay-ring.png"));
    EXPECT_NEAR(alphaAt(image, centre + QPoint(14, 0)), 1.0, 0.05) << "the ring at half size";
    EXPECT_NEAR(alphaAt(image, centre), 0.25, 0.02) << "the dot";
    EXPECT_EQ(alphaAt(image, centre + QPoint(10, 0)), 0.0) << "between dot and ring";
    EXPECT_EQ(alphaAt(image, QPoint(55, 28)), 0.0);
    EXPECT_TRUE(ring.paintedRegion().contains(centre + QPoint(14, 0)));
    EXPECT_TRUE(ring.paintedRegion().contains(centre));
    EXPECT_FALSE(ring.paintedRegion().contains(centre + QPoint(10, 0)));

    // Just short of the one-second period: at 1.0 the ring would already be back at half size.
    time.advance(0.999);
    image = grab(ring);
    image.save(qttest::outputPath("overlay-ring-late.png"));
    // Column 55 is the window's last, 27 points right of the centre, so a radius close to 28
    // covers it.
    EXPECT_NEAR(alphaAt(image, QPoint(55, 28)), 0.2, 0.05) << "the ring at the edge, faded";
    EXPECT_EQ(alphaAt(image, centre + QPoint(14, 0)), 0.0);
    EXPECT_TRUE(ring.paintedRegion().contains(QPoint(55, 28)));
    EXPECT_FALSE(ring.paintedRegion().contains(centre + QPoint(14, 0)));

    // Then it starts over.
    time.advance(0.001);
    EXPECT_NEAR(alphaAt(grab(ring), centre + QPoint(14, 0)), 1.0, 0.05);
}

TEST(HighlightView, TheBoxBlinksBetweenFullAndPartOpacityWithAFaintFill)
{
    test::VirtualGuiTime time;
    HighlightView box(false, kViolet, time);
    // A 200 × 50 area with the 6 points PointerController::highlight adds on each side.
    box.resize(212, 62);
    const QPoint edge(0, 31);
    const QPoint inside(106, 31);

    QImage image = grab(box);
    image.save(qttest::outputPath("overlay-box.png"));
    EXPECT_NEAR(alphaAt(image, edge), 1.0, 0.02);
    EXPECT_NEAR(alphaAt(image, inside), 0.08, 0.01);

    // One second is half a blink: down to 0.55 here, back to full after the next.
    time.advance(1.0);
    image = grab(box);
    EXPECT_NEAR(alphaAt(image, edge), 0.55, 0.02);
    // The fill fades with the outline, to 0.044; the tolerance is tight enough to tell that from a
    // constant 0.08.
    EXPECT_NEAR(alphaAt(image, inside), 0.08 * 0.55, 0.01);

    time.advance(1.0);
    EXPECT_NEAR(alphaAt(grab(box), edge), 1.0, 0.02);

    // Cut down to its outline, the faint fill is left out.
    EXPECT_TRUE(box.paintedRegion().contains(edge));
    EXPECT_TRUE(box.paintedRegion().contains(QPoint(106, 1)));
    EXPECT_FALSE(box.paintedRegion().contains(inside));
}
