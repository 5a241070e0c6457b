/*
 * Learns a small profile of someone's writing from sent mail and words it as drafting
 * instructions. The constructor cuts the quoted history from each mail with stripQuoted and keeps
 * what is not empty; the statistics all work on those bodies. Greeting, last line and length are
 * taken body by body, while letter case and emoji are judged over all bodies together. If no body
 * is left, it returns early and the member defaults stand. promptDescription() reads nothing but
 * the finished fields, so a style read back from JSON gives the same text.
 */
#include "OndrixCore/Insights/WritingStyle.h"

#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/UTF8.h"
#include "OndrixCore/Insights/InsightHashing.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ondrix {

namespace {

// Lines at line feeds, empty ones kept. A carriage return ending a line is dropped: mail
// bodies often use CRLF, and the CR would otherwise hide "wrote:" at the end of a line.
std::vector<std::string_view> lines(std::string_view text)
{
    // There is always at least one entry: "" gives one empty line, and "a\n" gives "a" and "". The
    // entries are views into `text`, which must outlive them.
    std::vector<std::string_view> result;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos
                                                                     : end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        if (end == std::string_view::npos)
            return result;
        start = end + 1;
    }
}

std::vector<std::string_view> nonEmptyLines(std::string_view text)
{
    auto all = lines(text);
    std::erase_if(all, [](std::string_view line) { return line.empty(); });
    return all;
}

bool isQuoteMarker(std::string_view line)
{
    // Expects a line already trimmed, and letter case matters. The "On" form has to match at both
    // ends, because "On the way" is ordinary text.
    return line.starts_with(">") || (line.starts_with("On ") && line.ends_with("wrote:")) ||
           line.starts_with("-----Original Message") || line.starts_with("From:");
}

// The first word of the line, split at U+0020 only.
std::string_view firstSpaceSeparatedWord(std::string_view line)
{
    // "Hi Ana," gives "Hi", while "Hello," keeps its comma for the caller to trim.
    const auto start = line.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    const auto end = line.find(' ', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Pieces between White_Space characters, line breaks included.
int64_t wordCount(std::string_view text)
{
    int64_t count = 0;
    bool inWord = false;
    for (const char32_t c : codePoints(text)) {
        const bool space = u_isUWhiteSpace(static_cast<UChar32>(c));
        // A word is counted at its first code point, so a run of white space separates just once:
        // "a\n\tb" is two words.
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

// One of the texts seen most often. Among equally frequent ones the first seen wins, so the
// same mail always gives the same style.
std::optional<std::string> mostCommon(const std::vector<std::string> &texts)
{
    std::map<std::string, size_t> counts;
    for (const auto &text : texts)
        ++counts[text];
    std::optional<std::string> best;
    size_t bestCount = 0;
    // Goes through the texts again rather than the map, which is sorted by text and has lost the
    // order of the mails. With the strict comparison below, a later text needs a higher count to
    // win.
    for (const auto &text : texts) {
        const size_t count = counts[text];
        if (count > bestCount) {
            best = text;
            bestCount = count;
        }
    }
    return best;
}

bool hasProperty(char32_t c, UProperty property)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), property);
}

// A single code point counts when it has the Uppercase property; a longer character (a letter
// with combining marks) when it is cased and upper-casing leaves it unchanged.
bool isCapital(std::string_view character, const std::u32string &scalars)
{
    if (scalars.size() == 1)
        return hasProperty(scalars.front(), UCHAR_UPPERCASE);
    // Without this test a caseless letter with a mark would pass as a capital, since upper-casing
    // leaves it unchanged too.
    const bool cased = std::any_of(scalars.begin(), scalars.end(),
                                   [](char32_t c) { return hasProperty(c, UCHAR_CASED); });
    return cased && uppercased(character) == character;
}

bool writesMostlyLowercase(const std::vector<std::string> &bodies)
{
    std::string joined;
    for (const auto &body : bodies)
        joined += body;
    size_t letters = 0;
    size_t capitals = 0;
    std::string_view rest = joined;
    while (!rest.empty()) {
        // Steps by whole characters, so an E followed by a combining accent is one letter and not
        // a letter plus a stray mark.
        const std::string character = graphemePrefix(rest, 1);
        // An empty prefix would leave `rest` as it is and the loop would never end.
        if (character.empty())
            break;
        rest.remove_prefix(character.size());
        const auto scalars = codePoints(character);
        if (scalars.empty() || !hasProperty(scalars.front(), UCHAR_ALPHABETIC))
            continue;
        ++letters;
        if (isCapital(character, scalars))
            ++capitals;
    }
    // Mail made up of digits or symbols says nothing about letter case; this also avoids dividing
    // zero by zero.
    if (letters == 0)
        return false;
    // One capital in 50 letters is exactly 0.02 and does not count as lowercase; one in 51 does.
    return static_cast<double>(capitals) / static_cast<double>(letters) < 0.02;
}

// Only characters whose default presentation is emoji count: a text-default symbol stays text
// even with an emoji variation selector after it.
bool containsEmoji(const std::vector<std::string> &bodies)
{
    for (const auto &body : bodies) {
        for (const char32_t c : codePoints(body)) {
            if (hasProperty(c, UCHAR_EMOJI_PRESENTATION))
                return true;
        }
    }
    return false;
}

} // namespace

