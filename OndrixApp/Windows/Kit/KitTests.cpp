// The window kit offscreen: settings controls bound to a real model over a temporary data folder
// (what they write to settings.json and show, in which order, and what a save that fails leaves
// behind), the markup of fixed texts, and the section box as it is drawn.

#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/SettingBinding.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "tests/support/AppModelHarness.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFuture>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace ondrix;
using test::AppModelHarness;

namespace {

std::filesystem::path settingsFile(const AppModelHarness &h)
{
    return h.dir / "data" / "settings.json";
}

// settings.json as it is on disk now.
JSONValue storedSettings(const AppModelHarness &h)
{
    // Goes to the file instead of asking the model, so a change that was published but never saved
    // shows up as a mismatch.
    return JSONValue::parse(test::readFile(settingsFile(h)));
}

} // namespace

// Covers both directions of a binding: a click travels to the file and the model, and a change of
// the model travels back to the box.
TEST(SettingBinding, ACheckBoxWritesSettingsJsonAndShowsWhatTheModelPublishes)
{
    AppModelHarness h;
    h.model->start();
    QCheckBox box(QStringLiteral("Follow the cursor"));
    bindSetting(&box, *h.model, &AppSettings::followCursor);
    EXPECT_TRUE(box.isChecked());

    box.click();
    // The save is not finished when click() returns, so the test waits for the model to publish
    // the new value before it reads the file.
    ASSERT_TRUE(h.waitFor([&] { return !h.model->settings().followCursor; }));
    EXPECT_EQ(storedSettings(h).boolean("followCursor"), false);
    EXPECT_FALSE(box.isChecked());

    // A change made elsewhere (the status menu, say) shows as soon as it is published.
    ASSERT_TRUE(h.update([](AppSettings &settings) { settings.followCursor = true; }));
    // Checked without a further wait: the box must already have followed by the time update() has
    // returned.
    EXPECT_TRUE(box.isChecked());
}

TEST(SettingBinding, TwoQuickTogglesReachTheStoreInClickOrderAndEndOnTheSecond)
{
    AppModelHarness h;
    h.model->start();
    QCheckBox box(QStringLiteral("Follow the cursor"));
    bindSetting(&box, *h.model, &AppSettings::followCursor);
    // Subscribed before the clicks, so that neither of the two saved values can be missed.
    Channel<AppSettings> saved = h.engine->settings()->changes();

    // Both clicks before anything comes back: the second flips what the first showed.
    box.click();
    // No events are processed between the clicks, so this one must start from what the box shows,
    // not from the stored value. The box goes true, false, true, and the writes must be false,
    // then true.
    box.click();
    EXPECT_TRUE(h.settleSettings());
    // Every saved value is in the subscription by now.
    saved.finish();
    // next() hands out the queued values and then an empty optional, which ends the loop.
    // Comparing the whole list catches a swapped order, a dropped first value and an extra write
    // alike.
    std::vector<bool> followed;
    while (const std::optional<AppSettings> settings = saved.next())
        followed.push_back(settings->followCursor);
    EXPECT_EQ(followed, (std::vector<bool>{false, true}));

    EXPECT_TRUE(h.waitFor([&] { return h.model->settings().followCursor && box.isChecked(); }));
    EXPECT_EQ(storedSettings(h).boolean("followCursor"), true);
}

