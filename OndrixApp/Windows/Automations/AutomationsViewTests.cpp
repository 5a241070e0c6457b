// The automations window's content over a real store: the sidebar and the gallery follow the
// list, New automation appends and selects, the detail pane is made afresh only for a new
// selection, and a store that cannot write leaves the gallery in place.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationGallery.h"
#include "OndrixApp/Windows/Automations/AutomationsView.h"
#include "OndrixApp/Windows/Kit/AdaptiveGrid.h"
#include "OndrixApp/Windows/Kit/LargeText.h"
#include "OndrixCore/Automations/AutomationTemplates.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/AutomationsWindowTest.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/ScriptedHTTPServer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// One fixed time serves as the view's clock and for the store calls, so stored dates can be
// compared exactly.
const Date kNow = Date::fromISO8601("2025-03-05T07:00:00Z").value();

// The paths of the controls below `root` (shown or not) that assistive tools would find without
// a name, and how many controls there are.
std::pair<int, std::vector<std::string>> namelessControls(QWidget &root)
{
    int count = 0;
    std::vector<std::string> nameless;
    // Walks the accessibility tree with a stack of its own instead of recursion. Children are
    // added for controls too, since a control can contain others.
    std::vector<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(&root)};
    while (!pending.empty()) {
        QAccessibleInterface *element = pending.back();
        pending.pop_back();
        // A child index may yield no interface, or one whose object is gone; neither can be asked
        // for its role.
        if (!element || !element->isValid())
            continue;
        bool control = false;
        switch (element->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::ComboBox:
        case QAccessible::SpinBox:
            control = true;
            break;
        case QAccessible::EditableText:
            // Text that can only be read is not something to operate, so it may go without a name.
            control = !element->state().readOnly;
            break;
        default:
            break;
        }
        if (control) {
            ++count;
            if (element->text(QAccessible::Name).trimmed().isEmpty()) {
                const QObject *object = element->object();
                // Object name and class together point to the widget in a failure message, even
                // when the object name is empty.
                nameless.push_back(object ? object->objectName().toStdString() + " (" +
                                                object->metaObject()->className() + ")"
                                          : std::string("?"));
            }
        }
        for (int i = 0; i < element->childCount(); ++i)
            pending.push_back(element->child(i));
    }
    return {count, nameless};
}

class AutomationsViewTest : public test::AutomationsWindowTest
{
protected:
    void SetUp() override
    {
        AutomationsWindowTest::SetUp();
        // The list arrives after the model is made. Waiting for its five automations gives each
        // test a known start, and a failure here keeps the test body from running.
        ASSERT_TRUE(h.waitFor([this] { return h.model->automations().size() == 5; }));
        view = std::make_unique<AutomationsView>(*h.model, [] { return kNow; });
        view->resize(900, 620);
        view->show();
    }

    std::vector<UUID> ids() const
    {
        std::vector<UUID> result;
        for (const Automation &automation : h.model->automations())
            result.push_back(automation.id);
        return result;
    }
    // Gives -1 for no selected row as well as for several, so a comparison with a row number also
    // proves that exactly one is selected.
    int selectedRow() const
    {
        const QModelIndexList rows = view->list()->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.front().row() : -1;
    }
    void select(const UUID &id) const { h.model->setSelectedAutomationID(id); }

    std::unique_ptr<AutomationsView> view;
};

TEST_F(AutomationsViewTest, TheGalleryShowsEveryAutomationInColumnsThatFitTheWidth)
{
    EXPECT_EQ(view->detail(), nullptr);
    EXPECT_EQ(view->list()->model()->rowCount(), 5);
    // Cards stand in list order, which is why the first and the last can be checked by name.
    const std::vector<QAbstractButton *> cards = view->gallery()->cards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("Cold email writer"));
    EXPECT_EQ(cards[4]->accessibleName(), QStringLiteral("Meeting prep"));
    EXPECT_TRUE(view->gallery()->isVisible());

    // Width left for cards, before the splitter handle: 900 - 250 - 48 = 602 takes two columns,
    // 620 leaves 322 for one, and 1300 leaves 1002 for three.
    struct Case
    {
        int width;
        int columns;
    };
    // The sidebar keeps 250 points; the gallery is inset 24 points on each side.
    for (const Case &c : {Case{900, 2}, Case{620, 1}, Case{1300, 3}}) {
        view->resize(c.width, 620);
        // The grid counts its columns when it is laid out, so the resize has to be worked through
        // first.
        QCoreApplication::processEvents();
        EXPECT_EQ(view->gallery()->grid()->columns(), c.columns) << c.width;
        for (const QAbstractButton *card : view->gallery()->cards()) {
            EXPECT_GE(card->height(), AutomationGallery::kMinimumCardHeight);
            // The gallery does not scroll sideways, so a card reaching past the grid could not be
            // seen whole.
            EXPECT_LE(card->geometry().right(), view->gallery()->grid()->width()) << c.width;
        }
        EXPECT_TRUE(view->grab().save(
            qttest::outputPath(QStringLiteral("automations-gallery-%1.png").arg(c.width))));
    }
}

