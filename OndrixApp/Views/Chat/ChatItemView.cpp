/*
 * Builds one row of the transcript from child widgets chosen by the item's kind, and refreshes it
 * in place. The constructor runs one build function, which makes the widgets without the item's
 * values, and then present() fills them from m_item. setItem() stores a new value and goes through
 * present() again, so widgets are made once and keep their identity. The frames, the state icon
 * and the disclosure button paint themselves. In error rows present() keeps the fix it found in
 * m_fix, which the button's click handler reads later.
 */
#include "OndrixApp/Views/Chat/ChatItemView.h"

#include "OndrixApp/Views/Chat/ActivitySpinner.h"
#include "OndrixApp/Views/Chat/ElidedLabel.h"
#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Chat/RichTextLabel.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixCore/Tasks/ToolLogEntry.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ondrix {

namespace {

using namespace panelstyle;

// The font sizes from here to kErrorFontSize are repeated as expected numbers in the test of drawn
// text sizes, so a change here needs the same change there.
constexpr int kAnswerFontSize = 13;
constexpr int kUserFontSize = 13;
constexpr int kScreenshotNoteFontSize = 10;
// Also the side of the "sparkles" symbol in the disclosure button, so symbol and label grow
// together.
constexpr int kThinkingFontSize = 11;
constexpr int kToolFontSize = 11;
constexpr int kNoticeFontSize = 12;
constexpr int kErrorFontSize = 12;
// The user's bubble never spans the row: this much stays free on its left.
constexpr int kUserLeadingSpace = 40;
constexpr double kBubbleRadius = 12;
constexpr double kBubbleFillOpacity = 0.18;
constexpr double kCapsuleFillOpacity = 0.05;
// Side of the square state icon. The spinner is centred in it, and the final mark takes over the
// spinner's rectangle.
constexpr int kStateIconWidth = 14;

// Reads the bytes as UTF-8, which is what QString::fromStdString expects.
QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// A symbol as a small picture, sized like text of `points`.
QLabel *noteSymbol(const QString &name, const QColor &tint, int points, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Rendered at the parent's pixel ratio so that the symbol stays sharp on scaled screens;
    // without a parent the ratio is 1.
    label->setPixmap(
        Symbol::icon(name, tint)
            .pixmap(QSize(points, points), parent ? parent->devicePixelRatioF() : 1.0));
    // Leaves one pixel free on each side: a 12 point symbol gets a 14 by 14 label.
    label->setFixedSize(points + 2, points + 2);
    // A QLabel accepts link clicks by default. The tests expect no interaction at all from the
    // labels of notice and tool rows.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// An invalid `colour` means "keep the label's own text colour"; the user's bubble relies on that.
RichTextLabel *selectableText(const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new RichTextLabel(parent);
    label->setFont(font);
    // Inserted text without a format of its own takes the document's default font, so the document
    // gets the same font as the widget.
    label->document()->setDefaultFont(font);
    if (colour.isValid())
        label->setTextColor(colour);
    return label;
}

// Puts `text` into `label` as plain text when it differs from what it shows.
void setPlainText(RichTextLabel &label, const std::string &text)
{
    const QString value = qt(text);
    // An unchanged text returns early, which leaves a selection in it alone. An empty document
    // goes on even when `value` is empty too, so contentChanged() also runs for a row that starts
    // without text.
    if (label.document()->toPlainText() == value && !label.document()->isEmpty())
        return;
    label.document()->clear();
    // QTextCursor::insertText() takes the string literally, so "<b>two</b>" appears with its tags
    // instead of turning bold.
    QTextCursor cursor(label.document());
    cursor.insertText(value);
    label.contentChanged();
}

// The user's bubble: a rounded rectangle tinted with the accent colour.
class BubbleFrame final : public QWidget
{
public:
    explicit BubbleFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), kBubbleRadius, kBubbleRadius);
        // The accent is read from the palette at each paint, so a changed palette shows with the
        // next repaint.
        painter.fillPath(shape, withAlpha(accent(palette()), kBubbleFillOpacity));
    }
};

// A tool call's pill: a capsule faintly filled with the text colour.
class CapsuleFrame final : public QWidget
{
public:
    explicit CapsuleFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the height makes both ends full half circles: a pill 24 high gets a radius of 12.
        const double radius = height() / 2.0;
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape,
                         withAlpha(palette().color(QPalette::WindowText), kCapsuleFillOpacity));
    }
};

