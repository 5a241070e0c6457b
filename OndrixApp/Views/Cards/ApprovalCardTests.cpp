/*
 * Drives real approval cards in shown windows and checks what a user would read, see and press. A
 * request built by requestFor goes into a ShownCard, which lays the card out, waits until its
 * window is active and records what its callbacks report. The tests look up child widgets by
 * object name and compare texts, colours and recorded answers. Plain approvals and denials land in
 * a list and the lasting allowance in a separate counter, so a test can tell which route a press
 * took.
 */
#include "OndrixApp/Views/Cards/ApprovalCard.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "tests/support/QtTestEnvironment.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// Each request gets its own random id; the fields not set here, such as the note, keep their
// defaults until a test fills them in.
ApprovalRequest requestFor(std::string toolName, JSONValue input, ToolRisk risk)
{
    ApprovalRequest request;
    request.id = UUID::random();
    request.toolName = std::move(toolName);
    request.input = std::move(input);
    request.risk = risk;
    return request;
}

// A card laid out at a typical panel width, as a window of its own.
struct ShownCard
{
    std::vector<bool> decisions;
    int allowAlways = 0;
    // Declared last and so destroyed first: the card's callbacks write to the two members above,
    // which must still exist while the card does.
    std::unique_ptr<ApprovalCard> card;

    // The callbacks capture `this`, so a ShownCard must stay at the address where it was built.
    ShownCard(ApprovalRequest request, bool offerAllowAlways)
    {
        std::function<void()> always;
        if (offerAllowAlways)
            always = [this] { ++allowAlways; };
        card = std::make_unique<ApprovalCard>(
            std::move(request), [this](bool approved) { decisions.push_back(approved); }, always);
        // heightForWidth is -1 for a widget whose height does not depend on its width; the size
        // hint's height stands in then.
        card->resize(380, card->heightForWidth(380) > 0 ? card->heightForWidth(380)
                                                        : card->sizeHint().height());
        card->show();
        card->activateWindow();
        // ASSERT_TRUE does not compile in a constructor, so a window that never becomes active is
        // recorded as a failure and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
    }

    // The buttons from left to right.
    std::vector<QPushButton *> buttons() const
    {
        // findChildren gives the order of the object tree, not of the screen. The sort by x()
        // holds only while the buttons share a parent, since x() is relative to it.
        auto found = card->findChildren<QPushButton *>();
        std::vector<QPushButton *> list(found.begin(), found.end());
        std::sort(list.begin(), list.end(),
                  [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
        return list;
    }

    std::vector<QString> buttonTexts() const
    {
        std::vector<QString> texts;
        for (QPushButton *button : buttons())
            texts.push_back(button->text());
        return texts;
    }

    QPushButton *defaultButton() const
    {
        for (QPushButton *button : buttons())
            if (button->isDefault())
                return button;
        return nullptr;
    }

    // Searches all levels below the card and needs both the name and the type to match; null means
    // absent, which some tests expect.
    template <typename T> T *child(const char *name) const
    {
        return card->findChild<T *>(QString::fromLatin1(name));
    }
};

// Whether every character of the font is as wide as any other.
bool isMonospaced(const QFont &font)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiiiii")) ==
           metrics.horizontalAdvance(QStringLiteral("MMMMMM"));
}

// Whether some pixel of the widget's picture is close to `colour`.
bool showsColour(QWidget *widget, const QColor &colour)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 15, which lets antialiased edges and rounding pass:
            // a red of 240 matches 255, 239 does not.
            if (std::abs(pixel.red() - colour.red()) < 16 &&
                std::abs(pixel.green() - colour.green()) < 16 &&
                std::abs(pixel.blue() - colour.blue()) < 16)
                return true;
        }
    return false;
}

} // namespace

TEST(ApprovalCard, ASideEffectOffersTheConversationAllowanceAndAllowOnce)
{
    ShownCard shown(
        requestFor("bash", JSONValue::object({{"command", "<b>x</b>"}}), ToolRisk::sideEffect),
        true);
    shown.card->grab().save(qttest::outputPath("approval-card-side-effect.png"));

    EXPECT_EQ(shown.buttonTexts(),
              (std::vector<QString>{"Deny", "Allow for this conversation", "Allow once"}));
    ASSERT_TRUE(shown.defaultButton());
    EXPECT_EQ(shown.defaultButton()->text(), "Allow once");
    EXPECT_EQ(shown.child<QLabel>("title")->text(), "Run a terminal command?");
    EXPECT_EQ(shown.child<QLabel>("irreversibleTag"), nullptr);

    // The command is shown as the characters it is, not as markup.
    auto *headline = shown.child<QPlainTextEdit>("headline");
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->toPlainText(), "<b>x</b>");
    EXPECT_TRUE(isMonospaced(headline->font()));
    EXPECT_TRUE(shown.card->findChildren<QLabel *>(QStringLiteral("detailKey")).isEmpty());

    // The raised hand in the accent colour, on the faint orange card.
    EXPECT_TRUE(showsColour(shown.child<QLabel>("symbol"),
                            shown.card->palette().color(QPalette::Highlight)));
    EXPECT_FALSE(showsColour(shown.child<QLabel>("symbol"), panelstyle::orange()));
    // Samples the card's left side at half height; more red than blue tells the orange tint from a
    // neutral grey, whose channels are equal.
    const QColor corner = shown.card->grab().toImage().pixelColor(6, shown.card->height() / 2);
    EXPECT_GT(corner.red(), corner.blue());

    // The lasting allowance has its own callback: the first click raises allowAlways to 1 and adds
    // no decision. Were the second click still accepted, decisions would hold one true.
    QTest::mouseClick(shown.buttons()[1], Qt::LeftButton);
    QTest::mouseClick(shown.buttons()[2], Qt::LeftButton); // disabled once decided
    EXPECT_EQ(shown.allowAlways, 1);
    EXPECT_TRUE(shown.decisions.empty());
}

