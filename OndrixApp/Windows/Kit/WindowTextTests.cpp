// What labels show of texts made at run time: the cut and the places to break, and over the
// windows as the program opens them, that a long text without a blank and a text of megabytes
// neither widen a pane beyond its window nor keep the window from being built, and are stored
// as they were.

#include "OndrixApp/AppViews.h"
#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Windows/AppWindows.h"
#include "OndrixApp/Windows/Kit/ElidingComboBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Automations/AutomationStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// The same code point that breakable() puts between characters. The two constants must stay equal,
// or the cases that expect added breaks would find none.
const QChar kZeroWidthSpace(0x200B);

// Takes its text by value because remove() edits in place; the caller's string keeps its breaks
// and can still be searched for them. A zero-width space that the text itself held would go too,
// so the cases use texts without one.
QString withoutBreaks(QString text)
{
    return text.remove(kZeroWidthSpace);
}

} // namespace

// Checks the cut and the added breaks apart from each other: the visible characters are compared
// with the breaks taken out, then the presence of breaks is compared with what the case expects. A
// new case therefore gives its expected text without zero-width spaces.
TEST(WindowText, ALabelShowsTheBeginningOfATextAndBreaksRunsWithoutABlank)
{
    // The 150 letters offer no line break, so breakable() finds at least 149 character boundaries
    // inside that run, well over kLongestUnbrokenRun (20), and puts a space at each of them.
    const QString link =
        QStringLiteral("https://example.com/") + QString(150, QLatin1Char('a')); // 170 characters
    const struct
    {
        const char *name;
        QString text;
        // Counted in user-perceived characters, not code units. With 4, "abcdef ghij" is read
        // whole (11 units, under 4 * 8 = 32), the loop stops after "abcd", and since 4 < 11 the
        // sign follows. "abcd" with 4 ends exactly at its own end and gets none.
        qsizetype most;
        QString shown; // with the zero-width spaces taken out
        bool breaks;   // whether places to break were added
    } cases[] = {
        {"short words", QStringLiteral("I run sales at Northwind"), 100,
         QStringLiteral("I run sales at Northwind"), false},
        {"a link", link, 1000, link, true},
        {"cut", QStringLiteral("abcdef ghij"), 4, QStringLiteral("abcd\u2026"), false},
        {"exactly as long as allowed", QStringLiteral("abcd"), 4, QStringLiteral("abcd"), false},
        // A character of several code points is kept whole or left out whole.
        {"combined characters", QStringLiteral("e\u0301e\u0301e\u0301"), 2,
         QStringLiteral("e\u0301e\u0301\u2026"), false},
        {"emoji", QStringLiteral("\U0001F600\U0001F600\U0001F600"), 1,
         QStringLiteral("\U0001F600\u2026"), false},
    };
    // The emoji case takes different paths in its two forms. As UTF-16 its 6 units fit the window
    // of 8. As UTF-8 its 12 bytes are cut to 8, two whole emoji, and decodedHead reports that more
    // follows. Both end as one emoji and the sign.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = windowtext::shownText(c.text, c.most);
        EXPECT_EQ(withoutBreaks(shown), c.shown);
        EXPECT_EQ(shown.contains(kZeroWidthSpace), c.breaks);
        // The UTF-8 form of the same text shows the same.
        EXPECT_EQ(windowtext::shownText(std::string_view(c.text.toStdString()), c.most), shown);
    }
}

TEST(WindowText, ALineShowsLineBreaksAsSpacesAndReadsNoFurtherThanItKeeps)
{
    // Each carriage return and each line feed becomes a space of its own, so "\r\n" leaves two
    // spaces between b and c.
    EXPECT_EQ(windowtext::shownLine(QStringLiteral("a\nb\r\nc")), QStringLiteral("a b  c"));
    // Cut inside a character of several bytes: never half a character.
    const std::string accents(1000, 'x');
    const std::string text = accents + "\u00e9\u00e9\u00e9";
    // The text has 1006 bytes, under the 1001 * 8 = 8008 that decodedHead may read, so all of it
    // is decoded and firstCharacters makes the cut: 1000 x and one accented letter are kept, two
    // letters are left out, hence the sign.
    EXPECT_EQ(windowtext::shownLine(std::string_view(text), 1001),
              QString::fromStdString(accents + "\u00e9") + QChar(0x2026));
    const std::string huge(10 * 1000 * 1000, 'y');
    // Only 3 * 8 = 24 of the ten million bytes are decoded. That the text goes on is known from
    // the byte count alone, and this is what adds the sign.
    EXPECT_EQ(windowtext::shownLine(std::string_view(huge), 3), QStringLiteral("yyy\u2026"));
}