// A tool call's state: a mini spinner while it runs, then a green check or an orange mark drawn
// where the spinner was. One widget for the whole life of the call, so the row around it never
// changes.
class ToolStateIcon final : public QWidget
{
public:
    explicit ToolStateIcon(QWidget *parent)
        : QWidget(parent), m_spinner(new ActivitySpinner(ActivitySpinner::Size::mini, this))
    {
        setFixedSize(kStateIconWidth, kStateIconWidth);
        // Centres the spinner; one 10 wide would sit at (14 - 10) / 2 = 2. This position also
        // decides where the marks are drawn.
        m_spinner->move((kStateIconWidth - m_spinner->width()) / 2,
                        (kStateIconWidth - m_spinner->height()) / 2);
    }

    // A new row whose tool is still running returns at the comparison, because m_state starts as
    // running and the spinner has not been hidden. Going back to running would show the spinner
    // again.
    void setState(ChatItem::ToolState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        // The spinner turns only while it is shown.
        m_spinner->setVisible(state == ChatItem::ToolState::running);
        // The mark is painted by this widget and not by the spinner, so it needs its own repaint.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A hidden child keeps its geometry, so the rectangle stays valid after the spinner is
        // gone.
        const QRect square = m_spinner->geometry();
        switch (m_state) {
        // Nothing to paint here: the visible spinner child draws itself.
        case ChatItem::ToolState::running:
            return;
        case ChatItem::ToolState::ok:
            Symbol::icon(QStringLiteral("checkmark.circle.fill"), green()).paint(&painter, square);
            return;
        case ChatItem::ToolState::failed:
            Symbol::icon(QStringLiteral("exclamationmark.circle.fill"), orange())
                .paint(&painter, square);
            return;
        }
    }

private:
    // Must agree with the spinner's initial visibility, since setState() skips a state equal to
    // this one.
    ChatItem::ToolState m_state = ChatItem::ToolState::running;
    ActivitySpinner *m_spinner; // child
};

// The thinking section's label: a chevron that points right when closed and down when open,
// the "sparkles" symbol and "Thinking". Clicking it opens or closes the section.
class DisclosureButton final : public QAbstractButton
{
public:
    explicit DisclosureButton(QWidget *parent) : QAbstractButton(parent)
    {
        // Being checkable makes a click or the space key flip the state and emit toggled(), which
        // buildThinking() connects to setExpanded().
        setCheckable(true);
        setText(QStringLiteral("Thinking"));
        setFont(systemFont(kThinkingFontSize));
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, while a mouse click does not take the focus away from where
        // the user is typing.
        setFocusPolicy(Qt::TabFocus);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics = fontMetrics();
        const int height = std::max(metrics.height(), kThinkingFontSize + 2);
        // Adds up the same pieces that paintEvent() places: 10 + 4 + 11 + 4 = 29 pixels before the
        // text. Change both together, or the label is cut off or leaves a gap.
        return {kChevron + kGap + kThinkingFontSize + kGap + metrics.horizontalAdvance(text()),
                height};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = secondary(palette());
        const double middle = height() / 2.0;
        // The chevron: two strokes, turned down when open.
        painter.save();
        // Moves the origin to the chevron's centre so that the rotation turns it on the spot.
        painter.translate(kChevron / 2.0, middle);
        if (isChecked())
            painter.rotate(90);
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The tip is at (2, 0), pointing right. Rotated by 90 degrees it lands at (0, 2), which is
        // down because y grows downwards.
        painter.drawPolyline(QPolygonF({{-1.5, -3.5}, {2.0, 0.0}, {-1.5, 3.5}}));
        // Without this the symbol and the text below would be shifted and, when open, turned as
        // well.
        painter.restore();
        int x = kChevron + kGap;
        const int side = kThinkingFontSize;
        Symbol::icon(QStringLiteral("sparkles"), colour)
            .paint(&painter, QRect(x, int(middle - side / 2.0), side, side));
        x += side + kGap;
        painter.setPen(colour);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

private:
    // Chevron plus gap is 14, the same as the left inset of the thinking text in buildThinking(),
    // which lines that text up with the symbol.
    static constexpr int kChevron = 10;
    static constexpr int kGap = 4;
};

} // namespace

