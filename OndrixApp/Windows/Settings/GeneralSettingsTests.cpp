// The General pane offscreen, over a real model and a temporary data folder: the model picker
// and its free section, the effort and task-limit controls, folders chosen, added, removed and
// opened (the folder dialog and the file manager are the test's own), the auto-approved actions,
// and the shortcut warning.

#include "OndrixApp/Windows/Settings/AddAutoApproveField.h"
#include "OndrixApp/Windows/Settings/GeneralSettings.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;

namespace {

// A started model and its General pane, whose folder dialog answers from `chosen` (empty: the
// user cancelled) and whose file manager collects what it is asked to show.
struct Pane
{
    // `installed`: the models of the local model server, which the model lists as it starts.
    explicit Pane(std::vector<std::string> installed = {})
    {
        // Has to come before start(), because the model asks the local server for its list while
        // it starts.
        h.ollama.setInstalled(std::move(installed));
        h.model->start();
        GeneralSettings::Services services;
        // The beep is an empty lambda and not an empty function: an empty function would make the
        // row fall back to QApplication::beep().
        services.hotkeys = {&h.hotkeys, [] {}};
        // Each click of a folder button takes one answer from the front. Once the queue is empty
        // the answer is a null string, which the pane takes as a cancelled dialog.
        services.chooseFolder = [this](QWidget *) {
            QString answer;
            if (!chosen.empty()) {
                answer = chosen.front();
                chosen.pop_front();
            }
            return answer;
        };
        // Both folder callbacks hold `this`, so a Pane has to stay where it was built.
        services.openFolder = [this](const QUrl &folder) { opened.push_back(folder); };
        pane = std::make_unique<GeneralSettings>(*h.model, services);
        pane->resize(640, pane->sizeHint().height());
        pane->show();
    }

    // Gives the first descendant of that type and name, or null when there is none. Names that
    // several rows share, such as "removeButton", need findChildren() instead.
    template <typename T> T *find(const char *name) const
    {
        return pane->findChild<T *>(QString::fromLatin1(name));
    }

    // The texts of the model picker's entries, headers included.
    QStringList pickerTexts() const
    {
        QStringList texts;
        const QComboBox *picker = find<QComboBox>("modelPicker");
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    }

    // The texts of the labels named `name` that are shown, top to bottom.
    QStringList shownLabels(const char *name) const
    {
        // New rows show once the event loop gets to them.
        QCoreApplication::processEvents();
        QStringList texts;
        std::vector<QLabel *> labels;
        // isVisibleTo() asks whether the label would show if the pane did, so a label counts as
        // hidden when it, or a parent of it inside the pane, was hidden.
        for (QLabel *label : pane->findChildren<QLabel *>(QString::fromLatin1(name))) {
            if (label->isVisibleTo(pane.get()))
                labels.push_back(label);
        }
        // findChildren() follows the object tree, not the screen. A label's own y is relative to
        // its parent, so the positions are mapped into the pane before they are compared.
        std::sort(labels.begin(), labels.end(), [&](QLabel *a, QLabel *b) {
            return a->mapTo(pane.get(), QPoint()).y() < b->mapTo(pane.get(), QPoint()).y();
        });
        for (QLabel *label : labels)
            texts << label->text();
        return texts;
    }

    // Declared before `pane` on purpose: members are destroyed in reverse order, so the pane goes
    // first and its reference to the model stays valid to the end.
    AppModelHarness h;
    std::deque<QString> chosen;
    std::vector<QUrl> opened;
    std::unique_ptr<GeneralSettings> pane;
};

// Picks entry `index` of `picker` as a person does.
void choose(QComboBox &picker, int index)
{
    // setCurrentIndex() alone does not emit activated(), which Qt keeps for choices made by the
    // user, so the signal is sent by hand after the index has changed.
    picker.setCurrentIndex(index);
    emit picker.activated(index);
}

ModelInfo remoteModel(const char *provider, const char *name)
{
    // `provider` has to be one that Provider::with() finds, since its result is dereferenced
    // directly.
    return ModelCatalog::remote(*Provider::with(provider), name);
}

} // namespace