namespace {

// A window as the program opens it, at the smallest size it allows, laid out.
QWidget *shownAtSmallest(AppModelHarness &h, const std::string &id)
{
    QWidget *window = h.views->windows().window(id);
    if (!window)
        return nullptr;
    // A window with no minimum set reports 0 by 0; expandedTo keeps the requested size at one
    // pixel or more each way.
    window->resize(window->minimumSize().expandedTo(QSize(1, 1)));
    QApplication::processEvents();
    // Layout requests are delivered explicitly between two rounds of event handling: the first
    // round may post them, and carrying them out may post further events. Callers read positions
    // and widths right after this, so the geometry has to be settled here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
    return window;
}

// The labels and buttons of `window` shown beyond its right edge.
QStringList beyondTheRightEdge(QWidget &window)
{
    QStringList beyond;
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        // Asks about visibility relative to the window, so a widget on a page that is hidden
        // within it does not count, whatever position it was left at.
        if (!widget->isVisibleTo(&window))
            continue;
        if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QAbstractButton *>(widget))
            continue;
        // A widget's own position is relative to its parent; mapTo brings nested widgets into the
        // window's coordinates so that they can be compared with its width.
        const QRect area(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        // QRect::right() is the last column inside the rectangle, x + width - 1. In a window 400
        // wide, a label at x = 300 that is 100 wide ends at 399 and passes; one pixel wider gives
        // 400 and is listed.
        if (area.right() >= window.width())
            beyond << widget->objectName() + QStringLiteral(" reaches ") +
                          QString::number(area.right());
    }
    return beyond;
}

} // namespace

// Runs each pane with both texts, each time in a fresh harness, so nothing stored for one pass can
// satisfy the checks of another. A new pane needs an `open` that waits until the model holds the
// text before it shows the window, and a `stored` that compares the text byte for byte.
TEST(WindowText, LongAndHugeTextsKeepEveryPaneWithinItsWindowAndAreStoredAsTheyWere)
{
    const std::string link = "https://example.com/" + std::string(150, 'a');
    const std::string huge(10 * 1000 * 1000, 'b');
    const struct
    {
        const char *name;
        // Puts the text where the pane shows it, opens the window, and returns its id.
        std::function<std::string(AppModelHarness &, const std::string &)> open;
        // Whether the store still holds the text as it was.
        std::function<bool(AppModelHarness &, const std::string &)> stored;
    } panes[] = {
        {"a remembered fact",
         [](AppModelHarness &h, const std::string &text) {
             h.engine->memory()->add(text);
             h.model->refreshMemory();
             // EXPECT rather than ASSERT, here and in the other `open` functions: a fatal
             // assertion returns without a value, which a lambda that returns a string cannot do.
             EXPECT_TRUE(h.waitFor([&] { return !h.model->memory().empty(); }));
             h.model->showSettings(SettingsTab::memory);
             return std::string("settings");
         },
         [](AppModelHarness &h, const std::string &text) {
             const std::vector<MemoryItem> facts = h.engine->memory()->all();
             return std::any_of(facts.begin(), facts.end(),
                                [&](const MemoryItem &item) { return item.fact == text; });
         }},
        {"an automation's name and summary, in the gallery",
         [](AppModelHarness &h, const std::string &text) {
             Automation automation;
             automation.id = UUID::random();
             automation.name = text;
             automation.summary = text;
             automation.icon = "bolt";
             automation.promptTemplate = "Do it";
             h.engine->automations()->upsert(automation, Date{1000});
             EXPECT_TRUE(h.waitFor([&] { return h.model->automations().size() > 0; }));
             h.model->showAutomations();
             return std::string("automations");
         },
         [](AppModelHarness &h, const std::string &text) {
             for (const Automation &automation : h.engine->automations()->all()) {
                 // The first automation with this name decides the result; when none has it, the
                 // text was not kept as it was and the check fails.
                 if (automation.name == text)
                     return automation.summary == text;
             }
             return false;
         }},
        {"an automation's name and summary, in its detail",
         [](AppModelHarness &h, const std::string &text) {
             Automation automation;
             automation.id = UUID::random();
             automation.name = text;
             automation.summary = text;
             automation.icon = "bolt";
             automation.promptTemplate = "Do it";
             h.engine->automations()->upsert(automation, Date{1000});
             // Waits for this automation's id rather than for a non-empty list, since the detail
             // is opened by that id and other entries could arrive first.
             EXPECT_TRUE(h.waitFor([&] {
                 for (const Automation &listed : h.model->automations()) {
                     if (listed.id == automation.id)
                         return true;
                 }
                 return false;
             }));
             h.model->showAutomations(automation.id);
             return std::string("automations");
         },
         [](AppModelHarness &h, const std::string &text) {
             for (const Automation &automation : h.engine->automations()->all()) {
                 if (automation.name == text)
                     return automation.summary == text;
             }
             return false;
         }},
        {"a task's title and its automation's name",
         [](AppModelHarness &h, const std::string &text) {
             TaskRecord task(UUID::random(), text, text,
                             TaskOrigin::automation(UUID::random(), text), Date{1000});
             task.status = TaskStatus::failed;
             task.errorMessage = text;
             // Copied before the record is moved into the shared pointer below; afterwards `task`
             // must not be read for it.
             const UUID id = task.id;
             // The task is put straight into the model, not through a store, which is why the
             // check for this pane reads the model's own list.
             test::ModelAccess::setTasks(*h.model,
                                         {std::make_shared<const TaskRecord>(std::move(task))});
             h.model->showTasks(id);
             return std::string("tasks");
         },
         [](AppModelHarness &h, const std::string &text) {
             return h.model->tasks().size() == 1 && h.model->tasks()[0]->title == text;
         }},
    };
    // Iterates over pointers because a braced list of strings would copy the ten million bytes.
    for (const std::string *text : {&link, &huge}) {
        for (const auto &pane : panes) {
            SCOPED_TRACE(std::string(pane.name) + ", " + std::to_string(text->size()) + " bytes");
            AppModelHarness h;
            h.model->start();
            const std::string id = pane.open(h, *text);
            QWidget *window = shownAtSmallest(h, id);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            // The hint is the width the content asks for. It is compared as well as the positions,
            // since one long text that cannot wrap would raise it.
            EXPECT_LE(window->minimumSizeHint().width(), window->width());
            EXPECT_EQ(beyondTheRightEdge(*window), QStringList());
            EXPECT_TRUE(pane.stored(h, *text));
            // The picture is for people to look at; whether it could be saved does not affect the
            // result.
            window->grab().save(qttest::outputPath(QStringLiteral("long-text-%1-%2.png")
                                                       .arg(QString::fromStdString(id))
                                                       .arg(text->size())));
        }
    }
}

