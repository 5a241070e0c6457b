// The provider connection form and the providers overview offscreen, over a real application
// model whose model services are the loopback fakes: what the buttons allow, what a check shows,
// what the pickers offer and what stays when the form goes before its check ends.

#include "OndrixApp/Windows/Providers/ProviderConnectForm.h"
#include "OndrixApp/Windows/Providers/ProvidersOverview.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/ModelAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace ondrix;
using test::AppModelHarness;

namespace {

constexpr const char *kAnthropicKey = "sk-ant-api03-0123456789abcdef";
constexpr const char *kConnectedToAnthropic =
    "✓ Connected to Anthropic (Claude) — 5 models available. Using Claude Opus 5.";

// A started model with `keys` stored and `settings`, and a shown form on `provider`.
struct FormRig
{
    explicit FormRig(std::unordered_map<SecretKey, std::string> keys,
                     std::optional<Provider> provider = std::nullopt,
                     AppSettings settings = AppSettings())
        : h(options(std::move(keys), std::move(settings)))
    {
        h.model->start();
        form = std::make_unique<ProviderConnectForm>(h.model->providerSetup(), *h.model,
                                                     std::move(provider));
        form->resize(560, 400);
        form->show();
    }

    static AppModelHarness::Options options(std::unordered_map<SecretKey, std::string> keys,
                                            AppSettings settings)
    {
        AppModelHarness::Options options;
        options.keys = std::move(keys);
        options.settings = std::move(settings);
        return options;
    }

