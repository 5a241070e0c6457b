// The Memory pane offscreen over a real application model and memory store: when "Add" may be
// pressed, what adding and deleting do to the list, the store's limit as the pane shows it,
// Return in the field adding nothing, and a disk that refuses the save.

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Settings/MemorySettings.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "OndrixCore/Storage/AppPaths.h"
#include "OndrixCore/Storage/JSONFileStore.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// The pane, shown, over a started model.
struct Pane
{
    // Nothing is waited for here, so the facts may not be listed yet when a test begins; tests
    // wait with h.waitFor() first.
    Pane()
    {
        h.model->start();
        pane = std::make_unique<MemorySettings>(h.model->memoryFacts());
        pane->resize(640, 480);
        pane->show();
    }

    QLineEdit *field() const { return pane->findChild<QLineEdit *>(QStringLiteral("factField")); }
    QPushButton *add() const { return pane->findChild<QPushButton *>(QStringLiteral("addButton")); }
    bool showsNothingYet() const
    {
        // isVisibleTo() asks whether the label would show along with the pane, so the answer does
        // not depend on the pane's window being visible.
        return pane->findChild<QLabel *>(QStringLiteral("emptyText"))->isVisibleTo(pane.get());
    }

    // The facts the pane shows, top to bottom.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> facts;
        for (QWidget *row : pane->rows()) {
            facts.push_back(row->findChild<QLabel *>(QStringLiteral("fact"))->text().toStdString());
        }
        return facts;
    }

    // Read straight from the store, past the model and the pane. The order is oldest first, the
    // reverse of shown().
    std::vector<std::string> stored() const
    {
        std::vector<std::string> facts;
        for (const MemoryItem &item : h.engine->memory()->all())
            facts.push_back(item.fact);
        return facts;
    }

    // Remembers a marker fact through the model and waits until it is listed on top: every
    // command asked for before it has then been carried out.
    bool settled()
    {
        // For tests that expect no visible change and so have nothing else to wait for. The marker
        // stays in the memory and counts in later comparisons. With a marker already on top the
        // condition would hold at once and wait for nothing.
        h.model->remember("marker");
        return h.waitFor([&] { return !shown().empty() && shown().front() == "marker"; });
    }

    void typeAndAdd(const QString &fact)
    {
        // Setting the text enables "Add" through textChanged; click() on a disabled button would
        // do nothing.
        field()->setText(fact);
        add()->click();
    }

    void save(const QString &name) const
    {
        // Laid out as it will be on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        pane->grab().save(qttest::outputPath(QStringLiteral("memory-%1.png").arg(name)));
    }

    // Declared before the pane, so it is destroyed after it: the pane holds a reference to the
    // model's facts.
    AppModelHarness h;
    std::unique_ptr<MemorySettings> pane;
};

} // namespace

TEST(MemorySettings, AddIsEnabledOnlyWhenTheFieldHoldsMoreThanSpacesAndTabs)
{
    const std::pair<QString, bool> cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("\t \t"), false},
        {QStringLiteral("  I like tea  "), true},
        {QStringLiteral("x"), true},
    };
    Pane p;
    // Shows that the sample company took the place of %1 in the placeholder.
    EXPECT_EQ(p.field()->placeholderText(),
              QStringLiteral("Add a fact, e.g. \"I run sales at Northwind\""));
    for (const auto &[text, enabled] : cases) {
        SCOPED_TRACE(text.toStdString());
        // The first case sets empty text on an empty field, which emits no textChanged, so it
        // checks the state the constructor left.
        p.field()->setText(text);
        EXPECT_EQ(p.add()->isEnabled(), enabled);
        // add() uses the same function as its guard, so the button and the guard are held to the
        // same cases.
        EXPECT_EQ(MemorySettings::isBlank(text), !enabled);
    }
}