ChatItemView::ChatItemView(ChatItem item, FixRunner onFix, QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_onFix(std::move(onFix))
{
    // The row paints nothing of its own and its parts hang from the top: growing (an answer
    // streaming in) repaints what it adds, not the whole row.
    setAttribute(Qt::WA_StaticContents);
    // Looks at m_item because `item` has been moved from. Each build function installs a layout on
    // the row, and a widget can have just one, so exactly one of them may run.
    switch (m_item.kind) {
    case ChatItem::Kind::user:
        buildUser();
        break;
    case ChatItem::Kind::assistant:
        buildAssistant();
        break;
    case ChatItem::Kind::thinking:
        buildThinking();
        break;
    case ChatItem::Kind::tool:
        buildTool();
        break;
    case ChatItem::Kind::notice:
        buildNotice();
        break;
    case ChatItem::Kind::error:
        buildError();
        break;
    }
    // Must come after the build function, whose widgets it dereferences, and after m_onFix is set,
    // which decides whether an error row looks for a fix.
    present();
}

ChatItemView::~ChatItemView() = default;

// The new item must have the kind the row was built for: present() switches on the new kind and
// uses that kind's widgets, which are null in any other row. An equal item costs one comparison
// and no repaint.
void ChatItemView::setItem(const ChatItem &item)
{
    if (item == m_item)
        return;
    m_item = item;
    present();
}

// Does nothing in rows without a disclosure button. It is both the public setter and the slot for
// the button's toggled() signal.
void ChatItemView::setExpanded(bool expanded)
{
    if (!m_disclosure || expanded == m_expanded)
        return;
    // Stored before setChecked(), which emits toggled() and calls this method again; the nested
    // call then finds the value equal and returns. After a click the button is already checked, so
    // setChecked() emits nothing.
    m_expanded = expanded;
    m_disclosure->setChecked(expanded);
    m_text->setVisible(expanded);
}

void ChatItemView::buildUser()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Takes at least 40 pixels and any spare width, which pushes the column to the right: in a row
    // 436 wide the bubble gets at most 396.
    row->addSpacerItem(
        new QSpacerItem(kUserLeadingSpace, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    row->addLayout(column);

    // Made for every user row and shown or hidden by present(), so the flag can change without
    // rebuilding the layout.
    m_screenshotNote = new QWidget(this);
    m_screenshotNote->setObjectName(kScreenshotNote);
    auto *note = new QHBoxLayout(m_screenshotNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(3);
    const QColor noteColour = secondary(palette());
    note->addWidget(
        noteSymbol(QStringLiteral("photo"), noteColour, kScreenshotNoteFontSize, m_screenshotNote));
    note->addWidget(plainLabel(QStringLiteral("Screenshot attached"),
                               systemFont(kScreenshotNoteFontSize), m_screenshotNote, noteColour));
    column->addWidget(m_screenshotNote, 0, Qt::AlignRight);

    auto *bubble = new BubbleFrame(this);
    bubble->setObjectName(kBubble);
    auto *inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(0, 0, 0, 0);
    m_text = selectableText(systemFont(kUserFontSize), QColor(), bubble);
    m_text->setObjectName(kText);
    // The bubble's padding belongs to the text label, which is why the layout around it has no
    // margins.
    m_text->setContentsMargins(10, 7, 10, 7);
    inside->addWidget(m_text);
    // With an alignment the layout does not stretch the bubble over the column, so a short request
    // can have a narrow bubble.
    column->addWidget(bubble, 0, Qt::AlignRight);
}

// Leaves m_text null: the answer is shown by m_answer alone, so code for assistant rows must not
// use m_text.
void ChatItemView::buildAssistant()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_answer = new MarkdownView(this);
    m_answer->setObjectName(kAnswer);
    m_answer->setFontSize(kAnswerFontSize);
    layout->addWidget(m_answer);
}

void ChatItemView::buildThinking()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_disclosure = new DisclosureButton(this);
    m_disclosure->setObjectName(kDisclosure);
    connect(m_disclosure, &QAbstractButton::toggled, this, &ChatItemView::setExpanded);
    layout->addWidget(m_disclosure, 0, Qt::AlignLeft);
    m_text = selectableText(systemFont(kThinkingFontSize), secondary(palette()), this);
    m_text->setObjectName(kThinkingText);
    // Inset under the label, past the chevron.
    m_text->setContentsMargins(14, 0, 0, 0);
    // Hidden text, an unchecked button and m_expanded == false have to agree at the start, because
    // setExpanded() ignores a value equal to m_expanded.
    m_text->setVisible(false);
    layout->addWidget(m_text);
}

void ChatItemView::buildTool()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *capsule = new CapsuleFrame(this);
    auto *inside = new QHBoxLayout(capsule);
    inside->setContentsMargins(8, 4, 8, 4);
    inside->setSpacing(6);
    m_stateIcon = new ToolStateIcon(capsule);
    m_stateIcon->setObjectName(kStateIcon);
    inside->addWidget(m_stateIcon, 0, Qt::AlignVCenter);
    m_toolName = plainLabel(QString(), systemFont(kToolFontSize, QFont::Medium), capsule,
                            palette().color(QPalette::WindowText));
    m_toolName->setObjectName(kToolName);
    inside->addWidget(m_toolName, 0, Qt::AlignVCenter);
    m_toolDetail = new ElidedLabel(capsule);
    m_toolDetail->setObjectName(kToolDetail);
    m_toolDetail->setFont(systemFont(kToolFontSize));
    setTextColour(*m_toolDetail, secondary(palette()));
    // The detail takes the capsule's remaining width, so it is the part that gives way and is
    // elided when the row is narrow.
    inside->addWidget(m_toolDetail, 1, Qt::AlignVCenter);
    row->addWidget(capsule);
    // Keeps the capsule at the left when its content is shorter than the row.
    row->addStretch(1);
}

