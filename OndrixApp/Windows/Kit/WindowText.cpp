#include "OndrixApp/Windows/Kit/WindowText.h"

#include "OndrixApp/Views/FontSize.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace ondrix::windowtext {

namespace {

// More code units than any one user-perceived character takes in practice: a text is read this
// far per character it may keep, and no further.
constexpr qsizetype kUnitsPerCharacter = 8;
const QChar kEllipsis(0x2026);
const QChar kZeroWidthSpace(0x200B);

// The first `most` characters of `text`, and whether anything was left out. `more` says that
// `text` is itself the beginning of a longer text.
QString firstCharacters(QStringView text, qsizetype most, bool more, bool &cut)
{
    const qsizetype window = std::min(text.size(), most * kUnitsPerCharacter);
    more = more || window < text.size();
    const QString head = text.first(window).toString();
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
    qsizetype kept = 0;
    qsizetype end = 0;
    for (qsizetype at = characters.toNextBoundary(); at != -1 && kept < most;
         at = characters.toNextBoundary()) {
        // The window's end may fall inside a character that goes on after it.
        if (at == head.size() && more)
            break;
        end = at;
        ++kept;
    }
    cut = end < head.size() || more;
    return head.first(end);
}

// `text` with a zero-width space between the characters of each run longer than
// kLongestUnbrokenRun that has no place to break.
QString breakable(const QString &text)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    QString result;
    result.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype end = breaks.toNextBoundary(); end != -1; end = breaks.toNextBoundary()) {
        std::vector<qsizetype> inside;
        characters.setPosition(start);
        for (qsizetype at = characters.toNextBoundary(); at != -1 && at < end;
             at = characters.toNextBoundary())
            inside.push_back(at);
        if (qsizetype(inside.size()) < kLongestUnbrokenRun) {
            result += QStringView(text).sliced(start, end - start);
        } else {
            qsizetype from = start;
            for (const qsizetype at : inside) {
                result += QStringView(text).sliced(from, at - from);
                result += kZeroWidthSpace;
                from = at;
            }
            result += QStringView(text).sliced(from, end - from);
        }
        start = end;
    }
    return result;
}

// The beginning of `utf8` that can hold its first `most` characters, decoded, and whether the
// text goes on after it.
QString decodedHead(std::string_view utf8, qsizetype most, bool &more)
{
    size_t size = std::min(utf8.size(), size_t(most * kUnitsPerCharacter));
    more = size < utf8.size();
    // Never part of a character: back to the first byte of one.
    while (more && size > 0 && (static_cast<unsigned char>(utf8[size]) & 0xC0) == 0x80)
        --size;
    return QString::fromUtf8(utf8.data(), qsizetype(size));
}

enum class Shape { wrapped, line };

// What a label of `shape` shows of `text`, the beginning of a longer text when `more` is true.
QString shown(QStringView text, qsizetype most, bool more, Shape shape)
{
    bool cut = false;
    QString result = firstCharacters(text, most, more, cut);
    if (shape == Shape::wrapped) {
        result = breakable(result);
    } else {
        result.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    if (cut)
        result += kEllipsis;
    return result;
}

} // namespace

QString shownText(QStringView text, qsizetype most)
{
    return shown(text, most, false, Shape::wrapped);
}

QString shownText(std::string_view utf8, qsizetype most)
{
    bool more = false;
    const QString head = decodedHead(utf8, most, more);
    return shown(head, most, more, Shape::wrapped);
}

QString shownLine(QStringView text, qsizetype most)
{
    return shown(text, most, false, Shape::line);
}

QString shownLine(std::string_view utf8, qsizetype most)
{
    bool more = false;
    const QString head = decodedHead(utf8, most, more);
    return shown(head, most, more, Shape::line);
}

QString shownLineKeepingEnd(std::string_view utf8, qsizetype most)
{
    bool more = false;
    const QString decoded = decodedHead(utf8, most, more);
    bool cut = false;
    const QString whole = firstCharacters(decoded, most, more, cut);
    if (!cut)
        return shown(whole, most, false, Shape::line);
    const qsizetype half = std::max<qsizetype>(1, most / 2);
    QString line = whole.first(std::min(whole.size(), half * kUnitsPerCharacter));
    line = firstCharacters(line, half, true, cut) + kEllipsis;
    // The end: as far back from it as its last `half` characters can reach, and no further.
    size_t from = utf8.size() - std::min(utf8.size(), size_t(half * kUnitsPerCharacter));
    while (from < utf8.size() && (static_cast<unsigned char>(utf8[from]) & 0xC0) == 0x80)
        ++from;
    const QString tail = QString::fromUtf8(utf8.data() + from, qsizetype(utf8.size() - from));
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, tail);
    characters.toEnd();
    qsizetype start = tail.size();
    for (qsizetype kept = 0; kept < half; ++kept) {
        const qsizetype at = characters.toPreviousBoundary();
        if (at <= 0)
            break;
        start = at;
    }
    line += tail.sliced(start);
    return line.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
}

