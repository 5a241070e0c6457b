// The Account pane offscreen, over a real application model and its stores: the provider the
// form starts on, and what "Save" stores and remembers of the user's name.

#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "OndrixApp/Windows/Settings/AccountSettings.h"
#include "OndrixCore/Agent/MemoryStore.h"
#include "tests/support/AppModelHarness.h"

#include <QCoroFuture>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

struct AccountRig
{
    AccountRig()
    {
        h.model->start();
        pane = std::make_unique<AccountSettings>(*h.model);
        pane->resize(620, 760);
        pane->show();
    }

    QLineEdit *nameField() const { return pane->findChild<QLineEdit *>("nameField"); }

    // Types `name` and presses "Save", then waits until the model's store queue has done what
    // the press asked and the model has published the result.
    void save(const QString &name)
    {
        nameField()->setText(name);
        pane->findChild<QPushButton *>("saveNameButton")->click();
        // The store queue keeps the order asked: this ends after the save and the fact.
        qttest::awaitTask([](QFuture<void> drained) -> QCoro::Task<bool> {
            co_await drained;
            co_return true;
        }(h.model->updateSettings([](AppSettings &) {})));
        EXPECT_TRUE(h.waitFor([&] {
            return h.model->settings() == h.engine->settings()->current() &&
                   h.model->memory().size() == h.engine->memory()->all().size();
        }));
    }

    std::vector<std::string> facts() const
    {
        std::vector<std::string> facts;
        for (const MemoryItem &item : h.engine->memory()->all())
            facts.push_back(item.fact);
        return facts;
    }

    AppModelHarness h;
    std::unique_ptr<AccountSettings> pane;
};

// Leaves a picture of `widget` for a person to look at, laid out as the event loop would.
void saveGrab(QWidget &widget, const char *fileName)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.grab().save(qttest::outputPath(QString::fromLatin1(fileName)));
}

} // namespace

TEST(AccountSettings, TheFormStartsOnTheSelectedModelsProviderExceptALocalOne)
{
    struct Case
    {
        const char *model;
        const char *provider;
    };
    const Case cases[] = {
        {"claude-opus-5", "anthropic"},        {"openrouter:m1", "openrouter"},
        {"gemini:gemini-2.5-flash", "gemini"}, {"local:llama3", "anthropic"},
        {"claude-unlisted-9", "anthropic"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(AccountSettings::startProvider(c.model).id, c.provider);
    }

    AppModelHarness::Options options;
    options.settings.model = "local:llama3";
    AppModelHarness h(options);
    AccountSettings pane(*h.model);
    EXPECT_EQ(pane.form().provider().id, "anthropic");
}

TEST(AccountSettings, SavingANameStoresItAsTypedAndRemembersItOnce)
{
    AccountRig rig;
    bool published = false;
    QObject::connect(rig.h.model.get(), &AppModel::settingsChanged,
                     [&published] { published = true; });

    rig.save(QStringLiteral("Ada"));
    EXPECT_TRUE(published);
    EXPECT_EQ(rig.h.engine->settings()->current().userName, "Ada");
    EXPECT_EQ(rig.facts(), std::vector<std::string>{"The user's name is Ada"});

    // The same name again: no settings write, no second fact.
    published = false;
    rig.save(QStringLiteral("Ada"));
    EXPECT_FALSE(published);
    EXPECT_EQ(rig.facts(), std::vector<std::string>{"The user's name is Ada"});

    // Spaces are kept in the settings; the fact is trimmed. An earlier name's fact stays.
    rig.save(QStringLiteral("  Al "));
    EXPECT_EQ(rig.h.engine->settings()->current().userName, "  Al ");
    ASSERT_EQ(rig.facts().size(), 2u);
    EXPECT_EQ(rig.h.model->memory().front().fact, "The user's name is   Al");

    // An empty field clears the name and remembers nothing.
    rig.save(QString());
    EXPECT_EQ(rig.h.engine->settings()->current().userName, "");
    EXPECT_EQ(rig.facts().size(), 2u);
    EXPECT_TRUE(rig.nameField()->text().isEmpty());
}

TEST(AccountSettings, ShowingThePaneAgainDropsUnsavedTypingForTheStoredName)
{
    AccountRig rig;
    rig.save(QStringLiteral("Grace"));
    rig.nameField()->setText(QStringLiteral("Gra"));

    rig.pane->hide();
    rig.pane->show();
    EXPECT_EQ(rig.nameField()->text().toStdString(), "Grace");

    // A pane made afresh (the tab was switched) starts from the stored name as well.
    rig.pane = std::make_unique<AccountSettings>(*rig.h.model);
    rig.pane->resize(620, 760);
    rig.pane->show();
    EXPECT_EQ(rig.nameField()->text().toStdString(), "Grace");
    saveGrab(*rig.pane, "account-settings.png");
}
