// The Qt-free half of MarkdownView: the block parser, the inline formatter over md4c, and the
// rule for which links open.

#include "OndrixApp/Views/Chat/MarkdownView.h"
#include "OndrixCore/Foundation/UTF8.h"

#include <algorithm>
#include <charconv>
#include <md4c.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ondrix {

MarkdownView::Block MarkdownView::Block::heading(int level, std::string text)
{
    Block block;
    block.kind = Kind::heading;
    block.level = level;
    block.text = std::move(text);
    return block;
}

MarkdownView::Block MarkdownView::Block::paragraph(std::string text)
{
    Block block;
    block.kind = Kind::paragraph;
    block.text = std::move(text);
    return block;
}

MarkdownView::Block MarkdownView::Block::bullet(std::string text, int indent)
{
    Block block;
    block.kind = Kind::bullet;
    block.text = std::move(text);
    block.indent = indent;
    return block;
}

MarkdownView::Block MarkdownView::Block::numbered(std::string number, std::string text, int indent)
{
    Block block;
    block.kind = Kind::numbered;
    block.number = std::move(number);
    block.text = std::move(text);
    block.indent = indent;
    return block;
}

MarkdownView::Block MarkdownView::Block::code(std::string text)
{
    Block block;
    block.kind = Kind::code;
    block.text = std::move(text);
    return block;
}

MarkdownView::Block MarkdownView::Block::table(std::vector<std::vector<std::string>> rows)
{
    Block block;
    block.kind = Kind::table;
    block.rows = std::move(rows);
    return block;
}

MarkdownView::Block MarkdownView::Block::quote(std::string text)
{
    Block block;
    block.kind = Kind::quote;
    block.text = std::move(text);
    return block;
}

MarkdownView::Block MarkdownView::Block::rule()
{
    Block block;
    block.kind = Kind::rule;
    return block;
}

std::string MarkdownView::AttributedText::plainText() const
{
    std::string text;
    for (const Run &run : runs)
        text += run.text;
    return text;
}

namespace {

// ---- Block parsing -----------------------------------------------------------------------------

// The length of the space separator (Unicode Zs) that starts, or ends, `text`; 0 when none does.
std::size_t leadingSpaceSeparator(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto first = static_cast<unsigned char>(text.front());
    if (first < 0x80)
        return first == ' ' ? 1 : 0;
    int32_t next = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t *>(text.data()), next,
            static_cast<int32_t>(std::min<std::size_t>(text.size(), 4)), c);
    return c >= 0 && u_charType(c) == U_SPACE_SEPARATOR ? static_cast<std::size_t>(next) : 0;
}

std::size_t trailingSpaceSeparator(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80)
        return last == ' ' ? 1 : 0;
    const std::size_t window = std::min<std::size_t>(text.size(), 4);
    const auto *tail = reinterpret_cast<const uint8_t *>(text.data() + text.size() - window);
    auto end = static_cast<int32_t>(window);
    UChar32 c;
    U8_PREV(tail, 0, end, c);
    return c >= 0 && u_charType(c) == U_SPACE_SEPARATOR ? window - static_cast<std::size_t>(end)
                                                        : 0;
}

// Without leading and trailing space separators. Tabs were made spaces before this is called.
std::string_view trimSpaces(std::string_view text)
{
    while (std::size_t length = leadingSpaceSeparator(text))
        text.remove_prefix(length);
    while (std::size_t length = trailingSpaceSeparator(text))
        text.remove_suffix(length);
    return text;
}

// Whether every code point has a numeric value (digits of any script, fractions, numerals).
bool isAllNumberCharacters(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            if (bytes[i] < '0' || bytes[i] > '9')
                return false;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE)
            return false;
    }
    return true;
}

bool isSeparatorCell(std::string_view cell)
{
    return !cell.empty() && std::all_of(cell.begin(), cell.end(),
                                        [](char c) { return c == '-' || c == ':' || c == ' '; });
}

std::string joinLines(const std::vector<std::string> &lines)
{
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            joined += '\n';
        joined += lines[i];
    }
    return joined;
}

class BlockParser final
{
public:
    std::vector<MarkdownView::Block> finish()
    {
        // An unterminated fence runs to the end of the text.
        if (m_inCode)
            m_blocks.push_back(MarkdownView::Block::code(joinLines(m_code)));
        flushParagraph();
        flushTable();
        return std::move(m_blocks);
    }

