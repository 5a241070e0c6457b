// Whether a check may take the clipboard, from who owns it and what could be read of it, and how
// it is given back (offscreen: the clipboard is this program's own).

#include "OndrixApp/Diagnostics/ClipboardCare.h"
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/TellingOwnership.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <gtest/gtest.h>

using namespace ondrix;

namespace {

// A reader that answers as told and counts its reads.
class TellingReader final : public ClipboardReader
{
public:
    explicit TellingReader(ClipboardRead read) : m_read(std::move(read)) {}
    ClipboardRead read(const ClipboardReadLimits &, std::stop_token) override
    {
        ++reads;
        return m_read;
    }
    int reads = 0;

private:
    // Each read copies this answer out, so asking twice would give the same contents and show only
    // in the count.
    const ClipboardRead m_read;
};

} // namespace

// Each row fixes what the two fakes answer and calls borrowClipboard() once. The read count then
// tells a decision made from the owners alone from one that needed the contents.
TEST(ClipboardCare, AClipboardIsTakenOnlyWhenItIsEmptyOrKeptWholeBeyondTheProgram)
{
    using Owners = ClipboardOwnership::Owners;
    const ClipboardContents text = ClipboardContents::plainText("the person's text");
    const struct
    {
        const char *what;
        std::optional<Owners> owners;
        // The contents, then whether they were read whole: {text, false} stands for a clipboard
        // only partly read.
        ClipboardRead read;
        std::optional<std::string> refusal; // the start of it
        bool asked;                         // whether the clipboard was read
    } cases[] = {
        {"nobody owns it", Owners{false, false}, {}, std::nullopt, false},
        {"nobody owns it, a manager runs", Owners{false, true}, {}, std::nullopt, false},
        {"text, kept by a manager", Owners{true, true}, {text, true}, std::nullopt, true},
        {"text, and nothing would keep it once the program ends",
         Owners{true, false},
         {text, true},
         "the clipboard holds something, and no clipboard manager runs",
         false},
        {"more than could be read",
         Owners{true, true},
         {text, false},
         "the clipboard holds something Ondrix could not read whole",
         true},
        {"an owner that says nothing",
         Owners{true, true},
         {{}, true},
         "the clipboard's owner does not say what it holds",
         true},
        {"no desktop", std::nullopt, {}, "the clipboard could not be reached", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh reader for each row, so its count starts at 0.
        const auto reader = std::make_shared<TellingReader>(c.read);
        const BorrowedClipboard borrowed =
            borrowClipboard({std::make_shared<test::TellingOwnership>(c.owners), reader}, {});
        EXPECT_EQ(reader->reads, c.asked ? 1 : 0);
        if (c.refusal) {
            // Asserted, not expected, because the next line dereferences it.
            ASSERT_TRUE(borrowed.refusal);
            // rfind with position 0 matches only at the very start, so the refusal may go on after
            // the expected words.
            EXPECT_EQ(borrowed.refusal->rfind(*c.refusal, 0), 0u) << *borrowed.refusal;
            // A refusal hands over nothing to put back, even in the row where the reader did
            // return part of the text.
            EXPECT_TRUE(borrowed.held.empty());
        } else {
            EXPECT_EQ(borrowed.refusal, std::nullopt);
            EXPECT_EQ(borrowed.held, c.asked ? c.read.contents : ClipboardContents());
        }
    }
}

TEST(ClipboardCare, GivesBackWhatItHeldAndEmptiesOnlyWhatTheCheckPutThere)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the data and may delete it once something replaces it. The
    // QPointer turns null then, where a raw pointer would dangle.
    const auto put = [clipboard](const QString &text) {
        auto *data = new QMimeData;
        data->setText(text);
        clipboard->setMimeData(data);
        return QPointer<QMimeData>(data);
    };

    // What it held comes back, every format of it.
    BorrowedClipboard held;
    // Two formats, so that giving back the plain text alone would fail.
    held.held.formats = {{ClipboardContents::kPlainText, "the person's text"},
                         {"text/html", "<b>the person's text</b>"}};
    giveBackClipboard(held, put("the check's"));
    EXPECT_EQ(clipboard->text(), "the person's text");
    EXPECT_EQ(clipboard->mimeData()->html(), "<b>the person's text</b>");

    // It was empty: emptied again, unless something else went there meanwhile.
    giveBackClipboard({}, put("the check's"));
    EXPECT_TRUE(clipboard->text().isEmpty());
    // The second put() replaces this data, so `ours` no longer names what the clipboard holds when
    // it is passed on, and the newer text must stay.
    const QPointer<QMimeData> ours = put("the check's");
    put("copied meanwhile");
    giveBackClipboard({}, ours);
    EXPECT_EQ(clipboard->text(), "copied meanwhile");
    // The clipboard belongs to the whole process, so nothing is left on it for other tests.
    clipboard->clear();
}