std::string WritingStyle::stripQuoted(std::string_view text)
{
    std::string kept;
    bool first = true;
    for (const auto line : lines(text)) {
        // Trimming serves the test alone, so that an indented ">" is found; the line is kept with
        // its own indentation.
        if (isQuoteMarker(trimmingWhitespace(line)))
            break;
        if (!first)
            kept += '\n';
        kept += line;
        first = false;
    }
    return trimmingWhitespaceAndNewlines(kept);
}

WritingStyle::WritingStyle(const std::vector<MailItem> &sent)
{
    std::vector<std::string> bodies;
    for (const auto &mail : sent) {
        auto body = stripQuoted(mail.snippet);
        // Mail that held nothing but history must not pull the average length down.
        if (!body.empty())
            bodies.push_back(std::move(body));
    }
    if (bodies.empty())
        return;

    std::vector<std::string> greetings;
    std::vector<std::string> signOffs;
    // Runs parallel to `bodies`: counts[i] belongs to bodies[i]. The choice of examples below
    // depends on that.
    std::vector<int64_t> counts;
    int64_t totalWords = 0;
    for (const auto &body : bodies) {
        const auto bodyLines = nonEmptyLines(body);
        // The body is trimmed and not empty, so it has at least one non-empty line and front() and
        // back() are valid.
        const auto firstLine = trimmingWhitespace(bodyLines.front());
        auto word = trimmingPunctuation(firstSpaceSeparatedWord(firstLine));
        const auto lowered = lowercased(word);
        // The lowercase copy is just for the lookup; the word is stored in the user's own letter
        // case.
        if (std::find(greetingWords.begin(), greetingWords.end(), lowered) != greetingWords.end())
            greetings.push_back(std::move(word));

        auto lastLine = trimmingWhitespace(bodyLines.back());
        // A one-line mail is its own last line, so a body of just "Ok" offers "Ok" as a sign-off.
        const size_t length = graphemeCount(lastLine);
        if (length >= 1 && length <= 30)
            signOffs.push_back(std::move(lastLine));

        counts.push_back(wordCount(body));
        totalWords += counts.back();
    }

    greeting = mostCommon(greetings).value_or("");
    signOff = mostCommon(signOffs).value_or("");
    // The early return above guarantees a divisor of at least 1.
    averageWords = totalWords / static_cast<int64_t>(bodies.size());
    mostlyLowercase = writesMostlyLowercase(bodies);
    usesEmoji = containsEmoji(bodies);
    // Takes the first bodies that fit, in the order of the mails, and stops at three.
    for (size_t i = 0; i < bodies.size() && examples.size() < 3; ++i) {
        if (counts[i] >= 15 && counts[i] <= 120)
            examples.push_back(bodies[i]);
    }
}

std::string WritingStyle::promptDescription() const
{
    // The prompt asks for at least 20 words, while the field keeps the true mean.
    std::string text = "Write like the user: about " +
                       std::to_string(std::max<int64_t>(averageWords, 20)) + " words";
    if (!greeting.empty())
        text += ", open with \"" + greeting + "\"";
    if (!signOff.empty())
        text += ", sign off with \"" + signOff + "\"";
    if (mostlyLowercase)
        text += ", mostly lowercase";
    text += usesEmoji ? ", an emoji is fine" : ", no emoji";
    text += ".";
    if (!examples.empty()) {
        text += "\nExamples of the user's own emails:\n";
        for (size_t i = 0; i < examples.size(); ++i) {
            if (i > 0)
                text += '\n';
            // Each example opens with "---" and a last one closes the block, so two examples have
            // three separators.
            text += "---\n" + examples[i];
        }
        text += "\n---";
    }
    return text;
}

JSONValue JSONCoder<WritingStyle>::encode(const WritingStyle &style, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "greeting", style.greeting, dates);
    encodeMember(object, "signOff", style.signOff, dates);
    encodeMember(object, "averageWords", style.averageWords, dates);
    encodeMember(object, "mostlyLowercase", style.mostlyLowercase, dates);
    encodeMember(object, "usesEmoji", style.usesEmoji, dates);
    encodeMember(object, "examples", style.examples, dates);
    return object;
}

WritingStyle JSONCoder<WritingStyle>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    WritingStyle style;
    style.greeting = requireString(object, "greeting");
    style.signOff = requireString(object, "signOff");
    style.averageWords = requireInt(object, "averageWords");
    style.mostlyLowercase = requireBool(object, "mostlyLowercase");
    style.usesEmoji = requireBool(object, "usesEmoji");
    style.examples = decodeMember<std::vector<std::string>>(object, "examples", dates);
    return style;
}

} // namespace ondrix

size_t std::hash<ondrix::WritingStyle>::operator()(const ondrix::WritingStyle &style) const
{
    // Takes in the six fields that equality compares, so equal styles hash alike.
    return ondrix::insights_detail::Hasher()
        .add(style.greeting)
        .add(style.signOff)
        .add(style.averageWords)
        .add(style.mostlyLowercase)
        .add(style.usesEmoji)
        .add(style.examples)
        .value();
}