// Detects a needless write through a marker in the file: a save rewrites the file without members
// the store does not know, so the marker survives only while nothing is saved.
TEST(SettingBinding, ChoosingTheValueAlreadyStoredWritesNothing)
{
    AppModelHarness h;
    h.model->start();
    QComboBox efforts;
    bindSetting(&efforts, *h.model, &AppSettings::companionEffort,
                std::vector<std::pair<QString, Effort>>{{QStringLiteral("Low"), Effort::low},
                                                        {QStringLiteral("Medium"), Effort::medium},
                                                        {QStringLiteral("High"), Effort::high}});
    // Medium, at index 1, is the stored effort; picking index 1 below therefore changes nothing.
    ASSERT_EQ(efforts.currentIndex(), 1);
    QLineEdit locale;
    bindSetting(&locale, *h.model, &AppSettings::dictationLocale);

    // A member the store does not know goes with the next write of the file.
    JSONValue witness = storedSettings(h);
    witness.set("witness", true);
    // Written straight to disk, past the model, whose settings stay as they were.
    test::writeFile(settingsFile(h), witness.serialized({.pretty = true}));

    // Picked as a person picks it.
    efforts.setCurrentIndex(1);
    // Qt emits activated only when a user chooses an entry, not for setCurrentIndex, so the test
    // sends it. The same goes for textEdited after setText.
    emit efforts.activated(1);
    locale.setText(QString::fromStdString(h.model->settings().dictationLocale));
    emit locale.textEdited(locale.text());
    // Pending saves must be over before the file is read, or a late write would go unnoticed.
    EXPECT_TRUE(h.settleSettings());
    EXPECT_EQ(storedSettings(h).boolean("witness"), true);
    EXPECT_EQ(efforts.currentIndex(), 1);

    // A different value is written (and the witness goes with that write).
    efforts.setCurrentIndex(2);
    emit efforts.activated(2);
    ASSERT_TRUE(h.waitFor([&] { return h.model->settings().companionEffort == Effort::high; }));
    EXPECT_EQ(storedSettings(h).string("companionEffort"), "high");
    // The marker is gone after a real write, which proves that its presence above meant that no
    // write took place.
    EXPECT_EQ(storedSettings(h).find("witness"), nullptr);
    EXPECT_TRUE(h.settleSettings());
    EXPECT_EQ(efforts.currentIndex(), 2);
}