QFont font(double points, QFont::Weight weight)
{
    return sizedFont(QApplication::font(), points, weight);
}

QFont headlineFont()
{
    return font(13, QFont::DemiBold);
}

QFont titleFont()
{
    return font(20, QFont::DemiBold);
}

QFont monospacedFont(double points)
{
    QFont fixed = sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), points);
    fixed.setStyleHint(QFont::Monospace);
    return fixed;
}

QString fixedMarkup(const QString &text)
{
    QString html;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('`'), from);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('`'), open + 1);
        if (close < 0) {
            html += text.mid(from).toHtmlEscaped();
            break;
        }
        html += text.mid(from, open - from).toHtmlEscaped();
        html += QStringLiteral("<code>") + text.mid(open + 1, close - open - 1).toHtmlEscaped() +
                QStringLiteral("</code>");
        from = close + 1;
    }
    // Rich text takes a line break for a space: the text's own breaks must stay breaks.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

QLabel *fixedLabel(const QString &text, const QFont &labelFont, QWidget *parent)
{
    auto *label = new QLabel(fixedMarkup(text), parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setFont(labelFont);
    // Screen readers read the words, not the markup.
    label->setAccessibleName(QString(text).remove(QLatin1Char('`')));
    return label;
}

QLabel *runtimeLabel(const QString &text, const QFont &labelFont, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(labelFont);
    setRuntimeText(*label, text);
    return label;
}

void setRuntimeText(QLabel &label, const QString &text)
{
    label.setText(shownText(text));
}

namespace {

// `text` up to `end`, without the spaces it ends with, and the sign that there is more.
QString cutAt(const QString &text, qsizetype end)
{
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.first(end) + kEllipsis;
}

bool fits(const QString &text, const QFontMetrics &metrics, QSize area)
{
    const QRect needed = metrics.boundingRect(
        QRect(0, 0, area.width(), 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return needed.height() <= area.height() && needed.width() <= area.width();
}

// Keeps an editor's placeholder cut to what its view shows.
class PlaceholderFit final : public QObject
{
public:
    static constexpr const char *kName = "ondrixPlaceholderFit";

    PlaceholderFit(QPlainTextEdit &editor, const QString &placeholder)
        : QObject(&editor), m_editor(editor), m_placeholder(placeholder)
    {
        setObjectName(QString::fromLatin1(kName));
        editor.installEventFilter(this);
        editor.viewport()->installEventFilter(this);
        fit();
    }

    void setPlaceholder(const QString &placeholder)
    {
        m_placeholder = placeholder;
        fit();
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            fit();
        return false;
    }

private:
    void fit()
    {
        // The editor draws it from its document's margin, to the right and bottom edges.
        const int margin = int(m_editor.document()->documentMargin());
        const QSize area = m_editor.viewport()->size() - QSize(margin, margin);
        const QString shown =
            area.isEmpty() ? m_placeholder : fittedText(m_placeholder, m_editor.font(), area);
        if (m_editor.placeholderText() != shown)
            m_editor.setPlaceholderText(shown);
        m_editor.setAccessibleDescription(m_placeholder);
    }

    QPlainTextEdit &m_editor;
    QString m_placeholder;
};

} // namespace

QString fittedText(const QString &text, const QFont &textFont, QSize area)
{
    const QFontMetrics metrics(textFont);
    if (text.isEmpty() || fits(text, metrics, area))
        return text;
    // The character boundaries, then the longest beginning that fits with its sign.
    std::vector<qsizetype> ends;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = characters.toNextBoundary(); at != -1 && at < text.size();
         at = characters.toNextBoundary())
        ends.push_back(at);
    qsizetype low = 0; // boundaries known to fit
    qsizetype high = qsizetype(ends.size());
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(cutAt(text, ends[size_t(middle - 1)]), metrics, area))
            low = middle;
        else
            high = middle - 1;
    }
    return cutAt(text, low == 0 ? 0 : ends[size_t(low - 1)]);
}

void setFittedPlaceholder(QPlainTextEdit &editor, const QString &placeholder)
{
    // The class has no meta-object of its own: found by its name, then told apart by its type.
    auto *fit = dynamic_cast<PlaceholderFit *>(editor.findChild<QObject *>(
        QString::fromLatin1(PlaceholderFit::kName), Qt::FindDirectChildrenOnly));
    if (fit)
        fit->setPlaceholder(placeholder);
    else
        new PlaceholderFit(editor, placeholder);
}

void setColour(QWidget &widget, const QColor &colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

void setSecondary(QWidget &widget)
{
    setColour(widget, widget.palette().color(QPalette::PlaceholderText));
}

} // namespace ondrix::windowtext