TEST(WindowText, TextLongerThanItsPlaceEndsInASignAndTheRestFits)
{
    const QFont font = windowtext::font(13);
    const QFontMetrics metrics(font);
    // Areas are given in multiples of the font's line height, so that "two lines" holds for
    // whatever font the machine supplies.
    const int line = metrics.height();
    const QString sentence =
        QStringLiteral("Paste the whole message thread here, with the names of the people in it");
    // The word of 200 letters has no boundary to wrap at, so its width rather than the three lines
    // of height limits it. In the area of 4 by 2 no beginning fits, the search in fittedText stays
    // at 0, and the bare sign comes back.
    const struct
    {
        const char *name;
        QString text;
        QSize area;
        bool whole;
    } cases[] = {
        {"fits on its lines", sentence, QSize(2000, line * 2), true},
        {"wraps onto more lines than the place has", sentence, QSize(160, line * 2), false},
        {"one line for a long word", QString(200, QLatin1Char('m')), QSize(120, line * 3), false},
        {"no room at all", sentence, QSize(4, 2), false},
        {"empty", QString(), QSize(100, line), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = windowtext::fittedText(c.text, font, c.area);
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // What is kept is the text's own beginning, and it fits unless not even the sign does.
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1)));
        // Measures as fits() does: the given width, and a height of 1 << 20 pixels so that the
        // wrapped text is not limited by the rectangle it is measured in.
        const QRect needed = metrics.boundingRect(QRect(0, 0, c.area.width(), 1 << 20),
                                                  Qt::AlignLeft | Qt::TextWordWrap, shown);
        // A lone sign is what fittedText returns even when the sign itself is too large, so the
        // size is checked only when some text was kept with it.
        if (shown.size() > 1) {
            EXPECT_LE(needed.height(), c.area.height());
            EXPECT_LE(needed.width(), c.area.width());
        }
    }
}

TEST(WindowText, AnEditorsPlaceholderIsCutToItsViewAndReadWholeByAssistiveTools)
{
    QPlainTextEdit editor;
    editor.setFont(windowtext::font(13));
    editor.resize(220, 72);
    const QString placeholder = QStringLiteral(
        "Paste the whole message thread here, with the names of the people in it and the dates "
        "they wrote, so that the summary can say who asked what");
    windowtext::setFittedPlaceholder(editor, placeholder);
    editor.show();
    // The editor gets its final viewport size through events, and the placeholder is cut again on
    // each resize; reading it before they are handled could give the cut for an earlier size.
    QApplication::processEvents();
    EXPECT_TRUE(editor.placeholderText().endsWith(QChar(0x2026)));
    EXPECT_TRUE(placeholder.startsWith(editor.placeholderText().chopped(1)));
    EXPECT_EQ(editor.accessibleDescription(), placeholder);
    // Wider, it shows all of it again.
    editor.resize(2000, 400);
    QApplication::processEvents();
    // This holds because each new cut starts from the full placeholder that PlaceholderFit keeps,
    // not from the shortened one the editor shows.
    EXPECT_EQ(editor.placeholderText(), placeholder);
}