TEST_F(AutomationsViewTest, NewAutomationTwiceAppendsTwoAndSelectsTheSecond)
{
    const std::vector<UUID> before = ids();
    click(view->newButton());
    // Read without waiting: the click selects the new id at once, while the list receives the
    // automation later.
    const std::optional<UUID> first = h.model->selectedAutomationID();
    click(view->newButton());
    const std::optional<UUID> second = h.model->selectedAutomationID();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);

    // Both additions have to arrive, 5 + 2 = 7. A list of six would hold only the first, and with
    // the second selected the gallery would still show.
    ASSERT_TRUE(h.waitFor([this] { return h.model->automations().size() == 7; }));
    std::vector<UUID> expected = before;
    expected.push_back(*first);
    expected.push_back(*second);
    EXPECT_EQ(ids(), expected);
    // The expected times come from the clock given to the view, which shows that newAutomation()
    // asks that clock and not the system's.
    for (const Automation &created : {h.model->automations()[5], h.model->automations()[6]}) {
        EXPECT_EQ(created.name, "New automation");
        EXPECT_EQ(created.icon, "wand.and.stars");
        EXPECT_TRUE(created.inputs.empty());
        EXPECT_EQ(created.scheduleAnchor, kNow);
        EXPECT_EQ(created.createdAt, kNow);
    }
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->automationID(), *second);
    // Rows count from zero, so the last of seven is row 6.
    EXPECT_EQ(selectedRow(), 6);
}

TEST_F(AutomationsViewTest, AStoreThatCannotWriteLeavesTheGallery)
{
    // Has to come before the click, or the addition could still reach the store.
    blockStoreWrites();
    click(view->newButton());
    const std::optional<UUID> selected = h.model->selectedAutomationID();
    ASSERT_TRUE(selected);
    const std::vector<UUID> listed = ids();
    // The model selects an id that no listed automation has. The view must accept that state: no
    // pane, no marked row, the gallery in place.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), *selected), 0);
    EXPECT_EQ(view->detail(), nullptr);
    EXPECT_TRUE(view->gallery()->isVisible());
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(view->list()->model()->rowCount(), 5);
}

TEST_F(AutomationsViewTest, ACardSelectsItsRowAndShowsItsPane)
{
    // The gallery and the sidebar share one order, so the third card answers to row 2.
    click(view->gallery()->cards()[2]);
    EXPECT_EQ(h.model->selectedAutomationID(), AutomationTemplates::morningBriefID());
    EXPECT_EQ(selectedRow(), 2);
    ASSERT_NE(view->detail(), nullptr);
    EXPECT_EQ(view->detail()->automationID(), AutomationTemplates::morningBriefID());
    // Both are pages of one stack, so showing the pane must hide the gallery.
    EXPECT_TRUE(view->detail()->isVisible());
    EXPECT_FALSE(view->gallery()->isVisible());

    // A row picked in the sidebar becomes the selection too.
    view->list()->setCurrentIndex(view->list()->model()->index(4, 0));
    // This time the change starts in the list: its selectionChanged handler writes the id to the
    // model, whose signal then replaces the pane.
    EXPECT_EQ(h.model->selectedAutomationID(), AutomationTemplates::meetingPrepID());
    EXPECT_EQ(view->detail()->automationID(), AutomationTemplates::meetingPrepID());
}