TEST(MemorySettings, AnAddedFactIsStoredTrimmedOnTopAndTheFieldEmptiesAtOnce)
{
    Pane p;
    ASSERT_TRUE(p.h.waitFor([&] { return p.showsNothingYet(); }));
    EXPECT_TRUE(p.pane->findChildren<QFrame *>(QStringLiteral("divider")).isEmpty());
    p.save(QStringLiteral("empty"));

    p.typeAndAdd(QStringLiteral("  I run sales at Northwind  "));
    // Checked before any waiting, so the field must be empty as soon as the click returns, not
    // when the save is answered.
    EXPECT_TRUE(p.field()->text().isEmpty());
    EXPECT_FALSE(p.add()->isEnabled());
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().size() == 1; }));
    // Typed with two spaces at each end and handed over that way; the store did the trimming.
    EXPECT_EQ(p.stored(), std::vector<std::string>{"I run sales at Northwind"});

    p.typeAndAdd(QStringLiteral("I prefer short answers"));
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().size() == 2; }));
    EXPECT_EQ(p.shown(),
              (std::vector<std::string>{"I prefer short answers", "I run sales at Northwind"}));
    EXPECT_FALSE(p.showsNothingYet());
    // A divider after every row, the last one included.
    EXPECT_EQ(p.pane->findChildren<QFrame *>(QStringLiteral("divider")).size(), 2);
    p.save(QStringLiteral("two-facts"));
}

TEST(MemorySettings, AFactDifferingOnlyInCaseLeavesTheListAsItWasAndClearsTheField)
{
    Pane p;
    // Added behind the model's back, so the model has to be told to read the memory again.
    p.h.engine->memory()->add("I live in Lisbon");
    p.h.model->refreshMemory();
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().size() == 1; }));

    p.typeAndAdd(QStringLiteral("i LIVE in lisbon"));
    EXPECT_TRUE(p.field()->text().isEmpty());
    // A fact that is already known changes nothing on screen, so the marker is what shows that the
    // add was carried out.
    ASSERT_TRUE(p.settled());
    // The first spelling is kept, and the fact is not moved or listed twice. The two lists differ
    // in order because the pane shows the newest first.
    EXPECT_EQ(p.shown(), (std::vector<std::string>{"marker", "I live in Lisbon"}));
    EXPECT_EQ(p.stored(), (std::vector<std::string>{"I live in Lisbon", "marker"}));
}

TEST(MemorySettings, ReturnInTheFieldAddsNothing)
{
    Pane p;
    p.field()->setText(QStringLiteral("I have two cats"));
    p.field()->setFocus();
    // Qt tells the main Return key from the keypad's Enter, so both are pressed.
    QTest::keyClick(p.field(), Qt::Key_Return);
    QTest::keyClick(p.field(), Qt::Key_Enter);
    ASSERT_TRUE(p.settled());
    // A fact added by either key would have been stored before the marker.
    EXPECT_EQ(p.stored(), std::vector<std::string>{"marker"});
    EXPECT_EQ(p.field()->text(), QStringLiteral("I have two cats"));
}

TEST(MemorySettings, DeletingTheLastFactBringsBackNothingYet)
{
    Pane p;
    p.h.engine->memory()->add("I run sales at Northwind");
    p.h.engine->memory()->add("I prefer short answers");
    p.h.model->refreshMemory();
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().size() == 2; }));

    // The top row's trash deletes the newest fact.
    p.pane->rows().front()->findChild<QToolButton *>(QStringLiteral("forget"))->click();
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().size() == 1; }));
    EXPECT_EQ(p.shown(), std::vector<std::string>{"I run sales at Northwind"});
    EXPECT_EQ(p.stored(), std::vector<std::string>{"I run sales at Northwind"});
    // The button shows only an icon and makeRow() gives it no accessible name directly, so this
    // guards the name that comes with setHelpTip().
    EXPECT_FALSE(
        p.pane->findChild<QToolButton *>(QStringLiteral("forget"))->accessibleName().isEmpty());

    // One row is left, so the first button found in the whole pane is the right one. The earlier
    // button was deleted with its row and must not be kept.
    p.pane->findChild<QToolButton *>(QStringLiteral("forget"))->click();
    // updateRows() deletes gone rows before it shows this label, so the checks below need no wait
    // of their own.
    ASSERT_TRUE(p.h.waitFor([&] { return p.showsNothingYet(); }));
    EXPECT_TRUE(p.shown().empty());
    EXPECT_TRUE(p.stored().empty());
    EXPECT_TRUE(p.pane->findChildren<QFrame *>(QStringLiteral("divider")).isEmpty());
}