TEST(GeneralSettings, TheModelOptionsListPaidModelsThenTheFreeOnesInTheirOwnSection)
{
    const ModelInfo opus = ModelCatalog::info("claude-opus-5");
    const ModelInfo gpt = remoteModel("openai", "gpt-9");
    // The same provider and model with and without ":free", so that only the suffix can put one in
    // the free list and the other in the paid list.
    const ModelInfo freeRouter = remoteModel("openrouter", "meta/llama:free");
    const ModelInfo paidRouter = remoteModel("openrouter", "meta/llama");
    const ModelInfo local = ModelCatalog::local("qwen3");
    const auto ids = [](const std::vector<GeneralSettings::ModelOption> &options) {
        std::vector<std::string> listed;
        for (const auto &option : options)
            listed.push_back(option.id);
        return listed;
    };
    const struct
    {
        const char *name;
        std::vector<ModelInfo> models;
        std::vector<std::string> paid;
        std::vector<std::string> free;
    } cases[] = {
        {"no free model", {opus, gpt}, {opus.id, gpt.id}, {}},
        {"only free models", {local, freeRouter}, {}, {local.id, freeRouter.id}},
        {"mixed, order kept",
         {freeRouter, opus, local, paidRouter},
         {opus.id, paidRouter.id},
         {freeRouter.id, local.id}},
    };
    // In the mixed case the input is freeRouter, opus, local, paidRouter. Paid becomes opus,
    // paidRouter and free becomes freeRouter, local: each list keeps the order of the input, with
    // no sorting by name or provider.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GeneralSettings::ModelOptions options = GeneralSettings::modelOptions(c.models);
        EXPECT_EQ(ids(options.paid), c.paid);
        EXPECT_EQ(ids(options.free), c.free);
    }
    // "name — blurb", or the name alone.
    const auto options = GeneralSettings::modelOptions({opus, ModelCatalog::info("claude-x")});
    // An ASSERT, because the next lines index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(options.paid.size(), 2u);
    EXPECT_EQ(options.paid[0].text,
              QStringLiteral("Claude Opus 5 \u2014 Recommended. Smart and fast enough for "
                             "everything."));
    // "claude-x" stands for a model without a blurb, so its text must not end in a dangling dash.
    EXPECT_FALSE(options.paid[1].text.contains(QStringLiteral("\u2014")));
}

TEST(GeneralSettings, TheModelPickerFollowsTheModelsListsAndSelectsOnlyAListedModel)
{
    {
        // The catalogue alone: no free section; the stored model selected.
        Pane p;
        // This pane lives in its own block, so it and its model are gone before the second pair is
        // built.
        const QComboBox *picker = p.find<QComboBox>("modelPicker");
        ASSERT_NE(picker, nullptr);
        EXPECT_FALSE(p.pickerTexts().contains(QStringLiteral("Free models")));
        EXPECT_EQ(picker->currentData().toString(), QStringLiteral("claude-opus-5"));
    }

    // Free models arrive: a header, which cannot be chosen, then the free ones.
    Pane p({"qwen3"});
    QComboBox *picker = p.find<QComboBox>("modelPicker");
    // The installed models arrive some time after start(), so the picker is read only once the
    // model has them.
    ASSERT_TRUE(p.h.waitFor([&] { return !p.h.model->localModels().empty(); }));
    const ModelInfo local = ModelCatalog::local("qwen3");
    const QStringList texts = p.pickerTexts();
    const qsizetype header = texts.indexOf(QStringLiteral("Free models"));
    ASSERT_GE(header, 0);
    // Comparing everything after the header also proves that the free section comes last and holds
    // nothing but the one installed model.
    EXPECT_EQ(texts.mid(header + 1),
              QStringList{QString::fromStdString(local.displayName) + QStringLiteral(" \u2014 ") +
                          QString::fromStdString(local.blurb)});
    // A combo box has no flag for headers. The header is an ordinary item that is disabled, which
    // is read from the item model behind the picker.
    const auto *items = qobject_cast<QStandardItemModel *>(picker->model());
    EXPECT_FALSE(items->item(int(header))->flags() & Qt::ItemIsEnabled);

    // Choosing one stores it.
    choose(*picker, int(header) + 1);
    // Waits for both ends of the round trip: the setting has been stored, and the redrawn picker
    // still selects the new model.
    EXPECT_TRUE(p.h.waitFor([&] {
        return p.h.model->settings().model == local.id &&
               picker->currentData().toString() == QString::fromStdString(local.id);
    }));

    // A remote model no list knows stays listed and selected; a local one no longer installed
    // is not listed, and nothing is selected.
    ASSERT_TRUE(p.h.update([](AppSettings &s) { s.model = "openai:gpt-9"; }));
    EXPECT_EQ(picker->currentData().toString(), QStringLiteral("openai:gpt-9"));
    ASSERT_TRUE(p.h.update([](AppSettings &s) { s.model = "local:gone"; }));
    EXPECT_EQ(picker->findData(QStringLiteral("local:gone")), -1);
    // An index of -1 matters here: a redrawn combo box that fell back to its first entry would
    // show a model that is not the stored one.
    EXPECT_EQ(picker->currentIndex(), -1);
}