    template <typename T = QWidget> T *find(const char *name) const
    {
        T *widget = form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool shown(const char *name) const { return find(name)->isVisibleTo(form.get()); }
    QLineEdit *keyField() const { return find<QLineEdit>("keyField"); }
    QPushButton *mainButton() const { return find<QPushButton>("mainButton"); }
    // The status line, or none when it is absent.
    std::optional<std::string> status() const
    {
        if (!shown("statusLine"))
            return std::nullopt;
        return find<QLabel>("statusLine")->text().toStdString();
    }
    void selectProvider(const Provider &provider) const
    {
        QComboBox *picker = find<QComboBox>("providerPicker");
        const int index = picker->findText(QString::fromStdString(provider.name));
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    bool waitForCheck() const
    {
        return h.waitFor([&] { return !form->isWorking(); });
    }
    // The model picker's entries in order; section headings as "# " + heading.
    std::vector<std::string> modelEntries() const
    {
        std::vector<std::string> entries;
        QComboBox *picker = find<QComboBox>("modelPicker");
        for (int i = 0; i < picker->count(); ++i) {
            const QModelIndex index = picker->model()->index(i, 0);
            const bool heading = !(picker->model()->flags(index) & Qt::ItemIsSelectable);
            entries.push_back((heading ? "# " : "") + picker->itemText(i).toStdString());
        }
        return entries;
    }

    AppModelHarness h;
    std::unique_ptr<ProviderConnectForm> form;
};

// Leaves a picture of `widget` for a person to look at, laid out as the event loop would.
void saveGrab(QWidget &widget, const char *fileName)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.grab().save(qttest::outputPath(QString::fromLatin1(fileName)));
}

} // namespace

TEST(ProviderConnectForm, TheMainButtonFollowsTheKeyWhileReturnAlwaysChecks)
{
    struct Case
    {
        const char *name;
        std::unordered_map<SecretKey, std::string> keys;
        Provider provider;
        QString typed;
        bool withBaseURL;
        bool enabled;
        bool keySavedShown;
    };
    const Case cases[] = {
        {"blank key, none stored", {}, Provider::anthropic(), "", false, false, false},
        {"spaces and tabs only", {}, Provider::anthropic(), " \t ", false, false, false},
        {"a line break is not trimmed", {}, Provider::anthropic(), "\n", false, true, false},
        {"a typed key", {}, Provider::anthropic(), kAnthropicKey, false, true, false},
        {"a stored key of 8 characters counts as none",
         {{SecretKey::anthropicAPIKey, "sk-ant-1"}},
         Provider::anthropic(),
         "",
         false,
         false,
         false},
        {"a stored masked key",
         {{SecretKey::anthropicAPIKey, "sk-ant-test"}},
         Provider::anthropic(),
         "",
         false,
         true,
         true},
        {"custom with an address and no key", {}, Provider::custom(), "", true, true, false},
        {"custom without an address", {}, Provider::custom(), "", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeChatCompletionsServer custom;
        AppSettings settings;
        if (c.withBaseURL)
            settings.customProviderBaseURL = custom.baseURL();
        FormRig rig(c.keys, c.provider, settings);
        rig.keyField()->setText(c.typed);
        EXPECT_EQ(rig.mainButton()->isEnabled(), c.enabled);
        EXPECT_EQ(rig.shown("savedKeyRow"), c.keySavedShown);
        EXPECT_EQ(rig.shown("removeKeyButton"), c.keySavedShown);

        bool finished = false;
        QObject::connect(rig.form.get(), &ProviderConnectForm::checkFinished,
                         [&finished] { finished = true; });
        // A refused key can come back before this line reads the button: the state while a
        // check runs is checked where the server holds the answer back.
        QTest::keyClick(rig.keyField(), Qt::Key_Return);
        EXPECT_TRUE(rig.h.waitFor([&] { return finished; }));
        ASSERT_TRUE(rig.status());
        EXPECT_NE(*rig.status(), "Checking with Anthropic…");
    }

    // Return in an empty field with nothing stored says what is missing.
    FormRig rig({});
    QTest::keyClick(rig.keyField(), Qt::Key_Return);
    ASSERT_TRUE(rig.waitForCheck());
    EXPECT_EQ(rig.status(), "Paste your Anthropic (Claude) key first.");
}

TEST(ProviderConnectForm, ShortNamesAndPlaceholdersComeFromTheProviderRow)
{
    struct Case
    {
        Provider provider;
        const char *shortName;
        const char *placeholder;
    };
    const Case cases[] = {
        {Provider::anthropic(), "Anthropic", "Paste your Anthropic API key (sk-ant-…)"},
        {Provider::openAI(), "OpenAI", "Paste your OpenAI API key (sk-…)"},
        {Provider::gemini(), "Google Gemini", "Paste your Google Gemini API key (AIza…)"},
        {Provider::mistral(), "Mistral", "Paste your Mistral API key"},
        {Provider::custom(), "Custom", "API key (optional for local servers)"},
    };
    FormRig rig({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.provider.id);
        EXPECT_EQ(ProviderConnectForm::shortName(c.provider).toStdString(), c.shortName);
        EXPECT_EQ(ProviderConnectForm::placeholder(c.provider).toStdString(), c.placeholder);
        rig.selectProvider(c.provider);
        EXPECT_EQ(rig.keyField()->placeholderText().toStdString(), c.placeholder);
        EXPECT_EQ(rig.find<QPushButton>("keyLink")->text().toStdString(),
                  std::string("Get your ") + c.shortName + " key →");
        // Only providers other than Claude's say what they cannot do.
        EXPECT_EQ(rig.find<QLabel>("providerBlurb")
                      ->text()
                      .endsWith(" Screen control needs Claude; everything else works."),
                  c.provider.kind != Provider::Kind::anthropic);
        EXPECT_EQ(rig.shown("baseURLField"), c.provider.id == "custom");
    }
}

TEST(ProviderConnectForm, TheModelPickerKeepsTheCurrentModelAndSeparatesFreeOnes)
{
    const std::vector<ModelInfo> paidAndFree = {
        ModelCatalog::remote(Provider::openRouter(), "m1"),
        ModelCatalog::remote(Provider::openRouter(), "m3:free"),
    };
    const std::vector<ModelInfo> paidOnly = {ModelCatalog::remote(Provider::openRouter(), "m1")};
    std::vector<std::string> catalogue = {"# Models"};
    for (const ModelInfo &model : ModelCatalog::all())
        catalogue.push_back(model.displayName);
    std::vector<std::string> catalogueWithCurrent = catalogue;
    catalogueWithCurrent.insert(catalogueWithCurrent.begin(), "m1 (current)");

    struct Case
    {
        const char *name;
        Provider provider;
        std::string selected;
        std::vector<ModelInfo> listed;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"Claude's catalogue", Provider::anthropic(), "claude-opus-5", {}, catalogue},
        {"another provider's model selected",
         Provider::anthropic(),
         "openrouter:m1",
         {},
         catalogueWithCurrent},
        {"free models in a section of their own",
         Provider::openRouter(),
         "openrouter:m1",
         paidAndFree,
         {"# Recommended & paid", "m1", "# Free models (rate-limited)", "m3:free (free)"}},
        {"no free section without free models",
         Provider::openRouter(),
         "claude-opus-5",
         paidOnly,
         {"Claude Opus 5 (current)", "# Recommended & paid", "m1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.model = c.selected;
        FormRig rig({{SecretKey::anthropicAPIKey, "sk-ant-test"},
                     {SecretKey::openRouterAPIKey, "sk-or-v1-0123456789"}},
                    c.provider, settings);
        if (!c.listed.empty())
            test::ModelAccess::setProviderModels(*rig.h.model, {{c.provider.id, c.listed}});
        ASSERT_TRUE(rig.shown("modelRow"));
        EXPECT_EQ(rig.modelEntries(), c.entries);
        EXPECT_EQ(rig.find<QComboBox>("modelPicker")->currentText().toStdString(),
                  ModelCatalog::info(c.selected).displayName +
                      (c.entries.front().ends_with("(current)") ? " (current)" : ""));
    }

    // Choosing an entry stores it; the picker shows it once the store has it.
    FormRig rig({{SecretKey::openRouterAPIKey, "sk-or-v1-0123456789"}}, Provider::openRouter());
    test::ModelAccess::setProviderModels(*rig.h.model, {{"openrouter", paidAndFree}});
    QComboBox *picker = rig.find<QComboBox>("modelPicker");
    const int free = picker->findText(QStringLiteral("m3:free (free)"));
    ASSERT_GE(free, 0);
    emit picker->activated(free);
    EXPECT_TRUE(
        rig.h.waitFor([&] { return rig.h.model->settings().model == "openrouter:m3:free"; }));
    EXPECT_EQ(picker->currentText().toStdString(), "m3:free (free)");
}

TEST(ProviderConnectForm, ASuccessfulCheckEmptiesTheKeyAndTurnsTheOverviewGreen)
{
    FormRig rig({});
    ProvidersOverview overview(rig.h.model->providerSetup(), *rig.h.model);
    const auto anthropicMark = [&] {
        return overview.findChildren<QLabel *>().at(0)->accessibleName().toStdString();
    };
    EXPECT_EQ(anthropicMark(), "No key");
    EXPECT_FALSE(rig.shown("modelRow"));

    rig.keyField()->setText(QString::fromLatin1(kAnthropicKey));
    rig.mainButton()->click();
    EXPECT_EQ(rig.status(), "Checking with Anthropic…");
    ASSERT_TRUE(rig.waitForCheck());
    EXPECT_EQ(rig.status(), kConnectedToAnthropic);
    EXPECT_EQ(rig.find<QLabel>("statusLine")->palette().color(QPalette::WindowText),
              QColor(52, 199, 89));
    EXPECT_TRUE(rig.keyField()->text().isEmpty());
    EXPECT_EQ(rig.find<QLabel>("savedKeyText")->text().toStdString(), "Key saved: sk-an…cdef");
    EXPECT_TRUE(rig.shown("modelRow"));
    EXPECT_EQ(anthropicMark(), "Key stored");
    EXPECT_EQ(rig.h.modelServer.requests().back().header("x-api-key"), kAnthropicKey);

    saveGrab(*rig.form, "provider-connect-form-connected.png");
    overview.resize(420, overview.sizeHint().height());
    saveGrab(overview, "providers-overview.png");
}

TEST(ProviderConnectForm, ARefusedKeyKeepsTheFieldAndAFailedListingKeepsTheKeyStored)
{
    {
        SCOPED_TRACE("the pasted-key check refuses an OpenAI key under Anthropic");
        FormRig rig({});
        rig.keyField()->setText(QStringLiteral("sk-proj-0123456789abcdefghij"));
        rig.mainButton()->click();
        ASSERT_TRUE(rig.waitForCheck());
        ASSERT_TRUE(rig.status());
        EXPECT_TRUE(rig.status()->starts_with("That doesn't look like")) << *rig.status();
        EXPECT_EQ(rig.keyField()->text(), QStringLiteral("sk-proj-0123456789abcdefghij"));
        EXPECT_FALSE(rig.shown("savedKeyRow"));
        EXPECT_TRUE(rig.h.modelServer.requests().empty());
    }
    {
        SCOPED_TRACE("the service refuses the key");
        FormRig rig({});
        rig.h.modelServer.setAcceptedKey("sk-ant-api03-another-one-entirely");
        rig.keyField()->setText(QString::fromLatin1(kAnthropicKey));
        rig.mainButton()->click();
        ASSERT_TRUE(rig.waitForCheck());
        ASSERT_TRUE(rig.status());
        EXPECT_TRUE(rig.status()->starts_with("Saved, but Anthropic (Claude) didn't accept it: "))
            << *rig.status();
        EXPECT_EQ(rig.keyField()->text(), QString::fromLatin1(kAnthropicKey));
        EXPECT_TRUE(rig.shown("savedKeyRow"));
        EXPECT_NE(rig.find<QLabel>("statusLine")->palette().color(QPalette::WindowText),
                  QColor(52, 199, 89));
    }
}

TEST(ProviderConnectForm, AKeyGoesOverPlainHTTPOnlyToThisComputer)
{
    constexpr const char *kCustomKey = "lm-0123456789abcdef";
    const std::string refusal =
        "Ondrix won't send your Custom (OpenAI-compatible) key to 192.0.2.1 over plain http, "
        "where anyone on the way could read it. Use an https:// base URL, or http only to this "
        "computer (localhost, 127.0.0.1 or [::1]).";
    struct Case
    {
        const char *name;
        bool stored; // the key is stored already, else pasted
        bool onThisComputer;
    };
    const Case cases[] = {
        {"a pasted key for another computer", false, false},
        {"a stored key for another computer", true, false},
        {"a pasted key for this computer", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeChatCompletionsServer custom;
        std::unordered_map<SecretKey, std::string> keys;
        if (c.stored)
            keys[SecretKey::customAPIKey] = kCustomKey;
        FormRig rig(keys, Provider::custom());
        const std::string address = c.onThisComputer ? custom.baseURL() : "http://192.0.2.1/v1";
        rig.find<QLineEdit>("baseURLField")->setText(QString::fromStdString(address));
        const QString typed = c.stored ? QString() : QString::fromLatin1(kCustomKey);
        rig.keyField()->setText(typed);
        rig.mainButton()->click();
        ASSERT_TRUE(rig.waitForCheck());
        ASSERT_TRUE(rig.status());
        EXPECT_EQ(rig.h.engine->settings()->current().customProviderBaseURL, address);
        if (c.onThisComputer) {
            EXPECT_TRUE(rig.status()->starts_with("✓ Connected to Custom (OpenAI-compatible)"))
                << *rig.status();
            ASSERT_FALSE(custom.requests().empty());
            EXPECT_EQ(custom.requests().back().header("authorization"),
                      std::string("Bearer ") + kCustomKey);
            continue;
        }
        // Said in the status line, with the key left in its field to send once the address is
        // mended, and a pasted key not even stored.
        EXPECT_EQ(rig.status(), refusal);
        EXPECT_NE(rig.find<QLabel>("statusLine")->palette().color(QPalette::WindowText),
                  QColor(52, 199, 89));
        EXPECT_EQ(rig.keyField()->text(), typed);
        EXPECT_EQ(rig.h.secrets->get(SecretKey::customAPIKey),
                  c.stored ? std::optional<std::string>(kCustomKey) : std::nullopt);
    }
}

TEST(ProviderConnectForm, SwitchingProvidersDuringACheckShowsThatChecksResultWhenItEnds)
{
    FormRig rig({});
    const auto pause = std::make_shared<test::Pause>();
    rig.h.modelServer.server().enqueue(
        "GET", "/v1/models",
        test::ScriptedReply::streamed(200)
            .header("content-type", "application/json")
            .pause(pause)
            .write(R"({"data":[{"type":"model","id":"claude-opus-5"}],"has_more":false})"));
    rig.keyField()->setText(QString::fromLatin1(kAnthropicKey));
    rig.mainButton()->click();
    ASSERT_TRUE(test::serveUntilReached(*pause));

    rig.selectProvider(Provider::openAI());
    EXPECT_EQ(rig.status(), std::nullopt);
    EXPECT_TRUE(rig.keyField()->text().isEmpty());
    rig.keyField()->setText(QStringLiteral("sk-a-typed-openai-key"));
    EXPECT_EQ(rig.mainButton()->text().toStdString(), "Checking…");
    EXPECT_FALSE(rig.mainButton()->isEnabled());
    // A second check cannot start from the same form meanwhile.
    QTest::keyClick(rig.keyField(), Qt::Key_Return);
    EXPECT_EQ(rig.h.model->maskedKey(SecretKey::openAIAPIKey), std::nullopt);

    pause->release();
    ASSERT_TRUE(rig.waitForCheck());
    EXPECT_EQ(rig.form->provider().id, "openai");
    EXPECT_EQ(rig.status(), kConnectedToAnthropic);
    EXPECT_EQ(rig.mainButton()->text().toStdString(), "Save && verify"); // "&" drawn as itself
    EXPECT_EQ(rig.h.model->maskedKey(SecretKey::openAIAPIKey), std::nullopt);
    EXPECT_EQ(rig.h.model->maskedKey(SecretKey::anthropicAPIKey), "sk-an…cdef");
}

TEST(ProviderConnectForm, ACheckThatEndsAfterTheFormWentIsDropped)
{
    FormRig rig({});
    const auto pause = std::make_shared<test::Pause>();
    rig.h.modelServer.server().enqueue(
        "GET", "/v1/models",
        test::ScriptedReply::streamed(200)
            .header("content-type", "application/json")
            .pause(pause)
            .write(R"({"data":[{"type":"model","id":"claude-opus-5"}],"has_more":false})"));
    bool keysAnnounced = false;
    QObject::connect(rig.h.model.get(), &AppModel::keysChanged,
                     [&keysAnnounced] { keysAnnounced = true; });
    rig.keyField()->setText(QString::fromLatin1(kAnthropicKey));
    rig.mainButton()->click();
    ASSERT_TRUE(test::serveUntilReached(*pause));

    rig.form.reset(); // the settings tab was switched
    pause->release();
    // The model finishes its part (the saved key is announced once the listing is back).
    EXPECT_TRUE(rig.h.waitFor([&] { return keysAnnounced; }));
    EXPECT_EQ(rig.h.model->maskedKey(SecretKey::anthropicAPIKey), "sk-an…cdef");
}

TEST(ProviderConnectForm, RemoveKeyDropsTheListedModelsButNotTheOutcomeOfAnEarlierCheck)
{
    {
        SCOPED_TRACE("OpenAI: the picker goes with the list");
        FormRig rig({{SecretKey::openAIAPIKey, "sk-0123456789abcdef"}}, Provider::openAI());
        test::ModelAccess::setProviderModels(
            *rig.h.model, {{"openai", {ModelCatalog::remote(Provider::openAI(), "gpt-5")}}});
        ASSERT_TRUE(rig.shown("modelRow"));
        rig.find<QPushButton>("removeKeyButton")->click();
        // The keyring answers on a worker.
        ASSERT_TRUE(rig.h.waitFor([&] { return rig.status() == "Removed."; }));
        EXPECT_FALSE(rig.shown("modelRow"));
        EXPECT_FALSE(rig.shown("savedKeyRow"));
        EXPECT_FALSE(rig.shown("removeKeyButton"));
        EXPECT_EQ(rig.h.model->providerModels().count("openai"), 0u);
        EXPECT_EQ(rig.h.model->maskedKey(SecretKey::openAIAPIKey), std::nullopt);
    }
    {
        SCOPED_TRACE("Anthropic: the picker stays while the check's success holds");
        FormRig rig({});
        rig.keyField()->setText(QString::fromLatin1(kAnthropicKey));
        rig.mainButton()->click();
        ASSERT_TRUE(rig.waitForCheck());
        rig.find<QPushButton>("removeKeyButton")->click();
        // The keyring answers on a worker.
        ASSERT_TRUE(rig.h.waitFor([&] { return rig.status() == "Removed."; }));
        EXPECT_TRUE(rig.shown("modelRow"));
        EXPECT_FALSE(rig.shown("savedKeyRow"));
        // Still green: the last check succeeded.
        EXPECT_EQ(rig.find<QLabel>("statusLine")->palette().color(QPalette::WindowText),
                  QColor(52, 199, 89));
    }
}

TEST(ProviderConnectForm, PasteTakesTheClipboardsPlainTextAsItIs)
{
    FormRig rig({});
    QClipboard *clipboard = QGuiApplication::clipboard();
    struct Case
    {
        const char *name;
        std::function<void()> fill;
        QString expected;
    };
    const Case cases[] = {
        {"text, untrimmed", [&] { clipboard->setText(QStringLiteral(" sk-ant-x\n")); },
         QStringLiteral(" sk-ant-x\n")},
        {"an image",
         [&] {
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::red);
             clipboard->setImage(image);
         },
         QString()},
        {"nothing", [&] { clipboard->clear(); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.keyField()->setText(QStringLiteral("typed before"));
        c.fill();
        rig.find<QPushButton>("pasteButton")->click();
        EXPECT_EQ(rig.keyField()->text(), c.expected);
        EXPECT_EQ(rig.status(), std::nullopt); // pasting checks nothing
    }
    clipboard->clear();
}

TEST(ProviderConnectForm, TheAddressFieldStartsFromTheStoredAddressEachTimeItIsShown)
{
    AppSettings settings;
    settings.customProviderBaseURL = "http://127.0.0.1:1234/v1 ";
    FormRig rig({}, Provider::custom(), settings);
    QLineEdit *field = rig.find<QLineEdit>("baseURLField");
    EXPECT_EQ(field->text().toStdString(), "http://127.0.0.1:1234/v1 ");
    EXPECT_EQ(field->placeholderText().toStdString(),
              "Base URL, e.g. http://localhost:1234/v1 (LM Studio)");

    field->setText(QStringLiteral("http://127.0.0.1:9/v1"));
    rig.form->hide();
    rig.form->show();
    EXPECT_EQ(field->text().toStdString(), "http://127.0.0.1:1234/v1 ");
    EXPECT_EQ(rig.h.engine->settings()->current().customProviderBaseURL,
              "http://127.0.0.1:1234/v1 ");
    saveGrab(*rig.form, "provider-connect-form-custom.png");
}

TEST(ProvidersOverview, MarksStoredKeysAndTheProviderInUse)
{
    struct Case
    {
        const char *name;
        std::string model;
        std::optional<std::string> inUseRow; // the name of the row with the note
        std::string note;
    };
    const Case cases[] = {
        {"Claude", "claude-opus-5", "Anthropic (Claude)", "In use: Claude Opus 5"},
        {"OpenRouter", "openrouter:m1", "OpenRouter", "In use: m1"},
        {"a local model", "local:llama3", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.model = c.model;
        FormRig rig({{SecretKey::openRouterAPIKey, "sk-or-v1-0123456789"}}, std::nullopt, settings);
        ProvidersOverview overview(rig.h.model->providerSetup(), *rig.h.model);
        overview.show();
        // Rows of three labels: mark, name, note.
        const QList<QLabel *> labels = overview.findChildren<QLabel *>();
        ASSERT_EQ(labels.size(), qsizetype(Provider::all().size() * 3));
        std::optional<std::string> noted;
        for (qsizetype row = 0; row < labels.size() / 3; ++row) {
            const std::string name = labels[row * 3 + 1]->text().toStdString();
            const bool keyed = name == "OpenRouter";
            EXPECT_EQ(labels[row * 3]->accessibleName().toStdString(),
                      keyed ? "Key stored" : "No key")
                << name;
            if (labels[row * 3 + 2]->isVisible()) {
                EXPECT_FALSE(noted) << "a second note on " << name;
                noted = name;
                EXPECT_EQ(labels[row * 3 + 2]->text().toStdString(), c.note);
            }
        }
        EXPECT_EQ(noted, c.inUseRow);
    }
}