    // Whether nothing is left open: the lines after this one cannot change the blocks so far.
    bool settled() const { return !m_inCode && m_paragraph.empty() && m_table.empty(); }
    std::size_t blockCount() const { return m_blocks.size(); }

    void line(std::string_view raw)
    {
        std::string_view working = raw;
        if (raw.find('\t') != std::string_view::npos) {
            m_expanded.clear();
            for (char c : raw) {
                if (c == '\t')
                    m_expanded.append(4, ' ');
                else
                    m_expanded += c;
            }
            working = m_expanded;
        }
        const std::string_view trimmed = trimSpaces(working);

        if (m_inCode) {
            if (trimmed.starts_with("```")) {
                m_blocks.push_back(MarkdownView::Block::code(joinLines(m_code)));
                m_inCode = false;
                m_code.clear();
            } else {
                m_code.emplace_back(working); // untrimmed, so indentation survives
            }
            return;
        }
        if (trimmed.starts_with("```")) {
            flushParagraph();
            flushTable();
            m_inCode = true;
            m_code.clear();
            return;
        }
        if (trimmed.size() > 1 && trimmed.front() == '|' && trimmed.back() == '|') {
            flushParagraph();
            tableRow(trimmed.substr(1, trimmed.size() - 2));
            return;
        }
        flushTable();
        if (trimmed.empty()) {
            flushParagraph();
            return;
        }

        const std::size_t spaces = working.find_first_not_of(' ');
        const int indent =
            static_cast<int>((spaces == std::string_view::npos ? working.size() : spaces) / 2);
        if (trimmed == "---" || trimmed == "***") {
            append(MarkdownView::Block::rule());
            return;
        }
        if (trimmed.front() == '#') {
            const std::size_t hashes = trimmed.find_first_not_of('#');
            if (hashes != std::string_view::npos && hashes <= 6 && trimmed[hashes] == ' ') {
                append(MarkdownView::Block::heading(static_cast<int>(hashes),
                                                    std::string(trimmed.substr(hashes + 1))));
                return;
            }
        }
        if (trimmed.starts_with("- ") || trimmed.starts_with("* ") ||
            trimmed.starts_with("\u2022 ")) {
            const std::size_t marker = trimmed.front() == '-' || trimmed.front() == '*' ? 2 : 4;
            append(MarkdownView::Block::bullet(std::string(trimmed.substr(marker)), indent));
            return;
        }
        if (const std::size_t dot = trimmed.find('.'); dot != std::string_view::npos) {
            const std::string_view number = trimmed.substr(0, dot);
            const std::string_view after = trimmed.substr(dot + 1);
            if (!number.empty() && after.starts_with(' ') && isAllNumberCharacters(number)) {
                append(MarkdownView::Block::numbered(std::string(number),
                                                     std::string(after.substr(1)), indent));
                return;
            }
        }
        if (trimmed.starts_with("> ")) {
            append(MarkdownView::Block::quote(std::string(trimmed.substr(2))));
            return;
        }
        m_paragraph.emplace_back(trimmed);
    }

private:
    void append(MarkdownView::Block block)
    {
        flushParagraph();
        m_blocks.push_back(std::move(block));
    }

    void flushParagraph()
    {
        if (m_paragraph.empty())
            return;
        m_blocks.push_back(MarkdownView::Block::paragraph(joinLines(m_paragraph)));
        m_paragraph.clear();
    }

    void flushTable()
    {
        if (m_table.empty())
            return;
        m_blocks.push_back(MarkdownView::Block::table(std::move(m_table)));
        m_table.clear();
    }