TEST(MemorySettings, AddingToAFullMemoryDropsTheOldestFactAtTheBottom)
{
    Pane p;
    // A full memory from an earlier run: fact 0 is the oldest.
    std::vector<MemoryItem> full;
    // Dates rise with i: fact 0 lies kMaxFacts before now, the last fact 1 before.
    for (size_t i = 0; i < MemoryStore::kMaxFacts; ++i)
        full.push_back(MemoryItem{UUID::random(), "fact " + std::to_string(i),
                                  Date::now() - double(MemoryStore::kMaxFacts - i)});
    JSONFileStore<std::vector<MemoryItem>>(AppPaths(p.h.dir / "data").memory()).save(full);
    // The pane refers to the facts of the model that rebuild() replaces, so it has to go first.
    // The steps of Pane's constructor are then repeated over the file just written.
    p.pane.reset();
    p.h.rebuild();
    p.h.model->start();
    p.pane = std::make_unique<MemorySettings>(p.h.model->memoryFacts());
    p.pane->show();
    ASSERT_TRUE(p.h.waitFor([&] { return !p.shown().empty(); }));
    ASSERT_EQ(p.shown().back(), "fact 0");

    p.typeAndAdd(QStringLiteral("the newest fact"));
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().front() == "the newest fact"; }));
    // Fact 0 made room for the new one, and the count stays at the limit.
    EXPECT_EQ(p.shown().back(), "fact 1");
    EXPECT_EQ(p.shown().size(), MemoryStore::kMaxFacts);
}

TEST(MemorySettings, AddingOrDeletingAFactLeavesTheRowsOfTheOthersAsTheyWere)
{
    Pane p;
    // The model is not told of these; the marker added by settled() brings them all into the list,
    // which makes 21 rows with the marker on top.
    for (int i = 0; i < 20; ++i)
        p.h.engine->memory()->add("fact " + std::to_string(i));
    ASSERT_TRUE(p.settled());
    // A QPointer turns null when its row is deleted, so a row remade at the same address cannot
    // pass for the old one.
    std::vector<QPointer<QWidget>> before;
    for (QWidget *row : p.pane->rows())
        before.emplace_back(row);

    p.typeAndAdd(QStringLiteral("one more"));
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown().front() == "one more"; }));
    std::vector<QWidget *> after = p.pane->rows();
    // 22 rows now: the new one at 0, the marker at 1, then the twenty facts. Each old row
    // therefore stands one place lower.
    ASSERT_EQ(after.size(), before.size() + 1);
    // The same rows, one new on top.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i + 1], before[i].data()) << i;

    // Forgetting the marker on top deletes its row and no other.
    QWidget *marker = after[1];
    marker->findChild<QToolButton *>(QStringLiteral("forget"))->click();
    ASSERT_TRUE(p.h.waitFor([&] { return p.pane->rows().size() == before.size(); }));
    // Kept before `after` is filled again, to check that the top row survives the deletion below
    // it.
    const QWidget *added = after[0];
    after = p.pane->rows();
    EXPECT_EQ(after[0], added);
    // Starts at 1 because before[0] was the marker's row and is null by now. With the marker gone,
    // "one more" holds place 0 and the other rows are back at their old indexes.
    for (size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i].data()) << i;
    EXPECT_EQ(p.shown().size(), before.size());
}

