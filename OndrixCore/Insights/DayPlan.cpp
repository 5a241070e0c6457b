/*
 * Holds the fixed texts of the block kinds and turns plans into Markdown, JSON and hash values.
 * One table drives both the raw values, which JSON and hashing use, and the markers, which
 * rendering uses. The JSON coders nest: a plan is read through its blocks, and a block through its
 * kind, so one unknown kind makes the whole plan fail to decode.
 */
#include "OndrixCore/Insights/DayPlan.h"

#include "OndrixCore/Insights/InsightHashing.h"

#include <array>

namespace ondrix {

namespace {

using Kind = DayPlan::Block::Kind;

struct KindRow
{
    Kind kind;
    std::string_view rawValue;
    std::string_view marker;
};

// Keep the array size equal to the number of rows. A row left without an initializer would be
// zero-filled, giving Kind::event with a blank raw value that kindFromString would then match. Raw
// values are also the stored JSON form, so renaming one makes existing plans unreadable.
constexpr std::array<KindRow, 7> kKinds = {{
    {Kind::event, "event", "\U0001F4C5"},
    {Kind::focus, "focus", "\U0001F3AF"},
    {Kind::email, "email", "\u2709\uFE0F"},
    {Kind::routine, "routine", "\u2600\uFE0F"},
    {Kind::lunch, "lunch", "\U0001F37D"},
    {Kind::breakTime, "break", "\u2615\uFE0F"},
    {Kind::windDown, "windDown", "\U0001F319"},
}};

const KindRow &rowOf(Kind kind)
{
    for (const auto &row : kKinds) {
        if (row.kind == kind)
            return row;
    }
    // Reached only by a kind without a row, which then takes on the raw value and marker of event,
    // the first row. A new enumerator therefore needs its own row, or it would be encoded as
    // "event".
    return kKinds[0];
}

} // namespace

std::string DayPlan::Block::toString(Kind kind)
{
    return std::string(rowOf(kind).rawValue);
}

std::optional<DayPlan::Block::Kind> DayPlan::Block::kindFromString(std::string_view text)
{
    for (const auto &row : kKinds) {
        if (row.rawValue == text)
            return row.kind;
    }
    return std::nullopt;
}

std::string_view DayPlan::Block::marker(Kind kind)
{
    // The view points at a string literal in the table, so it stays valid for the whole run.
    return rowOf(kind).marker;
}

std::string DayPlan::markdown(const Calendar &calendar) const
{
    std::string text;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i];
        // The line feed goes before every block but the first, which leaves none at the end.
        if (i > 0)
            text += '\n';
        text += "- ";
        // Only hour and minute are printed, so a block from 23:30 to 00:15 the next day reads
        // 23:30–00:15 with no sign of the date change.
        text += calendar.format(block.start, "HH:mm");
        text += "\u2013";
        text += calendar.format(block.end, "HH:mm");
        text += ' ';
        text += Block::marker(block.kind);
        text += ' ';
        text += block.title;
        if (!block.note.empty()) {
            text += " \u2014 ";
            text += block.note;
        }
    }
    return text;
}

JSONValue JSONCoder<DayPlan::Block::Kind>::encode(DayPlan::Block::Kind kind, DateCoding)
{
    return DayPlan::Block::toString(kind);
}

DayPlan::Block::Kind JSONCoder<DayPlan::Block::Kind>::decode(const JSONValue &json,
                                                             DateCoding dates)
{
    // The match is exact: "break" gives breakTime, while "breakTime" is refused.
    const auto kind = DayPlan::Block::kindFromString(fromJSON<std::string>(json, dates));
    if (!kind)
        throw DecodingValueError(DecodingValueError::Reason::invalidValue,
                                 "Not a kind of plan block: " + json.jsonString());
    return *kind;
}

JSONValue JSONCoder<DayPlan::Block>::encode(const DayPlan::Block &block, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "start", block.start, dates);
    encodeMember(object, "end", block.end, dates);
    encodeMember(object, "title", block.title, dates);
    encodeMember(object, "kind", block.kind, dates);
    encodeMember(object, "note", block.note, dates);
    return object;
}

DayPlan::Block JSONCoder<DayPlan::Block>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    return DayPlan::Block{requireDate(object, "start", dates), requireDate(object, "end", dates),
                          requireString(object, "title"),
                          decodeMember<DayPlan::Block::Kind>(object, "kind", dates),
                          requireString(object, "note")};
}

JSONValue JSONCoder<DayPlan>::encode(const DayPlan &plan, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "date", plan.date, dates);
    encodeMember(object, "blocks", plan.blocks, dates);
    return object;
}

DayPlan JSONCoder<DayPlan>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    return DayPlan{requireDate(object, "date", dates),
                   decodeMember<std::vector<DayPlan::Block>>(object, "blocks", dates)};
}

} // namespace ondrix

size_t std::hash<ondrix::DayPlan::Block>::operator()(const ondrix::DayPlan::Block &block) const
{
    return ondrix::insights_detail::Hasher()
        .add(block.start)
        .add(block.end)
        .add(block.title)
        .add(ondrix::DayPlan::Block::toString(block.kind))
        .add(block.note)
        .value();
}

size_t std::hash<ondrix::DayPlan>::operator()(const ondrix::DayPlan &plan) const
{
    return ondrix::insights_detail::Hasher().add(plan.date).add(plan.blocks).value();
}