TEST(GeneralSettings, EffortsReadAsNamesAndTheTaskLimitStaysWithinOneToEight)
{
    Pane p;
    for (const char *name : {"companionEffortPicker", "backgroundEffortPicker"}) {
        SCOPED_TRACE(name);
        const QComboBox *picker = p.find<QComboBox>(name);
        ASSERT_NE(picker, nullptr);
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        // The order counts as well as the names, because the choice below picks "Xhigh" by its
        // index, 3.
        EXPECT_EQ(texts, (QStringList{"Low", "Medium", "High", "Xhigh", "Max"}));
    }
    choose(*p.find<QComboBox>("backgroundEffortPicker"), 3);
    EXPECT_TRUE(
        p.h.waitFor([&] { return p.h.model->settings().backgroundEffort == Effort::xhigh; }));

    QSpinBox *limit = p.find<QSpinBox>("taskLimit");
    const QLabel *label = p.find<QLabel>("taskLimitLabel");
    ASSERT_NE(limit, nullptr);
    const struct
    {
        int64_t stored;
        int step;
    } cases[] = {{8, +1}, {1, -1}};
    // From 8 a step of +1 would give 9, and from 1 a step of -1 would give 0. The spin box holds
    // both at the limit. The case with 1 has to stay last, because the step after the loop starts
    // from it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(p.h.update([&](AppSettings &s) { s.maxConcurrentTasks = c.stored; }));
        EXPECT_EQ(limit->value(), c.stored);
        EXPECT_EQ(label->text(),
                  QStringLiteral("Run up to %1 background tasks at once").arg(c.stored));
        // A step past the end changes nothing.
        limit->stepBy(c.step);
        // Pending writes are let through before the comparison. Checking at once would pass even
        // if an out-of-range value were still on its way to the store.
        EXPECT_TRUE(p.h.settleSettings());
        EXPECT_EQ(p.h.model->settings().maxConcurrentTasks, c.stored);
        EXPECT_EQ(limit->value(), c.stored);
    }
    // The last case left the limit at 1, so one step up must store 2.
    limit->stepBy(+1);
    EXPECT_TRUE(p.h.waitFor([&] { return p.h.model->settings().maxConcurrentTasks == 2; }));
    EXPECT_EQ(label->text(), QStringLiteral("Run up to 2 background tasks at once"));
}

TEST(GeneralSettings, AFolderInsideTheHomeFolderIsStoredFromATilde)
{
    const struct
    {
        const char *path;
        const char *home;
        const char *stored;
    } cases[] = {
        {"/home/al", "/home/al", "~"},
        {"/home/al/x", "/home/al", "~/x"},
        {"/home/al/x/y", "/home/al/", "~/x/y"},
        {"/home/alice/x", "/home/al", "/home/alice/x"},
        {"/srv/home/al/x", "/home/al", "/srv/home/al/x"},
        {"/home/al/x", "", "/home/al/x"},
        {"/x", "/", "/x"},
    };
    // A plain prefix match would not do: "/home/alice/x" begins with "/home/al", but the next
    // character is "i" and not "/", so it stays whole. A slash at the end of the home folder makes
    // no difference, and a home of "/" shortens nothing, or every absolute path would count as
    // inside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GeneralSettings::abbreviatingHome(c.path, c.home), c.stored);
    }
}