TEST_F(AutomationsViewTest, ACardsTipShowsTheSummaryAsItIsWritten)
{
    // Whatever a summary holds, its tip reads as those characters: markup that would draw a
    // local picture, a bold word or an entity stays text.
    const std::string summaries[] = {
        "<img src=file:///etc/ondrix-picture.png> Looks <b>at</b> a picture",
        "Tom & Jerry's &amp; notes\nsecond line",
        "plain words",
    };
    // A copy of a listed automation, so only the id and the summary need setting for each case.
    Automation automation = h.model->automations().front();
    for (const std::string &summary : summaries) {
        SCOPED_TRACE(summary);
        // A fresh id makes the upsert add an automation; with the old one it would replace the
        // previous case's and the count would not grow.
        automation.id = UUID::random();
        automation.summary = summary;
        const size_t count = h.model->automations().size() + 1;
        h.engine->automations()->upsert(automation, kNow);
        // The new automation's card comes last.
        ASSERT_TRUE(h.waitFor([&] { return view->gallery()->cards().size() == count; }));
        // Read as a tip reads it: as rich text when it might be some.
        const QString tip = view->gallery()->cards().back()->toolTip();
        QTextDocument shown;
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        // The text must survive the round trip exactly: the second summary has to show the five
        // characters of its entity, not a lone ampersand, and keep its line break.
        EXPECT_EQ(shown.toPlainText().toStdString(), summary) << tip.toStdString();
        // No picture among what the tip draws.
        for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
            // A picture in a document is a fragment with an image format, so each fragment of each
            // block is looked at.
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
                EXPECT_FALSE(fragment.fragment().charFormat().isImageFormat());
        }
    }
}

TEST_F(AutomationsViewTest, ANewSelectionDropsUnsavedEditsAndAListUpdateKeepsThem)
{
    const UUID triage = AutomationTemplates::inboxTriageID();
    select(triage);
    // A QPointer, because the test later checks that this pane is really destroyed.
    QPointer<AutomationDetail> pane = view->detail();
    ASSERT_TRUE(pane);
    click(pane->editButton());
    QTest::keyClicks(pane->nameField(), " (mine)");
    ASSERT_EQ(pane->automation().name, "Inbox triage (mine)");

    // Another automation changes in the store: the list is published again.
    h.engine->automations()->markRun(AutomationTemplates::coldEmailID(), kNow);
    ASSERT_TRUE(h.waitFor([this] { return h.model->automations().front().lastRunAt == kNow; }));
    // The same object and not just an equal one: a new pane would have lost the typed name and the
    // editing state.
    EXPECT_EQ(view->detail(), pane.data());
    EXPECT_EQ(pane->automation().name, "Inbox triage (mine)");
    EXPECT_TRUE(pane->isEditing());
    // The list model was reset by the update, so this row has been marked again by
    // showSelection().
    EXPECT_EQ(selectedRow(), 3);

    // Selecting another automation drops the pane with its edits. Coming back builds a new one
    // from the stored automation, whose name was not changed.
    select(AutomationTemplates::coldEmailID());
    select(triage);
    ASSERT_NE(view->detail(), nullptr);
    // The old pane is only marked for deletion at this point, so its address cannot have been
    // reused by the new one.
    EXPECT_NE(view->detail(), pane.data());
    EXPECT_EQ(view->detail()->automation().name, "Inbox triage");
    EXPECT_FALSE(view->detail()->isEditing());
    // deleteLater() waits for control to return to an event loop, which does not happen inside the
    // test body, so the deferred deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pane.isNull());
}

TEST_F(AutomationsViewTest, DeletingReturnsToTheGalleryEvenWhenTheStoreFails)
{
    struct Case
    {
        const char *what;
        bool failing;
        size_t listed; // automations in the sidebar afterwards
    };
    // The failing case must come last because blocked writes are not unblocked. The first case
    // goes from five to four; the second starts with those four and keeps them.
    for (const Case &c : {Case{"deleted", false, 4}, Case{"store fails", true, 4}}) {
        SCOPED_TRACE(c.what);
        // Looked up in each round, since the first round removes the automation that was last.
        const UUID id = h.model->automations().back().id;
        select(id);
        ASSERT_NE(view->detail(), nullptr);
        if (c.failing)
            blockStoreWrites();
        click(view->detail()->deleteButton());
        // The click clears the selection by itself, whether or not the store manages to delete.
        EXPECT_EQ(h.model->selectedAutomationID(), std::nullopt);
        EXPECT_EQ(view->detail(), nullptr);
        EXPECT_TRUE(view->gallery()->isVisible());
        // A failed deletion publishes no shorter list, so there is nothing to wait for.
        if (!c.failing) {
            EXPECT_TRUE(h.waitFor([&] { return h.model->automations().size() == c.listed; }));
        }
        const std::vector<UUID> listed = ids();
        // When nothing could be published, the automation stays in the sidebar.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), id), c.failing ? 1 : 0);
    }
}

// Counts the paint events of the widget it watches.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int painted = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted;
        // Returning false passes the event on, so the watched widget still paints itself.
        return false;
    }
};