TEST(MemorySettings, AChangeTheDiskRefusesLeavesFactsAndFileAsTheyWereAndSaysWhy)
{
    // Five facts and a record that cannot be read, on a disk that fills up: the store keeps a
    // copy of the file beside it, and must never lose the file itself.
    Pane p;
    const std::filesystem::path file = AppPaths(p.h.dir / "data").memory();
    JSONValue::Array records;
    std::vector<std::string> five;
    for (int i = 0; i < 5; ++i) {
        // Inserted at the front, so `five` runs from fact 4 to fact 0 as the pane lists them,
        // while the records are written oldest first.
        five.insert(five.begin(), "fact " + std::to_string(i));
        records.push_back(toJSON(MemoryItem{UUID::random(), five.front(), Date{1.7e9 + i}}));
    }
    // It has neither id nor date, so it never shows in the pane, yet it must stay in the file.
    records.push_back(JSONValue::object({{"fact", "no id, no date"}}));
    // Kept to compare the file byte for byte, which covers the unreadable record too.
    const std::string bytes = JSONValue(records).serialized({.pretty = true});
    test::writeFile(file, bytes);
    p.pane.reset();
    p.h.rebuild();
    p.h.model->start();
    p.pane = std::make_unique<MemorySettings>(p.h.model->memoryFacts());
    p.pane->show();
    ASSERT_TRUE(p.h.waitFor([&] { return p.shown() == five; }));
    QLabel *failure = p.pane->failureLabel();
    EXPECT_FALSE(failure->isVisibleTo(p.pane.get()));

    // Both changes start from the same five facts, as a refused change leaves them alone. Adding
    // comes first, and its text must still be in the field after the refused forgetting.
    const struct
    {
        const char *name;
        std::function<void()> act;
        const char *prefix;
    } changes[] = {
        {"adding", [&] { p.typeAndAdd(QStringLiteral("Has a cat")); },
         MemorySettings::kAddFailedPrefix},
        {"forgetting",
         [&] {
             // The row is looked up when the change runs, not when the table is built.
             p.pane->rows().front()->findChild<QToolButton *>(QStringLiteral("forget"))->click();
         },
         MemorySettings::kForgetFailedPrefix},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        test::FailingWrites disk(test::FailingWrites::Kind::fileSizeLimit, p.h.dir / "limit");
        disk.arm();
        // Wipes the message of the round before; otherwise the wait below would end at once on the
        // old text.
        failure->clear();
        change.act();
        ASSERT_TRUE(p.h.waitFor([&] { return !failure->text().isEmpty(); }));
        disk.lift();
        EXPECT_TRUE(failure->isVisibleTo(p.pane.get()));
        EXPECT_TRUE(failure->text().startsWith(QString::fromUtf8(change.prefix)))
            << failure->text().toStdString();
        // The add made no row and the forgotten fact kept its own.
        EXPECT_EQ(p.shown(), five);
        EXPECT_EQ(test::readFile(file), bytes);
    }
    // The fact the disk refused is not lost: it is back in the field to add again.
    EXPECT_EQ(p.field()->text(), QStringLiteral("Has a cat"));

    // A save that succeeds writes the fact then added, and none of those refused.
    p.field()->clear();
    p.typeAndAdd(QStringLiteral("Likes tea"));
    ASSERT_TRUE(
        p.h.waitFor([&] { return !p.shown().empty() && p.shown().front() == "Likes tea"; }));
    // A change that succeeds hides the message left by the failed forgetting.
    EXPECT_FALSE(failure->isVisibleTo(p.pane.get()));
    auto expected = five;
    expected.insert(expected.begin(), "Likes tea");
    EXPECT_EQ(p.shown(), expected);
    std::vector<std::string> stored;
    // A new store opened on the file reads what reached the disk, not what the running one holds.
    // It lists the oldest first, so inserting at the front gives the pane's order.
    for (const MemoryItem &item : MemoryStore(file).all())
        stored.insert(stored.begin(), item.fact);
    EXPECT_EQ(stored, expected);
}