void ChatItemView::buildNotice()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    const QColor colour = secondary(palette());
    // Aligned to the top so that the symbol stays beside the first line when the notice wraps.
    row->addWidget(noteSymbol(QStringLiteral("info.circle"), colour, kNoticeFontSize, this), 0,
                   Qt::AlignTop);
    m_noticeText = plainLabel(QString(), systemFont(kNoticeFontSize), this, colour);
    // The same object name as in user and error rows, but here the widget is a QLabel and not a
    // RichTextLabel, which matters to a typed findChild().
    m_noticeText->setObjectName(kText);
    m_noticeText->setWordWrap(true);
    row->addWidget(m_noticeText, 1);
}

void ChatItemView::buildError()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    row->addWidget(
        noteSymbol(QStringLiteral("exclamationmark.triangle.fill"), orange(), kErrorFontSize, this),
        0, Qt::AlignTop);
    m_text = selectableText(systemFont(kErrorFontSize), orange(), this);
    m_text->setObjectName(kText);
    row->addWidget(m_text, 1);
    column->addLayout(row);
    m_fixButton = new QPushButton(this);
    m_fixButton->setObjectName(kFixButton);
    m_fixButton->setFont(systemFont(11));
    // In a dialog an auto-default button can be triggered by Enter; a fix should run on a
    // deliberate click.
    m_fixButton->setAutoDefault(false);
    m_fixButton->setVisible(false);
    // With the row as context object the connection ends with the row, so the captured `this`
    // cannot outlive it.
    connect(m_fixButton, &QPushButton::clicked, this, [this] {
        // The action is the one of the title on show.
        if (m_fix && m_onFix)
            m_onFix(*m_fix);
    });
    column->addWidget(m_fixButton, 0, Qt::AlignLeft);
}

// Writes all of the item's values, whichever of them changed. It leaves the open state of a
// thinking section alone, so a closed one goes on collecting text unseen.
void ChatItemView::present()
{
    switch (m_item.kind) {
    case ChatItem::Kind::user:
        setPlainText(*m_text, m_item.text);
        m_screenshotNote->setVisible(m_item.screenshot);
        break;
    case ChatItem::Kind::assistant:
        m_answer->setText(m_item.text);
        break;
    case ChatItem::Kind::thinking:
        setPlainText(*m_text, m_item.text);
        break;
    case ChatItem::Kind::tool:
        // The cast holds because buildTool() stores a ToolStateIcon here; the header uses QWidget
        // since the class is local to this source.
        static_cast<ToolStateIcon *>(m_stateIcon)->setState(m_item.state);
        m_toolName->setText(qt(ToolLogEntry::friendlyName(m_item.name)));
        m_toolDetail->setText(qt(m_item.detail));
        // A hidden widget takes no room in the layout, so a call without detail shrinks to icon
        // and name with no gap behind them.
        m_toolDetail->setVisible(!m_item.detail.empty());
        break;
    case ChatItem::Kind::notice:
        m_noticeText->setText(qt(m_item.text));
        break;
    case ChatItem::Kind::error:
        setPlainText(*m_text, m_item.text);
        // Looked up again with every new text: title and action come from the same lookup.
        m_fix = m_onFix ? FixIt::suggestion(m_item.text) : std::nullopt;
        if (m_fix)
            m_fixButton->setText(m_fix->buttonText());
        // When a new text names no fix the button keeps its old title but is hidden, and the empty
        // m_fix stops the click handler too.
        m_fixButton->setVisible(m_fix.has_value());
        break;
    }
}

} // namespace ondrix
