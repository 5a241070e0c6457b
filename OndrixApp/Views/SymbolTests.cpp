/*
 * Checks symbols by their rendered pixels, and checks that asking for an unknown name is reported
 * as a test failure. The first test walks Symbol::names(), so a new table entry is covered without
 * a change here.
 */
#include "OndrixApp/Views/Symbol.h"
#include "tests/support/QtTestEnvironment.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// How many pixels of the picture are drawn at all, and whether every drawn one has `colour`.
struct Coverage
{
    int drawn = 0;
    // Stays true when nothing is drawn, so it means something only together with `drawn`.
    bool allInColour = true;
};

Coverage coverage(const QImage &image, const QColor &colour)
{
    Coverage result;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++result.drawn;
            // Edges are antialiased: only fully covered pixels must match exactly.
            if (pixel.alpha() == 255 && pixel.rgb() != colour.rgb())
                result.allInColour = false;
        }
    }
    return result;
}

} // namespace

TEST(Symbol, EveryKnownSymbolDrawsAShapeInItsTint)
{
    const QColor orange(255, 149, 0);
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(Symbol::names().isEmpty());
    for (const QString &name : Symbol::names()) {
        SCOPED_TRACE(name.toStdString());
        const QIcon icon = Symbol::icon(name, orange);
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        // Holds at a device pixel ratio of 1; the pixel limits below count on these 1024 pixels.
        ASSERT_EQ(image.size(), QSize(32, 32));
        icon.pixmap(QSize(128, 128)).save(qttest::outputPath("symbol-" + name + ".png"));
        const Coverage covered = coverage(image, orange);
        // A silhouette: neither empty nor a filled square.
        EXPECT_GT(covered.drawn, 32 * 32 / 8);
        // Together the two limits accept 129 to 1023 drawn pixels.
        EXPECT_LT(covered.drawn, 32 * 32);
        EXPECT_TRUE(covered.allInColour);
    }
}

TEST(Symbol, AnUnknownNameFailsTheTestThatAskedForIt)
{
    EXPECT_FALSE(Symbol::isKnown(QStringLiteral("no.such.symbol")));
    // Passes only if the block causes exactly one non-fatal failure containing this text. The
    // reported message is that one; an icon that was not null would add a second and fail the
    // test.
    EXPECT_NONFATAL_FAILURE(
        { EXPECT_TRUE(Symbol::icon(QStringLiteral("no.such.symbol")).isNull()); },
        "no.such.symbol");
}