    void tableRow(std::string_view inner)
    {
        std::vector<std::string> cells;
        bool separator = true;
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = inner.find('|', start);
            const std::string_view cell = trimSpaces(inner.substr(
                start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
            separator = separator && isSeparatorCell(cell);
            cells.emplace_back(cell);
            if (bar == std::string_view::npos)
                break;
            start = bar + 1;
        }
        if (!separator)
            m_table.push_back(std::move(cells));
    }

    std::vector<MarkdownView::Block> m_blocks;
    std::vector<std::string> m_paragraph;
    std::vector<std::vector<std::string>> m_table;
    std::vector<std::string> m_code;
    bool m_inCode = false;
    std::string m_expanded; // the current line with its tabs made spaces
};

// ---- Inline formatting -------------------------------------------------------------------------

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// One line of the text handed to the inline formatter: the blanks around it are kept aside and
// put back as written, since the formatter would drop them.
struct SourceLine
{
    std::size_t bufferStart = 0; // where its content starts in the formatter's input
    std::string_view leading;
    std::string_view trailing;
    std::string_view end; // "\n", "\r\n", "\r", or empty for the last line
};

// Where a backslash must go so that a line holding only inline text cannot open a block of its
// own (heading, quote, list item, rule, setext underline, fence, link definition); npos when the
// line is safe as it is. `content` has no leading blanks. `startsParagraph` says whether the line
// follows a blank line or starts the text, the only places a link definition can begin; `rest` is
// the text from this line to the end, for a definition's label that spans lines.
std::size_t blockOpenerEscape(std::string_view content, bool startsParagraph, std::string_view rest)
{
    if (content.empty())
        return std::string_view::npos;
    const char first = content.front();
    const auto onlyMarks = [&](char mark) {
        std::size_t marks = 0;
        for (char c : content) {
            if (c == mark)
                ++marks;
            else if (!isBlank(c))
                return false;
        }
        return marks >= 3;
    };
    switch (first) {
    case '#':
    case '>':
    case '-':
    case '+':
    case '=':
        return 0;
    case '*':
        return content.size() == 1 || isBlank(content[1]) || onlyMarks('*')
                   ? 0
                   : std::string_view::npos;
    case '_':
        return onlyMarks('_') ? 0 : std::string_view::npos;
    case '`':
    case '~':
        return content.starts_with(std::string(3, first)) ? 0 : std::string_view::npos;
    case '[': {
        if (!startsParagraph)
            return std::string_view::npos;
        // A definition's label ends at the first unescaped "]" of the paragraph; a ":" right
        // after it makes the paragraph a definition, which would vanish from the answer.
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == '\\') {
                ++i;
            } else if (rest[i] == ']') {
                return i + 1 < rest.size() && rest[i + 1] == ':' ? 0 : std::string_view::npos;
            } else if (rest[i] == '\n' || rest[i] == '\r') {
                std::size_t next = i + 1;
                while (next < rest.size() && isBlank(rest[next]))
                    ++next;
                if (next == rest.size() || rest[next] == '\n' || rest[next] == '\r')
                    return std::string_view::npos; // a blank line ends the paragraph first
            }
        }
        return std::string_view::npos;
    }
    default:
        break;
    }
    // An ordered item: up to nine digits, then "." or ")" and a blank or the line's end.
    std::size_t digits = 0;
    while (digits < content.size() && digits < 10 && content[digits] >= '0' &&
           content[digits] <= '9')
        ++digits;
    if (digits >= 1 && digits <= 9 && digits < content.size() &&
        (content[digits] == '.' || content[digits] == ')') &&
        (digits + 1 == content.size() || isBlank(content[digits + 1])))
        return digits;
    return std::string_view::npos;
}

// How many characters from `at`, where blockOpenerEscape puts its backslash, need one each:
// every mark of a fence's run, since escaping only the first would leave a "~~" or "``" run for
// the inline parser to pair with another as strikethrough or a code span; one otherwise.
std::size_t escapedMarks(std::string_view content, std::size_t at)
{
    const char mark = content[at];
    if (mark != '~' && mark != '`')
        return 1;
    std::size_t marks = 1;
    while (at + marks < content.size() && content[at + marks] == mark)
        ++marks;
    return marks;
}

void appendEntity(std::string &out, std::string_view entity)
{
    // "&...;" as written unless it is a character reference we know.
    const std::string_view name = entity.substr(1, entity.size() - 2);
    if (name.starts_with('#') && name.size() > 1) {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        uint32_t value = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
            appendUTF8(out, value == 0 || value > 0x10FFFF ? U'\uFFFD' : char32_t(value));
            return;
        }
        if (error == std::errc::result_out_of_range) {
            appendUTF8(out, U'\uFFFD');
            return;
        }
    }
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\u00A0"}};
    for (const auto &[known, character] : kNamed) {
        if (name == known) {
            out += character;
            return;
        }
    }
    out += entity;
}

std::string attributeText(const MD_ATTRIBUTE &attribute)
{
    std::string text;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const std::string_view piece(attribute.text + attribute.substr_offsets[i],
                                     attribute.substr_offsets[i + 1] - attribute.substr_offsets[i]);
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            appendEntity(text, piece);
            break;
        case MD_TEXT_NULLCHAR:
            text += "\uFFFD";
            break;
        default:
            text += piece;
            break;
        }
    }
    return text;
}

