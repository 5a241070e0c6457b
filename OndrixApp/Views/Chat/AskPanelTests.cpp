// The ask panel's window offscreen: its sizes, Escape, closing, and the move and resize it does
// itself where the window system does not (the offscreen platform has none).

#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/VisualEffectBackground.h"
#include "tests/support/QtTestEnvironment.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace ondrix;

TEST(AskPanel, StartsAt460By160AndResizesNoSmallerThan380By140)
{
    AskPanel panel;
    panel.show();
    EXPECT_EQ(panel.size(), QSize(460, 160));
    panel.resize(200, 100);
    EXPECT_EQ(panel.size(), QSize(380, 140));
    panel.resize(600, 300);
    EXPECT_EQ(panel.size(), QSize(600, 300));
}

TEST(AskPanel, EscapeCallsOnCancelWhenSetAndOtherwiseDoesNothing)
{
    AskPanel panel;
    auto *field = new QLineEdit;
    panel.setContentView(field);
    panel.show();

    // Nothing set: the panel stays as it is.
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_TRUE(panel.isVisible());

    int cancels = 0;
    panel.onCancel = [&] { ++cancels; };
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // From a child that leaves Escape alone, too; other keys are not a cancel.
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(&panel, Qt::Key_A);
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(panel.isVisible());
}

TEST(AskPanel, ClosingHidesItAndKeepsItForTheNextShow)
{
    auto *panel = new AskPanel;
    QPointer<AskPanel> alive(panel);
    auto *content = new QLineEdit;
    panel->setContentView(content);
    content->setText(QStringLiteral("kept"));
    panel->show();
    EXPECT_TRUE(panel->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(panel->isVisible());

    panel->show();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->contentView(), content);
    EXPECT_EQ(content->text(), QStringLiteral("kept"));
    delete panel;
}

TEST(AskPanel, FollowsThePointerDraggedOnItsBackgroundOrEdges)
{
    struct Case
    {
        const char *name;
        QPoint press; // in the panel
        QPoint drag;
        QRect expected; // from a panel at (100, 100) 460 × 160
    };
    const Case cases[] = {
        {"background", {200, 80}, {50, -30}, {150, 70, 460, 160}},
        {"right edge", {458, 80}, {40, 30}, {100, 100, 500, 160}},
        {"bottom right corner, past the minimum", {458, 158}, {-300, -300}, {100, 100, 380, 140}},
        {"left edge", {2, 80}, {-20, 0}, {80, 100, 480, 160}},
        {"top left corner, past the minimum", {2, 2}, {200, 200}, {180, 120, 380, 140}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        AskPanel panel;
        panel.setGeometry(100, 100, 460, 160);
        panel.show();
        QTest::mousePress(&panel, Qt::LeftButton, Qt::NoModifier, testCase.press);
        QTest::mouseMove(&panel, testCase.press + testCase.drag);
        QTest::mouseRelease(&panel, Qt::LeftButton, Qt::NoModifier, testCase.press + testCase.drag);
        EXPECT_EQ(panel.geometry(), testCase.expected);
    }
}

TEST(VisualEffectBackground, FillsARoundedTranslucentShapeOfTheWindowColour)
{
    VisualEffectBackground background(VisualEffectMaterial::popover);
    background.resize(460, 160);
    QImage picture(background.size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // As a child draws: without the window background a top-level widget would get.
    background.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    picture.save(qttest::outputPath(QStringLiteral("visual-effect-background.png")));

    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "a rounded corner";
    EXPECT_EQ(qAlpha(picture.pixel(459, 159)), 0) << "a rounded corner";
    const QColor centre = QColor::fromRgba(picture.pixel(230, 80));
    EXPECT_GT(centre.alpha(), 200);
    EXPECT_LT(centre.alpha(), 255) << "what lies behind shows through";
    const QColor window = background.palette().color(QPalette::Window);
    // Premultiplied back by the alpha: the window colour itself.
    EXPECT_NEAR(centre.red(), window.red(), 2);
    EXPECT_NEAR(centre.green(), window.green(), 2);
    EXPECT_NEAR(centre.blue(), window.blue(), 2);
}

TEST(VisualEffectBackground, DrawnAnewItLooksAsCopiedFromItsPictureAndHoldsOneOnlyWhenKept)
{
    VisualEffectBackground background(VisualEffectMaterial::popover);
    background.resize(460, 160);
    // A region over the backdrop, as the transcript lies on it, that draws the backdrop under
    // itself.
    QWidget over(&background);
    over.setGeometry(20, 100, 440, 80); // its bottom right beyond the backdrop's
    const auto under = [&](const QRect &rect) {
        // Opaque beforehand: what drawUnder gives must replace it.
        QImage drawn(over.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::red);
        QPainter painter(&drawn);
        background.drawUnder(painter, over, rect);
        return drawn;
    };
    const QRect rects[] = {
        over.rect(),            // the whole region, past the backdrop's edges
        QRect(400, 30, 40, 30), // the rounded corner and beyond it
        QRect(100, 55, 80, 25), // the bottom edge and below it
        QRect(50, 10, 60, 20),  // inside
        QRect(445, 0, 40, 20),  // wholly outside the backdrop
    };

    EXPECT_FALSE(background.keepsPicture());
    std::vector<QImage> anew;
    for (const QRect &rect : rects)
        anew.push_back(under(rect));
    EXPECT_FALSE(background.holdsPicture()) << "not kept: drawn anew, no picture";

    background.setKeepsPicture(true);
    for (std::size_t i = 0; i < std::size(rects); ++i) {
        SCOPED_TRACE(i);
        const QImage copied = under(rects[i]);
        ASSERT_EQ(copied.size(), anew[i].size());
        const QRgb red = QColor(Qt::red).rgba();
        int differing = 0;
        int misplaced = 0; // red left inside the rectangle, or changed outside it
        for (int y = 0; y < copied.height(); ++y) {
            for (int x = 0; x < copied.width(); ++x) {
                const QRgb a = copied.pixel(x, y);
                const QRgb b = anew[i].pixel(x, y);
                if (std::abs(qAlpha(a) - qAlpha(b)) > 1 || std::abs(qRed(a) - qRed(b)) > 1 ||
                    std::abs(qGreen(a) - qGreen(b)) > 1 || std::abs(qBlue(a) - qBlue(b)) > 1)
                    ++differing;
                if ((a == red) == rects[i].contains(x, y))
                    ++misplaced;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(misplaced, 0);
    }
    EXPECT_TRUE(background.holdsPicture());

    background.setKeepsPicture(false);
    EXPECT_FALSE(background.holdsPicture()) << "let go once no longer kept";
}