TEST(ApprovalCard, ANoteSaysWhyTheCallAsksAsPlainTextUnderTheCommand)
{
    auto request = requestFor("bash", JSONValue::object({{"command", "ls"}}), ToolRisk::sideEffect);
    // The temporary card lives until the comparison has finished. The request is passed by value,
    // so the same one can be given a note and shown again below.
    EXPECT_EQ(ShownCard(request, true).child<QLabel>("note"), nullptr);
    request.note = "Every command asks first: <i>no sandbox</i> here.";
    ShownCard shown(request, true);
    shown.card->grab().save(qttest::outputPath("approval-card-note.png"));
    auto *note = shown.child<QLabel>("note");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Every command asks first: <i>no sandbox</i> here.");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->isVisible());
    auto *headline = shown.child<QPlainTextEdit>("headline");
    EXPECT_GT(note->y(), headline->mapTo(shown.card.get(), QPoint(0, headline->height())).y());
    EXPECT_LT(note->y(), shown.buttons().front()->y());
}

TEST(ApprovalCard, AnIrreversibleCallIsApprovedOrDeniedOnlyAndSaysItCannotBeUndone)
{
    // The lasting allowance is offered here too, yet no button for it may appear: the irreversible
    // risk outranks the offer.
    ShownCard shown(requestFor("bash", JSONValue::object({{"command", "rm -rf ~/Projects"}}),
                               ToolRisk::irreversible),
                    true);
    shown.card->grab().save(qttest::outputPath("approval-card-irreversible.png"));

    EXPECT_EQ(shown.buttonTexts(), (std::vector<QString>{"Deny", "Approve"}));
    ASSERT_TRUE(shown.defaultButton());
    EXPECT_EQ(shown.defaultButton()->text(), "Approve");
    auto *tag = shown.child<QLabel>("irreversibleTag");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->text(), "Can't be undone");
    EXPECT_TRUE(tag->isVisible());
    EXPECT_TRUE(showsColour(shown.child<QLabel>("symbol"), panelstyle::orange()));
}

TEST(ApprovalCard, EscapeDeniesAndReturnPressesTheMainButton)
{
    const struct
    {
        Qt::Key key;
        bool approves;
    } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_Return, true}, {Qt::Key_Enter, true}};
    // A fresh card for each key, since a card takes just one decision. The key goes to the card
    // itself, not to a button, and the list must hold exactly one answer.
    for (const auto &c : cases) {
        ShownCard shown(requestFor("send_email", JSONValue::object({{"to", "ann@x.org"}}),
                                   ToolRisk::sideEffect),
                        false);
        EXPECT_EQ(shown.buttonTexts(), (std::vector<QString>{"Deny", "Allow once"}));
        QTest::keyClick(shown.card.get(), c.key);
        EXPECT_EQ(shown.decisions, std::vector<bool>{c.approves}) << c.key;
    }
}

TEST(ApprovalCard, DetailsShowTheFirstEightPairsAndComputerControlItsOwnHeadline)
{
    JSONValue input = JSONValue::object({});
    // Twelve fields, field_a to field_l with the values 0 to 11; the first eight end at field_h,
    // and underscores turn into spaces in the shown keys.
    for (int i = 0; i < 12; ++i)
        input.set("field_" + std::string(1, char('a' + i)), i);
    ShownCard many(requestFor("apps_execute_tool", input, ToolRisk::sideEffect), true);
    const auto keys = many.card->findChildren<QLabel *>(QStringLiteral("detailKey"));
    const auto values = many.card->findChildren<QPlainTextEdit *>(QStringLiteral("detailValue"));
    ASSERT_EQ(keys.size(), 8);
    ASSERT_EQ(values.size(), 8);
    EXPECT_EQ(keys.front()->text(), "field a");
    EXPECT_EQ(values.front()->toPlainText(), "0");
    EXPECT_EQ(keys.back()->text(), "field h");
    EXPECT_EQ(many.child<QLabel>("title")->text(), "Apps execute tool?");

    ShownCard computer(
        requestFor("computer",
                   JSONValue::object({{"action", "left_click"}, {"input", JSONValue::object({})}}),
                   ToolRisk::sideEffect),
        true);
    auto *headline = computer.child<QPlainTextEdit>("headline");
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->toPlainText(), "Ondrix will click and type on your screen for this task. "
                                       "Press Esc any time to stop.");
    EXPECT_FALSE(isMonospaced(headline->font()));
    EXPECT_TRUE(computer.card->findChildren<QLabel *>(QStringLiteral("detailKey")).isEmpty());
}