// Collects md4c's events into runs, putting back the blanks and line ends that it drops.
class InlineBuilder final
{
public:
    InlineBuilder(std::string buffer, std::vector<SourceLine> lines,
                  std::vector<std::size_t> escapes)
        : m_buffer(std::move(buffer)), m_lines(std::move(lines)), m_escapes(std::move(escapes))
    {}

    bool run()
    {
        MD_PARSER parser{};
        parser.flags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH;
        parser.enter_block = [](MD_BLOCKTYPE type, void *, void *) -> int {
            // Every line was made safe, so anything but paragraphs means the input was misread.
            return type == MD_BLOCK_DOC || type == MD_BLOCK_P ? 0 : 1;
        };
        parser.leave_block = [](MD_BLOCKTYPE, void *, void *) -> int { return 0; };
        parser.enter_span = [](MD_SPANTYPE type, void *detail, void *self) -> int {
            static_cast<InlineBuilder *>(self)->span(type, detail, true);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void *detail, void *self) -> int {
            static_cast<InlineBuilder *>(self)->span(type, detail, false);
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self) -> int {
            static_cast<InlineBuilder *>(self)->text(type, text, size);
            return 0;
        };
        append(m_lines.front().leading);
        if (md_parse(m_buffer.data(), static_cast<MD_SIZE>(m_buffer.size()), &parser, this) != 0)
            return false;
        advanceTo(m_lines.size() - 1);
        append(m_lines.back().trailing);
        return true;
    }

    MarkdownView::AttributedText take() { return std::move(m_result); }

private:
    void span(MD_SPANTYPE type, void *detail, bool enter)
    {
        const int step = enter ? 1 : -1;
        switch (type) {
        case MD_SPAN_STRONG:
            m_strong += step;
            break;
        case MD_SPAN_EM:
            m_emphasis += step;
            break;
        case MD_SPAN_CODE:
            m_code += step;
            break;
        case MD_SPAN_DEL:
            m_strikethrough += step;
            break;
        case MD_SPAN_A:
            if (enter)
                m_links.push_back(attributeText(static_cast<MD_SPAN_A_DETAIL *>(detail)->href));
            else if (!m_links.empty())
                m_links.pop_back();
            break;
        default:
            break; // an image shows its description as plain text
        }
    }

    void text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        const bool inSource = text >= m_buffer.data() && text < m_buffer.data() + m_buffer.size();
        if (!inSource) {
            // md4c's own strings: a line break, or the space a code span makes of one.
            if (type == MD_TEXT_SOFTBR || type == MD_TEXT_BR ||
                (type == MD_TEXT_CODE && std::string_view(text, size) == " ")) {
                advanceTo(m_line + 1);
            } else if (type == MD_TEXT_NULLCHAR) {
                // md4c hands over its own string, not the NUL's place: the NUL is the next one
                // in the source, which may be on a later line (after a blank line, with no line
                // break event before it).
                if (const std::size_t nul = m_buffer.find('\0', m_consumed);
                    nul != std::string::npos) {
                    advanceTo(lineOf(nul));
                    m_consumed = nul + 1;
                }
                append("\uFFFD");
            } else {
                append(std::string_view(text, size));
            }
            return;
        }
        const auto start = static_cast<std::size_t>(text - m_buffer.data());
        m_consumed = std::max(m_consumed, start + size);
        advanceTo(lineOf(start));
        if (type == MD_TEXT_ENTITY) {
            std::string decoded;
            appendEntity(decoded, std::string_view(text, size));
            append(decoded);
            return;
        }
        // Leave out the backslashes put in to keep lines from opening blocks (they show up
        // where md4c does not read escapes, inside code spans).
        std::size_t from = start;
        const std::size_t end = start + size;
        for (auto escape = std::lower_bound(m_escapes.begin(), m_escapes.end(), start);
             escape != m_escapes.end() && *escape < end; ++escape) {
            append(std::string_view(m_buffer).substr(from, *escape - from));
            from = *escape + 1;
        }
        append(std::string_view(m_buffer).substr(from, end - from));
    }

    std::size_t lineOf(std::size_t bufferOffset) const
    {
        const auto after = std::upper_bound(
            m_lines.begin(), m_lines.end(), bufferOffset,
            [](std::size_t offset, const SourceLine &line) { return offset < line.bufferStart; });
        return static_cast<std::size_t>(after - m_lines.begin()) - 1;
    }

    // Moves the output on to `line`, writing the blanks and line ends in between as written.
    void advanceTo(std::size_t line)
    {
        line = std::min(line, m_lines.size() - 1);
        while (m_line < line) {
            append(m_lines[m_line].trailing);
            append(m_lines[m_line].end);
            ++m_line;
            append(m_lines[m_line].leading);
        }
    }

    void append(std::string_view piece)
    {
        if (piece.empty())
            return;
        MarkdownView::AttributedText::Run style;
        style.strong = m_strong > 0;
        style.emphasis = m_emphasis > 0;
        style.code = m_code > 0;
        style.strikethrough = m_strikethrough > 0;
        if (!m_links.empty())
            style.link = m_links.back();
        auto &runs = m_result.runs;
        if (!runs.empty() && runs.back().strong == style.strong &&
            runs.back().emphasis == style.emphasis && runs.back().code == style.code &&
            runs.back().strikethrough == style.strikethrough && runs.back().link == style.link) {
            runs.back().text += piece;
            return;
        }
        style.text = std::string(piece);
        runs.push_back(std::move(style));
    }

    const std::string m_buffer;
    const std::vector<SourceLine> m_lines;
    const std::vector<std::size_t> m_escapes; // ascending offsets in m_buffer
    std::size_t m_line = 0;
    std::size_t m_consumed = 0; // where the source text handed over so far ends in m_buffer
    int m_strong = 0;
    int m_emphasis = 0;
    int m_code = 0;
    int m_strikethrough = 0;
    std::vector<std::string> m_links;
    MarkdownView::AttributedText m_result;
};

} // namespace