// Makes every save fail, then checks four kinds of control, the model, the grabbed shortcuts and
// the old file for traces of the refused edits.
TEST(SettingBinding, AnEditTheStoreCannotSaveSnapsBackAndRegistersNoShortcut)
{
    AppModelHarness h;
    h.model->start();
    QCheckBox box(QStringLiteral("Follow the cursor"));
    bindSetting(&box, *h.model, &AppSettings::followCursor);
    QSpinBox limit;
    limit.setRange(1, 8);
    bindSetting(&limit, *h.model, &AppSettings::maxConcurrentTasks);
    QComboBox efforts;
    bindSetting(&efforts, *h.model, &AppSettings::companionEffort,
                std::vector<std::pair<QString, Effort>>{{QStringLiteral("Low"), Effort::low},
                                                        {QStringLiteral("Medium"), Effort::medium},
                                                        {QStringLiteral("High"), Effort::high}});
    QLineEdit locale;
    bindSetting(&locale, *h.model, &AppSettings::dictationLocale);
    // Copies taken before the first edit; the checks at the end compare against them.
    const std::vector<HotkeySpec> grabs = h.grabber->grabs;
    const AppSettings before = h.model->settings();
    const std::string onDisk = test::readFile(settingsFile(h));

    // A folder stands where the file is replaced: every save fails, whoever runs the test.
    const std::filesystem::path blocked = h.dir / "data" / "blocked.json";
    // Renamed instead of deleted, so that its bytes can be compared at the end.
    std::filesystem::rename(settingsFile(h), blocked);
    // A file cannot replace a directory, and the inner folder keeps this one from being empty.
    // Unlike removed write permissions, this also stops a privileged user.
    std::filesystem::create_directories(settingsFile(h) / "in-the-way");

    // Each edit shows until its save has been tried; then the stored value is back.
    const struct
    {
        const char *name;
        std::function<void()> edit;
        // True when the control shows the value from before the edit: checked, 3, index 1 (Medium)
        // or the old locale.
        std::function<bool()> showsStored;
    } cases[] = {
        {"check box", [&] { box.click(); }, [&] { return box.isChecked(); }},
        {"number field", [&] { limit.setValue(7); }, [&] { return limit.value() == 3; }},
        {"pop-up menu",
         [&] {
             efforts.setCurrentIndex(2);
             emit efforts.activated(2);
         },
         [&] { return efforts.currentIndex() == 1; }},
        {"text field",
         [&] {
             locale.setText(QStringLiteral("fr-FR"));
             emit locale.textEdited(locale.text());
         },
         [&] { return locale.text().toStdString() == before.dictationLocale; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // Evaluated before any waiting, so it sees the edit itself. Without it, a control that
        // ignored the edit would pass the next check.
        EXPECT_FALSE(c.showsStored());
        EXPECT_TRUE(h.waitFor(c.showsStored));
    }

    // Used here without a widget, since a binding can also be set directly.
    const SettingBinding<HotkeySpec> ask(*h.model, &AppSettings::askHotkey);
    EXPECT_TRUE(
        h.waitForUpdate(ask.set(HotkeySpec{40, HotkeySpec::kControl | HotkeySpec::kShift})));
    EXPECT_TRUE(h.settleSettings());
    // Compares the settings as a whole, so a refused value left in any compared member, the
    // shortcut included, fails here.
    EXPECT_EQ(h.model->settings(), before);
    // Asked again once everything has settled: a later failed save must not bring back an earlier
    // control's refused value.
    for (const auto &c : cases)
        EXPECT_TRUE(c.showsStored()) << c.name;
    // The same list as before the edits means that the unsaved shortcut was never grabbed.
    EXPECT_EQ(h.grabber->grabs, grabs);
    EXPECT_EQ(test::readFile(blocked), onDisk);
}

// Pairs of back quotes become code elements, while markup characters are escaped inside and
// outside them. A back quote without a partner stays as typed: in "`a` then ` alone" the first two
// pair up and the third is left over.
TEST(WindowText, FixedTextsRenderBackQuotedCodeAndNothingElseAsMarkup)
{
    const struct
    {
        const char *text;
        const char *html;
    } cases[] = {
        {"Plain words.", "Plain words."},
        {"Run `make test` first.", "Run <code>make test</code> first."},
        {"`a` and `b`", "<code>a</code> and <code>b</code>"},
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"`<b>bold</b>`", "<code>&lt;b&gt;bold&lt;/b&gt;</code>"},
        {"<a href=\"x\">link</a>", "&lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;"},
        {"one ` quote stays", "one ` quote stays"},
        {"`a` then ` alone", "<code>a</code> then ` alone"},
        {"two\nlines", "two<br/>lines"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(windowtext::fixedMarkup(QString::fromUtf8(c.text)).toStdString(), c.html);
    }
}

TEST(SectionBox, DrawsItsTitleTheSubtitleOnlyWhenGivenAndAPaddedRoundedBody)
{
    for (const bool withSubtitle : {false, true}) {
        SCOPED_TRACE(withSubtitle ? "with a subtitle" : "without a subtitle");
        SectionBox box(QStringLiteral("Shortcuts"),
                       withSubtitle ? QStringLiteral("Global shortcuts work in any app.")
                                    : QString());
        // Created without a parent; adding it to the box's layout gives it one, which then deletes
        // it.
        auto *content = new QLabel(QStringLiteral("Ask Ondrix"));
        box.add(content);
        // The height hint leaves no spare height for the layout to hand out, so the distances
        // measured below are the box's own.
        box.resize(400, box.sizeHint().height());
        box.show();
        // Lets the show and layout events run; the geometry read below depends on them.
        QCoreApplication::processEvents();
        // An opaque format makes the pixels comparable with palette colours. Widget coordinates
        // are used as pixel positions below, which needs a device pixel ratio of 1.
        const QImage picture = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        picture.save(qttest::outputPath(withSubtitle ? QStringLiteral("section-box-subtitle.png")
                                                     : QStringLiteral("section-box.png")));

        const auto *title = box.findChild<QLabel *>(QStringLiteral("sectionTitle"));
        const auto *subtitle = box.findChild<QLabel *>(QStringLiteral("sectionSubtitle"));
        const auto *body = box.findChild<QWidget *>(QStringLiteral("sectionBody"));
        ASSERT_NE(title, nullptr);
        ASSERT_NE(body, nullptr);
        // The label must be absent, not merely blank, when no subtitle was given.
        ASSERT_EQ(subtitle != nullptr, withSubtitle);
        EXPECT_EQ(title->y(), 0);
        int headerBottom = title->geometry().bottom();
        if (subtitle) {
            // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row
            // below the title and 2 is the header's spacing.
            EXPECT_EQ(subtitle->y(), title->geometry().bottom() + 1 + 2);
            EXPECT_LT(subtitle->font().pixelSize(), title->font().pixelSize());
            EXPECT_NE(subtitle->palette().color(QPalette::WindowText),
                      title->palette().color(QPalette::WindowText));
            headerBottom = subtitle->geometry().bottom();
        }
        // The body: 10 points below the header, across the whole width, its content padded 14;
        // then 16 points of nothing.
        EXPECT_EQ(body->y(), headerBottom + 1 + 10);
        EXPECT_EQ(body->width(), box.width());
        // Relative to the body, the label's parent, so this is the padding alone.
        EXPECT_EQ(content->geometry().topLeft(), QPoint(14, 14));
        // height() - 1 is the box's last row; subtracting the body's last row leaves the count of
        // empty rows.
        EXPECT_EQ(box.height() - 1 - body->geometry().bottom(), 16);

        // Filled with the text colour at 4 %, corners rounded off; the background around it.
        const QColor background = box.palette().color(QPalette::Window);
        const QColor ink = box.palette().color(QPalette::WindowText);
        // Mixes one channel and rounds to the nearest integer: 255 under 0 gives 244.8 + 0.5, cut
        // to 245. The checks allow 2 either way for rounding while painting.
        const auto blended = [](int under, int over) {
            return int(under * 0.96 + over * 0.04 + 0.5);
        };
        // Five pixels in at mid-height lies past the edge, clear of the rounded corners and within
        // the padding of 14, so no letter can cover it.
        const QColor inside = picture.pixelColor(body->x() + 5, body->y() + body->height() / 2);
        EXPECT_NEAR(inside.red(), blended(background.red(), ink.red()), 2);
        EXPECT_NEAR(inside.green(), blended(background.green(), ink.green()), 2);
        EXPECT_NEAR(inside.blue(), blended(background.blue(), ink.blue()), 2);
        EXPECT_NE(inside, background);
        // The outermost corner pixel lies outside the curve and must keep the background; the last
        // row lies in the gap below the body.
        EXPECT_EQ(picture.pixelColor(body->x(), body->y()), background);
        EXPECT_EQ(picture.pixelColor(body->x() + 5, box.height() - 1), background);
    }
}

TEST(ProminentButton, EnabledAndDisabledAreToldApartAndTheWordsKeepOffTheEdges)
{
    ProminentButton button(QStringLiteral("Save & verify"));
    button.resize(button.sizeHint());
    // Both colours are worked out from the button's state at the time of the call, so they are
    // taken before it is disabled.
    const QColor enabledFill = button.fillColour();
    const QColor enabledText = button.textColour();
    button.setEnabled(false);
    const QColor disabledFill = button.fillColour();
    const QColor disabledText = button.textColour();
    // Not a paler accent: a grey without the accent's hue, and grey words.
    EXPECT_GT(enabledFill.hsvSaturationF(), 0.3);
    // The disabled fill is the text colour made mostly transparent; its saturation ignores the
    // alpha and stays near zero for a grey or black text.
    EXPECT_LT(disabledFill.hsvSaturationF(), 0.1);
    EXPECT_NE(enabledText, disabledText);
    // A lower bound only, as the hint also adds spare pixels for rounding.
    EXPECT_GE(button.sizeHint().width(),
              button.fontMetrics().horizontalAdvance(QStringLiteral("Save & verify")) +
                  2 * ProminentButton::kHorizontalPadding);
    button.grab().save(qttest::outputPath(QStringLiteral("prominent-disabled.png")));
}