TEST(ElidingComboBox, TheClosedBoxEndsALongChoiceInASignAndShowsAShortOneWhole)
{
    const QString longChoice =
        QStringLiteral("Claude Opus 5 \u2014 Recommended. Smart and fast enough for everything.");
    const QString id = QString(300, QLatin1Char('m'));
    const struct
    {
        const char *name;
        QString choice;
        // The same long choice appears at 260 and at 1200 pixels, which shows that the width of
        // the box decides the cut and not the length of the text.
        int width;
        bool whole;
    } cases[] = {
        {"a short choice", QStringLiteral("Haiku"), 260, true},
        {"a name with its blurb", longChoice, 260, false},
        {"a model id of 300 characters", id, 260, false},
        {"a name with its blurb in a wide box", longChoice, 1200, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ElidingComboBox box;
        box.setMinimumContentsLength(24);
        box.addItem(c.choice);
        box.resize(c.width, box.sizeHint().height());
        // A long choice never widens the box.
        EXPECT_LT(box.sizeHint().width(), 400);
        const QString shown = box.shownText();
        if (c.whole) {
            EXPECT_EQ(shown, c.choice);
        } else {
            // Fatal, because the next check drops the last character on the assumption that it is
            // the sign.
            ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(c.choice.startsWith(shown.chopped(1)));
        }
        box.show();
        box.grab().save(qttest::outputPath(
            QStringLiteral("eliding-combo-box-%1.png").arg(QString::fromLatin1(c.name))));
    }
}

TEST(WindowText, AModelIdOfAnyLengthKeepsHomeAndTheGeneralPaneWithinTheirWindows)
{
    // 7 + 293 = 300 characters, with no blank in the long part.
    const std::string longID = "claude-" + std::string(293, 'x');
    const struct
    {
        const char *id;
        std::function<void(AppModel &)> open;
    } windows[] = {
        {"home", [](AppModel &model) { model.showHome(); }},
        {"settings", [](AppModel &model) { model.showSettings(SettingsTab::general); }},
    };
    // The narrowest each window can be, with a usual model id and with a long one.
    std::map<std::string, std::vector<int>> narrowest;
    // The order matters: the usual id goes first, so that for each window entry 0 is the width to
    // compare with and entry 1 the one with the long id.
    for (const std::string &model : {std::string("claude-opus-5"), longID}) {
        AppModelHarness::Options options;
        // Set before the harness is built, so the windows are made with this model id already in
        // the settings.
        options.settings.model = model;
        AppModelHarness h(options);
        h.model->start();
        for (const auto &w : windows) {
            SCOPED_TRACE(std::string(w.id) + " with " + std::to_string(model.size()) +
                         " characters of model id");
            w.open(*h.model);
            QWidget *window = h.views->windows().window(w.id);
            ASSERT_NE(window, nullptr);
            // Pending layout requests are carried out first; the minimum width read below could
            // otherwise date from before the id was shown.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
            narrowest[w.id].push_back(window->minimumSizeHint().width());
            // As the program opens it, everything is in sight.
            EXPECT_EQ(beyondTheRightEdge(*window), QStringList());
            window->grab().save(qttest::outputPath(
                QStringLiteral("model-id-%1-%2.png").arg(QLatin1String(w.id)).arg(model.size())));
        }
        if (model != longID)
            continue;
        // Home says which model is ready, the id cut in its middle with a sign.
        auto *ready = h.views->windows().window("home")->findChild<ElidedLabel *>(
            QStringLiteral("readyText"));
        ASSERT_NE(ready, nullptr);
        ASSERT_TRUE(ready->isVisible());
        EXPECT_TRUE(ready->shownText().contains(QChar(0x2026)));
        // The label still holds the full id; only what it draws is shortened.
        EXPECT_TRUE(ready->text().endsWith(QString::fromStdString(longID)));
        EXPECT_LE(ready->width(), ready->window()->width());
    }
    for (const auto &w : windows) {
        SCOPED_TRACE(w.id);
        // Guards the two index reads below.
        ASSERT_EQ(narrowest[w.id].size(), 2u);
        // Equality, not an upper limit: the narrowest width must not depend on the id's length at
        // all, so growth of a single pixel fails.
        EXPECT_EQ(narrowest[w.id][1], narrowest[w.id][0]);
    }
}