std::vector<MarkdownView::Block> MarkdownView::parse(std::string_view text)
{
    Settled settled;
    return parse(text, settled);
}

std::vector<MarkdownView::Block> MarkdownView::parse(std::string_view text, Settled &settled)
{
    BlockParser parser;
    settled = {};
    std::size_t start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            // The last line may still grow: it settles nothing.
            parser.line(text.substr(start));
            break;
        }
        parser.line(text.substr(start, feed - start));
        start = feed + 1;
        if (parser.settled())
            settled = {start, parser.blockCount()};
    }
    return parser.finish();
}

MarkdownView::AttributedText MarkdownView::inlineText(std::string_view text)
{
    // md4c reads whole documents; there is no inline-only mode. Each line goes in without the
    // blanks around it (they would make indented code or hard breaks, and are put back as
    // written), and a line that would open a block gets a backslash before its opening mark (each
    // mark of a fence's run).
    std::string buffer;
    buffer.reserve(text.size() + 16);
    std::vector<SourceLine> lines;
    std::vector<std::size_t> escapes;
    bool startsParagraph = true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find_first_of("\r\n", start);
        std::size_t next = end;
        if (end != std::string_view::npos)
            next =
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        std::string_view whole = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        SourceLine line;
        std::size_t from = 0;
        while (from < whole.size() && isBlank(whole[from]))
            ++from;
        std::size_t to = whole.size();
        while (to > from && isBlank(whole[to - 1]))
            --to;
        line.leading = whole.substr(0, from);
        line.trailing = whole.substr(to);
        line.end =
            end == std::string_view::npos ? std::string_view() : text.substr(end, next - end);
        const std::string_view content = whole.substr(from, to - from);

        if (!lines.empty())
            buffer += '\n';
        line.bufferStart = buffer.size();
        const std::size_t escape =
            blockOpenerEscape(content, startsParagraph, text.substr(start + from));
        if (escape == std::string_view::npos) {
            buffer += content;
        } else {
            buffer += content.substr(0, escape);
            const std::size_t marks = escapedMarks(content, escape);
            for (std::size_t mark = escape; mark < escape + marks; ++mark) {
                escapes.push_back(buffer.size());
                buffer += '\\';
                buffer += content[mark];
            }
            buffer += content.substr(escape + marks);
        }
        lines.push_back(line);
        startsParagraph = content.empty();
        if (end == std::string_view::npos)
            break;
        start = next;
    }

    InlineBuilder builder(std::move(buffer), std::move(lines), std::move(escapes));
    if (!builder.run()) {
        AttributedText plain;
        if (!text.empty()) {
            AttributedText::Run run;
            run.text = std::string(text);
            plain.runs.push_back(std::move(run));
        }
        return plain;
    }
    return builder.take();
}

bool MarkdownView::isOpenableLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace ondrix