TEST_F(AutomationsViewTest, TheWindowPaintsWhileTheStoreQueueWaits)
{
    const UUID briefing = AutomationTemplates::morningBriefID();
    // Set anew before each case and captured by reference, so the conditions below compare with
    // the count at the start of their own case.
    size_t listedBefore = 0;
    const struct
    {
        const char *name;
        // Runs while the store queue is held, so it must return without waiting for the store.
        std::function<void()> act;
        // What the command has done once the store could take it.
        std::function<bool()> done;
    } cases[] = {
        {"new automation", [&] { QTest::mouseClick(view->newButton(), Qt::LeftButton); },
         [&] { return h.model->automations().size() == listedBefore + 1; }},
        {"save",
         [&] {
             // Of the two clicks on the same button, the first begins editing and the second
             // saves.
             select(briefing);
             QTest::mouseClick(view->detail()->editButton(), Qt::LeftButton);
             QTest::mouseClick(view->detail()->editButton(), Qt::LeftButton);
         },
         [&] {
             return view->detail() && view->detail()->message() ==
                                          QString::fromLatin1(AutomationDetail::kSavedMessage);
         }},
        {"run",
         [&] {
             select(briefing);
             view->detail()->run();
         },
         [&] { return !h.engine->tasks()->all().empty(); }},
        {"delete",
         [&] {
             select(briefing);
             QTest::mouseClick(view->detail()->deleteButton(), Qt::LeftButton);
         },
         [&] { return h.model->automations().size() == listedBefore - 1; }},
    };
    // The cases build on each other: the list goes from five to six with the first, stays at six
    // through save and run, and returns to five with the delete.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        listedBefore = h.model->automations().size();
        // The store queue waits behind a settings update that waits for the test.
        const auto gate = std::make_shared<test::Pause>();
        // The update holds the gate by shared pointer, so the gate lives until the queue has left
        // it, even if this round of the loop has ended.
        h.model->updateSettings([gate](AppSettings &) { gate->reachAndWait(); });

        c.act();
        // Made after the command, so only paints that happen while the queue is held are counted.
        PaintCounter counter(*view);
        view->update();
        EXPECT_TRUE(qttest::processEventsUntil([&] { return counter.painted > 0; }));
        // Shows that the gate really held the command back; without this the paint above would
        // prove nothing about waiting.
        EXPECT_FALSE(c.done());

        // Once released, the held command must still take effect, not be lost.
        gate->release();
        EXPECT_TRUE(h.waitFor(c.done));
    }
}

TEST_F(AutomationsViewTest, EveryControlHasANameForAssistiveTools)
{
    // The minimum counts matter as much as the empty list of names: a walk that found no controls
    // would report no nameless ones either.
    const auto [galleryControls, galleryNameless] = namelessControls(*view);
    EXPECT_GE(galleryControls, 6); // New automation and a card per automation
    EXPECT_EQ(galleryNameless, std::vector<std::string>{});

    select(AutomationTemplates::morningBriefID());
    ASSERT_NE(view->detail(), nullptr);
    // The second round uses the same pane after switching it to editing, since the two states
    // offer different controls.
    for (bool editing : {false, true}) {
        if (editing)
            click(view->detail()->editButton());
        const auto [controls, nameless] = namelessControls(*view);
        EXPECT_GE(controls, 12) << editing;
        EXPECT_EQ(nameless, std::vector<std::string>{}) << editing;
    }
}

} // namespace