TEST(GeneralSettings, ChosenFoldersAreStoredAddedOnceAndRemovedWithEveryCopy)
{
    Pane p;
    // The harness keeps its home folder inside the temporary folder, and the pane has to find that
    // one for the "~" forms below to come out.
    const std::string home = (p.h.dir / "home").string();
    const auto click = [&](const char *button) { p.find<QPushButton>(button)->click(); };

    // "Choose…": the workspace, written from "~" inside the home folder; a cancel changes nothing.
    p.chosen = {QString::fromStdString(home + "/code"), QString()};
    click("chooseWorkspaceButton");
    ASSERT_TRUE(p.h.waitFor([&] { return p.h.model->settings().codingWorkspace == "~/code"; }));
    EXPECT_EQ(p.find<QLineEdit>("workspaceField")->text(), QStringLiteral("~/code"));
    click("chooseWorkspaceButton");
    // Nothing is expected to change, so there is no condition to wait for. The settings are
    // settled first, so that a wrong write would be seen.
    EXPECT_TRUE(p.h.settleSettings());
    EXPECT_EQ(p.h.model->settings().codingWorkspace, "~/code");

    // "Add folder…": each folder once, in order.
    p.chosen = {QStringLiteral("/srv/repo"), QString::fromStdString(home + "/site"),
                QStringLiteral("/srv/repo")};
    // The third answer repeats the first, so three clicks must leave two entries.
    click("addFolderButton");
    click("addFolderButton");
    click("addFolderButton");
    // Settling comes before the wait because the size is already 2 after the second click. The
    // wait alone could succeed before a wrongly added third entry arrived.
    EXPECT_TRUE(p.h.settleSettings());
    EXPECT_TRUE(p.h.waitFor([&] { return p.h.model->settings().editableFolders.size() == 2; }));
    EXPECT_EQ(p.h.model->settings().editableFolders,
              (std::vector<std::string>{"/srv/repo", "~/site"}));
    EXPECT_EQ(p.shownLabels("folderPath"), (QStringList{"/srv/repo", "~/site"}));

    // "Remove" takes every equal entry and keeps the order of the rest.
    ASSERT_TRUE(p.h.update([](AppSettings &s) { s.editableFolders = {"/a", "~/b", "/a", "/c"}; }));
    // Equal entries that come from the settings are shown as they are, one row each. Only the add
    // button keeps duplicates out.
    EXPECT_EQ(p.shownLabels("folderPath"), (QStringList{"/a", "~/b", "/a", "/c"}));
    QPushButton *removeFirst = nullptr;
    // The remove buttons share one object name, and the accessible description tells which entry a
    // button belongs to. Two buttons match "/a" and the last one found is kept; either will do, as
    // both entries must go.
    for (QPushButton *button : p.pane->findChildren<QPushButton *>("removeButton")) {
        if (button->isVisibleTo(p.pane.get()) && button->accessibleDescription() == "/a")
            removeFirst = button;
    }
    ASSERT_NE(removeFirst, nullptr);
    removeFirst->click();
    // The list goes from four entries to two with one click. Removing only the clicked row would
    // leave three, and the wait would fail.
    ASSERT_TRUE(p.h.waitFor([&] { return p.h.model->settings().editableFolders.size() == 2; }));
    EXPECT_EQ(p.h.model->settings().editableFolders, (std::vector<std::string>{"~/b", "/c"}));
    EXPECT_EQ(p.shownLabels("folderPath"), (QStringList{"~/b", "/c"}));
    // Saves a picture for people to look at; nothing is compared with it.
    p.pane->grab().save(qttest::outputPath(QStringLiteral("settings-general-pane.png")));
}

TEST(GeneralSettings, OpenCreatesTheWorkspaceWithItsParentsAndShowsIt)
{
    // A relative path is taken from the home folder, never from the program's working folder.
    const struct
    {
        const char *setting;
        std::filesystem::path underHome;
    } cases[] = {
        {"~/deep/er/workspace", "deep/er/workspace"},
        {"relative/workspace", "relative/workspace"},
    };
    // Each case gets a new pane, so `opened` starts empty and a size of 1 means exactly one
    // request.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        Pane p;
        const std::string setting = c.setting;
        ASSERT_TRUE(p.h.update([&](AppSettings &s) { s.codingWorkspace = setting; }));
        const std::filesystem::path expected = p.h.dir / "home" / c.underHome;
        // Makes sure the folder is absent beforehand, or its presence after the click would prove
        // nothing.
        ASSERT_FALSE(std::filesystem::exists(expected));

        p.find<QPushButton>("openWorkspaceButton")->click();
        // Checked without waiting: click() runs the connected handler before it returns, and the
        // folder is created there.
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "relative"));
        ASSERT_EQ(p.opened.size(), 1u);
        EXPECT_EQ(p.opened[0], QUrl::fromLocalFile(QString::fromStdString(expected.string())));
    }
}

