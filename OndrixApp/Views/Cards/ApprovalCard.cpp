/*
 * Builds the card that asks a person about one tool call, and reports the answer through two
 * callbacks. The constructor lays out everything from the request once: the header, then either
 * the headline or the list of details, the note and the buttons. Clicks and keys take the same
 * path: a shortcut clicks a button, the button calls decide() or allowAlways(), and these disable
 * all buttons before they run the callback. Longer texts sit in PlainTextBlock, which works out
 * its height from its width so that the layout can give it just the lines it may show.
 */
#include "OndrixApp/Views/Cards/ApprovalCard.h"

#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/FontSize.h"
#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Views/Symbol.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {
namespace {

// The first three limits count lines, so the heights they lead to follow the font. kKeyWidth is a
// width in pixels, the same for every key, which makes the values start in one column.
constexpr int kHeadlineLines = 8;
constexpr int kValueLines = 6;
constexpr int kKeyLines = 2;
constexpr int kShownDetails = 8;
constexpr int kKeyWidth = 96;

// Takes the colour by value, so the caller's own stays as it was.
QColor withAlpha(QColor colour, float alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// Selectable plain text that wraps anywhere (a long command must not widen the card) and shows
// at most `maxLines` lines; the rest can be scrolled to but takes no room.
class PlainTextBlock final : public QPlainTextEdit
{
public:
    // The settings here and the sums in lineCount() belong together: a change of wrap mode,
    // margins or font handling on one side only makes the computed height miss the real text.
    PlainTextBlock(const QString &text, const QFont &font, int maxLines, QWidget *parent)
        : QPlainTextEdit(parent), m_maxLines(maxLines)
    {
        setFont(font);
        setPlainText(text);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Hiding the bars does not stop scrolling: lines past the limit can still be reached by
        // wheel, keys or by dragging a selection.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The default margin would take room that heightForWidth() does not count, and cut off the
        // last line.
        document()->setDocumentMargin(0);
        setViewportMargins(0, 0, 0, 0);
        setContentsMargins(0, 0, 0, 0);
        // Neither the viewport nor the frame paints a background, so the plate or the card behind
        // shows through.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        // Takes focus by mouse only, so Tab goes from button to button without stopping in the
        // texts.
        setFocusPolicy(Qt::ClickFocus);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Tells the layout that the height depends on the width, so that it asks heightForWidth()
        // rather than keeping to the height of sizeHint().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        // The 2 is a little spare height. With a line spacing of 15, three lines give 47 pixels,
        // and a text of twenty lines limited to 8 gives 122.
        return lineCount(width) * fontMetrics().lineSpacing() + 2;
    }

    QSize sizeHint() const override
    {
        // As wide as the longest line wants, within reason; the layout narrows it as needed.
        int widest = 0;
        // A block is one paragraph, measured here before any wrapping.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            widest = std::max(widest, fontMetrics().horizontalAdvance(block.text()));
        const int width = std::clamp(widest + 4, 40, 420);
        return {width, heightForWidth(width)};
    }

    // Kept small so that a long text does not force a minimum width on the card.
    QSize minimumSizeHint() const override { return {40, fontMetrics().lineSpacing()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        const int wanted = heightForWidth(width());
        // A new width may wrap the text into more or fewer lines. The layout is asked again only
        // when the height is off, which ends the round of resizes once it fits.
        if (height() != wanted)
            updateGeometry();
    }

private:
    // Lines the text takes at `width`, from 1 to m_maxLines, wrapped as the editor wraps it.
    int lineCount(int width) const
    {
        // Keeps the width at 1 or more, even for a widget narrower than the 4 pixels taken off.
        const qreal available = std::max(1, width - 4);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        int lines = 0;
        // Both loops end at m_maxLines, so no more lines are laid out than can be shown, however
        // long the text is.
        for (QTextBlock block = document()->begin(); block.isValid() && lines < m_maxLines;
             block = block.next()) {
            QTextLayout layout(block.text(), font());
            layout.setTextOption(option);
            layout.beginLayout();
            while (lines < m_maxLines) {
                QTextLine line = layout.createLine();
                // An invalid line means the paragraph is used up. An empty paragraph still yields
                // one line first, so blank lines count towards the height.
                if (!line.isValid())
                    break;
                // The width decides how much text this line takes, and the next createLine() goes
                // on from there, so it must be set before the loop comes round.
                line.setLineWidth(available);
                ++lines;
            }
            layout.endLayout();
        }
        return std::clamp(lines, 1, m_maxLines);
    }

    const int m_maxLines;
};

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // By default a QLabel guesses the format and would render text that looks like markup. Setting
    // it to plain shows tags as the characters they are.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

} // namespace

ApprovalCard *ApprovalCard::answeringThrough(ApprovalCenter &center, ApprovalRequest request,
                                             QWidget *parent)
{
    // Becomes null when the centre is destroyed, so a card that outlives it does nothing on a
    // click instead of calling into freed memory.
    const QPointer<ApprovalCenter> answering(&center);
    // Copied out before the request is moved: the arguments of the call below may be evaluated in
    // any order, so the callbacks must not read the id from `request`.
    const UUID id = request.id;
    return new ApprovalCard(
        std::move(request),
        [answering, id](bool approved) {
            if (answering)
                answering->resolve(id, approved, false);
        },
        [answering, id] {
            // The last argument sets this apart from a single approval: true extends it to the
            // rest of the conversation.
            if (answering)
                answering->resolve(id, true, true);
        },
        parent);
}

ApprovalCard::ApprovalCard(ApprovalRequest request, std::function<void(bool approved)> onDecide,
                           std::function<void()> onAllowAlways, QWidget *parent)
    : QWidget(parent), m_request(std::move(request)), m_onDecide(std::move(onDecide)),
      m_onAllowAlways(std::move(onAllowAlways))
{
    // Settles the symbol and its colour, the tag in the header, whether the lasting allowance is
    // offered and what the main button says. From here on m_request is read, as the parameter has
    // been moved from.
    const bool irreversible = m_request.risk == ToolRisk::irreversible;
    const QFont base = font();
    const QColor accent = palette().color(QPalette::Highlight);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->setContentsMargins(10, 10, 10, 10);

    // Header: symbol, question, and the tag of a call that cannot be taken back.
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    const QString symbolName = irreversible ? QStringLiteral("exclamationmark.shield.fill")
                                            : QStringLiteral("hand.raised.fill");
    const QIcon icon = Symbol::icon(symbolName, irreversible ? panelstyle::orange() : accent);
    // Passing the screen's ratio keeps the symbol sharp: at a ratio of 2, the 14 by 14 icon is
    // drawn with 28 by 28 real pixels.
    symbol->setPixmap(icon.pixmap(QSize(14, 14), devicePixelRatioF()));
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *title = plainLabel(QString::fromStdString(m_request.title()) + QStringLiteral("?"),
                             sizedFont(base, 12, QFont::DemiBold), this);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    if (irreversible) {
        auto *tag =
            plainLabel(QStringLiteral("Can't be undone"), sizedFont(base, 10, QFont::Medium), this);
        tag->setObjectName(QStringLiteral("irreversibleTag"));
        // palette() gives a read-only reference, so the colour is changed in a copy that is then
        // set back. The other labels and the main button below do the same.
        QPalette tagPalette = tag->palette();
        tagPalette.setColor(QPalette::WindowText, panelstyle::orange());
        tag->setPalette(tagPalette);
        header->addWidget(tag, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    // The command, script or path when the tool has one; otherwise the input's members.
    const std::optional<std::string> headline = m_request.headline();
    if (headline) {
        // The headline's box: a faint rounded plate behind the text.
        auto *box = new RoundedFill(6, QPalette::WindowText, 0.05, this);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(6, 6, 6, 6);
        // The "computer" tool's headline is set in the card's own font, any other in the system's
        // fixed-width one.
        const QFont headlineFont =
            m_request.toolName == "computer"
                ? sizedFont(base, 11, QFont::Normal)
                : sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11, QFont::Normal);
        // A child of the box rather than of the card, so it lies on top of the plate and the box
        // grows with it.
        auto *text = new PlainTextBlock(QString::fromStdString(*headline), headlineFont,
                                        kHeadlineLines, box);
        text->setObjectName(QStringLiteral("headline"));
        boxLayout->addWidget(text);
        column->addWidget(box);
    } else {
        auto *details = new QVBoxLayout;
        details->setSpacing(3);
        const auto pairs = m_request.details();
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55f);
        const int shown = std::min<int>(kShownDetails, static_cast<int>(pairs.size()));
        for (int i = 0; i < shown; ++i) {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            QString key = QString::fromStdString(pairs[i].first);
            // Changes only what is displayed: "file_path" reads "file path", and the request keeps
            // its key.
            key.replace(QLatin1Char('_'), QLatin1Char(' '));
            auto *keyLabel = plainLabel(key, sizedFont(base, 11, QFont::Medium), this);
            keyLabel->setObjectName(QStringLiteral("detailKey"));
            keyLabel->setWordWrap(true);
            keyLabel->setFixedWidth(kKeyWidth);
            // A wrapped key may take two lines, 30 pixels at a line spacing of 15. What goes
            // beyond that is clipped.
            keyLabel->setMaximumHeight(kKeyLines * keyLabel->fontMetrics().lineSpacing());
            keyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            QPalette keyPalette = keyLabel->palette();
            keyPalette.setColor(QPalette::WindowText, secondary);
            keyLabel->setPalette(keyPalette);
            row->addWidget(keyLabel, 0, Qt::AlignTop);
            auto *value = new PlainTextBlock(QString::fromStdString(pairs[i].second),
                                             sizedFont(base, 11, QFont::Normal), kValueLines, this);
            value->setObjectName(QStringLiteral("detailValue"));
            // The stretch gives the value all the width the fixed key column leaves. Both are
            // aligned to the top, so a key stays beside the first line of a long value.
            row->addWidget(value, 1, Qt::AlignTop);
            details->addLayout(row);
        }
        column->addLayout(details);
    }

    // Why the call asks, where the tool says so.
    if (m_request.note) {
        auto *note = plainLabel(QString::fromStdString(*m_request.note),
                                sizedFont(base, 11, QFont::Normal), this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        QPalette notePalette = note->palette();
        notePalette.setColor(QPalette::WindowText,
                             withAlpha(palette().color(QPalette::WindowText), 0.65f));
        note->setPalette(notePalette);
        column->addWidget(note);
    }

    // Buttons: Deny, the conversation-wide allowance when offered, and the main button last.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *deny = new QPushButton(QStringLiteral("Deny"), this);
    // In a dialog, an auto-default button that has the focus becomes the default one and would
    // take Return from the main button.
    deny->setAutoDefault(false);
    connect(deny, &QPushButton::clicked, this, [this] { decide(false); });
    buttons->addWidget(deny);
    m_buttons.append(deny);
    // An irreversible call never gets this button, even when the callback was given. An empty
    // std::function counts as false, which is how a caller leaves the offer out.
    if (!irreversible && m_onAllowAlways) {
        auto *always = new QPushButton(QStringLiteral("Allow for this conversation"), this);
        always->setAutoDefault(false);
        connect(always, &QPushButton::clicked, this, [this] { allowAlways(); });
        buttons->addWidget(always);
        m_buttons.append(always);
    }
    auto *main = new QPushButton(
        irreversible ? QStringLiteral("Approve") : QStringLiteral("Allow once"), this);
    main->setDefault(true);
    QPalette prominent = main->palette();
    prominent.setColor(QPalette::Button, accent);
    prominent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    main->setPalette(prominent);
    connect(main, &QPushButton::clicked, this, [this] { decide(true); });
    buttons->addWidget(main);
    // disableButtons() reaches only the buttons in this list, so each button that answers the
    // request has to be appended, or it could still be pressed after a decision.
    m_buttons.append(main);
    column->addLayout(buttons);

    // The shortcuts click the buttons instead of calling decide(). click() does nothing on a
    // disabled button, so the keys stop working together with the buttons.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, deny, &QPushButton::click);
    // Return on the main keyboard and Enter on the number pad are different keys to Qt, so each
    // needs its own shortcut.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *confirm = new QShortcut(QKeySequence(key), this);
        connect(confirm, &QShortcut::activated, main, &QPushButton::click);
    }
}

void ApprovalCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A line one pixel wide is centred on its path. Moved in by half a pixel, the path of a card
    // 200 wide runs from 0.5 to 199.5 and the outline covers 0 to 200, so no edge is clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, withAlpha(panelstyle::orange(), 0.08f));
    painter.setPen(QPen(withAlpha(panelstyle::orange(), 0.35f), 1));
    painter.drawPath(path);
}

void ApprovalCard::decide(bool approved)
{
    // Comes before the callback, so a second click or key press that arrives while it runs finds
    // the buttons disabled and cannot answer twice.
    disableButtons();
    // Calling an empty std::function throws, so a card made without a callback just disables its
    // buttons.
    if (m_onDecide)
        m_onDecide(approved);
}

// Does not go through decide(), so one answer runs one callback: this one already stands for the
// approval as well.
void ApprovalCard::allowAlways()
{
    disableButtons();
    if (m_onAllowAlways)
        m_onAllowAlways();
}

void ApprovalCard::disableButtons()
{
    // as_const keeps the loop from detaching, and so copying, a shared QList. Nothing in this
    // class enables the buttons again, so a card serves for one answer.
    for (QPushButton *button : std::as_const(m_buttons))
        button->setEnabled(false);
}

} // namespace ondrix