TEST_F(AutomationsViewTest, MegabytesOfInstructionsAnswerEveryClickAndKeyAtOnceAndStayAsStored)
{
    // The placeholder stands at the very start, so it also lies within the beginning that a
    // shortened editor shows. The loop overshoots ten million by at most 26 bytes, as each piece
    // has 27.
    std::string oneLine = "Write about {{topic}}. ";
    while (oneLine.size() < 10 * 1000 * 1000)
        oneLine += "lorem ipsum dolor sit amet ";
    std::string lines = "Write about {{topic}}.\n";
    while (lines.size() < 10 * 1000 * 1000)
        lines += "lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    std::string editable = "Write about {{topic}}.\n";
    // Each line adds 56 bytes and is added only while more than 64 are free, so more than 8 stay
    // free. The character typed later therefore still fits the limit.
    while (editable.size() + 64 < largetext::kMostEditableBytes)
        editable += "lorem ipsum dolor sit amet, consectetur adipiscing elit\n";
    const struct
    {
        const char *name;
        // A pointer, so the table does not copy texts of ten megabytes.
        const std::string *instructions;
        bool editable;
    } cases[] = {
        {"ten megabytes on one line", &oneLine, false},
        {"ten megabytes of lines", &lines, false},
        {"as much as an editor takes", &editable, true},
    };
    // After each step the pane shows the automation, its editor holds no more than the editor
    // can take, and the window answers the next event. (How soon is LargeTextBench's to
    // measure.)
    const auto answers = [this](const char *step, const std::function<void()> &act,
                                const UUID &selected) {
        SCOPED_TRACE(step);
        act();
        // Layout requests are only posted by the step. Delivering them here makes the cost of
        // laying out the text part of what is tested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        AutomationDetail *pane = view->detail();
        // A failed assertion in this lambda leaves only the lambda, not the test, so the test
        // checks its own pointer again further down.
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->automationID(), selected);
        EXPECT_TRUE(pane->isVisibleTo(view.get()));
        // The one extra character is room for the sign that ends a shortened text.
        EXPECT_LE(size_t(pane->templateEditor()->toPlainText().size()),
                  largetext::kMostEditableBytes + 1);
        EXPECT_TRUE(qttest::answersNextEvent(*view));
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Automation automation;
        automation.id = UUID::random();
        automation.name = c.name;
        automation.summary = "Long instructions";
        automation.icon = "bolt";
        automation.promptTemplate = *c.instructions;
        h.engine->automations()->upsert(automation, kNow);
        // Each case removes its automation at the end, so the list grows from five to six every
        // time.
        ASSERT_TRUE(h.waitFor([&] { return h.model->automations().size() == 6; }));

        answers(
            "selecting it", [&] { select(automation.id); }, automation.id);
        // This pointer stays good to the end of the case: the selected id does not change, so list
        // updates, including the one after saving, leave the pane alone.
        AutomationDetail *pane = view->detail();
        ASSERT_NE(pane, nullptr);
        answers(
            "Edit", [&] { click(pane->editButton()); }, automation.id);
        QPlainTextEdit *editor = pane->templateEditor();
        ASSERT_TRUE(editor->isVisible());
        // Text beyond the editor's limit can be read but not changed, and the note is visible in
        // just that case.
        EXPECT_EQ(editor->isReadOnly(), !c.editable);
        EXPECT_EQ(pane->templateNote()->isVisible(), !c.editable);
        // The input name is drawn from the instructions themselves, even where they are too long
        // to edit.
        EXPECT_EQ(pane->hintLabel()->text(),
                  QStringLiteral("Use {{name}} placeholders; each becomes an input field. "
                                 "Current inputs: topic"));
        editor->setFocus();
        // With the cursor at the start the typed letter becomes the first character, which makes
        // the expected text easy to state.
        editor->moveCursor(QTextCursor::Start);
        answers(
            "a keystroke", [&] { QTest::keyClick(editor, Qt::Key_X); }, automation.id);
        // A read-only editor swallows the key, so the long instructions must come out unchanged.
        const std::string typed = c.editable ? "x" + *c.instructions : *c.instructions;
        // Compared as a truth value so that a failure does not print ten megabytes of text.
        EXPECT_EQ(pane->automation().promptTemplate == typed, true);
        if (!c.editable) {
            // The editor holds only the beginning, ending in a sign: laying out all ten
            // megabytes is what would keep each step from being answered. The whole is a click
            // away.
            const QString shown = editor->toPlainText();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
            EXPECT_LE(shown.size(), qsizetype(largetext::kMostShownBytes) + 1);
            // Without its last character, the sign, the shown text must be an exact beginning of
            // the instructions.
            EXPECT_TRUE(c.instructions->starts_with(shown.chopped(1).toStdString()));
            click(pane->copyTemplateButton());
            // The text is plain ASCII, so its bytes and the clipboard's characters count the same.
            EXPECT_EQ(QGuiApplication::clipboard()->text().size(),
                      qsizetype(c.instructions->size()));
        }
        view->grab().save(qttest::outputPath(
            QStringLiteral("automation-long-instructions-%1.png").arg(QLatin1String(c.name))));
        // The button that began editing now ends it and saves.
        answers(
            "Done", [&] { click(pane->editButton()); }, automation.id);
        EXPECT_EQ(pane->message(), QStringLiteral("Saved."));
        // Reads back from the store: the pane must save the whole instructions and not the
        // shortened text its editor held.
        EXPECT_EQ(stored(automation.id).promptTemplate == typed, true);

        // Removing the selected automation also brings the view back to the gallery, so the next
        // case starts from the same state.
        h.engine->automations()->remove(automation.id);
        ASSERT_TRUE(h.waitFor([&] { return h.model->automations().size() == 5; }));
    }
}