TEST(GeneralSettings, AddStoresATrimmedUpperCaseSlugAndTheListShowsThemSorted)
{
    Pane p;
    AddAutoApproveField *add = p.pane->findChild<AddAutoApproveField *>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(p.shownLabels("noAutoApproved"),
              QStringList{QStringLiteral("None \u2014 Ondrix always asks.")});

    // The cases build on one another: `stored` is the whole set after that step, so their order
    // matters. Blank input stores nothing and leaves the field as typed, while a slug already
    // present also changes nothing but clears the field. Upper-casing can lengthen the text: the
    // sharp s becomes "SS", giving "A_STRASSE".
    const struct
    {
        const char *typed;
        std::set<std::string> stored;
        const char *fieldAfter;
    } cases[] = {
        {" gmail_send ", {"GMAIL_SEND"}, ""},
        {"\tslack_post\t", {"GMAIL_SEND", "SLACK_POST"}, ""},
        {"   ", {"GMAIL_SEND", "SLACK_POST"}, "   "},
        {"", {"GMAIL_SEND", "SLACK_POST"}, ""},
        {"a_stra\u00dfe", {"A_STRASSE", "GMAIL_SEND", "SLACK_POST"}, ""},
        {"Gmail_Send", {"A_STRASSE", "GMAIL_SEND", "SLACK_POST"}, ""},
    };
    const std::filesystem::path file = p.h.dir / "data" / "settings.json";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // A member the store does not know goes with the next write of the file.
        const bool changes = p.h.model->settings().autoApproveTools != c.stored;
        // The witness shows whether the file was written at all, which the set cannot tell. After
        // " gmail_send " the file is rewritten and the witness is gone; after "   " it must still
        // be there, since a write of unchanged settings would have dropped it too.
        JSONValue witness = JSONValue::parse(test::readFile(file));
        witness.set("witness", true);
        test::writeFile(file, witness.serialized({.pretty = true}));

        // The typed text is held as UTF-8 bytes, so fromUtf8() is needed to keep the sharp s one
        // character.
        add->field()->setText(QString::fromUtf8(c.typed));
        add->addButton()->click();
        EXPECT_TRUE(p.h.settleSettings());
        EXPECT_TRUE(
            p.h.waitFor([&] { return p.h.model->settings().autoApproveTools == c.stored; }));
        EXPECT_EQ(add->field()->text(), QString::fromUtf8(c.fieldAfter));
        EXPECT_EQ(JSONValue::parse(test::readFile(file)).find("witness") == nullptr, changes);
    }
    // GMAIL_SEND was added first, yet A_STRASSE leads: the rows follow the sorted set and not the
    // order of adding.
    EXPECT_EQ(p.shownLabels("slug"), (QStringList{"A_STRASSE", "GMAIL_SEND", "SLACK_POST"}));
    EXPECT_TRUE(p.shownLabels("noAutoApproved").isEmpty());
}

TEST(GeneralSettings, TheShortcutWarningShowsWhileTheModelHasOne)
{
    Pane p;
    const QWidget *warning = p.find<QWidget>("hotkeyWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_FALSE(warning->isVisibleTo(p.pane.get()));

    const std::string said = "These shortcuts are used by another app: Ctrl+Alt+Space. Pick "
                             "different ones in Settings.";
    // Sets the warning straight in the model, so the test needs no other program that really holds
    // the shortcut.
    test::ModelAccess::setHotkeyWarning(*p.h.model, said);
    // No wait here: the pane has to react to the model's change before the setter returns.
    EXPECT_TRUE(warning->isVisibleTo(p.pane.get()));
    EXPECT_EQ(p.find<QLabel>("hotkeyWarningText")->text().toStdString(), said);
    p.pane->grab().save(qttest::outputPath(QStringLiteral("settings-general-warning.png")));

    // Clearing the warning must hide the box again, not only showing it once.
    test::ModelAccess::setHotkeyWarning(*p.h.model, std::nullopt);
    EXPECT_FALSE(warning->isVisibleTo(p.pane.get()));
}
