/*
 * Builds one named result of the live check, its detail cut to a bounded length, and converts it
 * to JSON and back under the same three keys.
 */
#include "OndrixApp/Diagnostics/LiveCheckItem.h"

#include "OndrixCore/Foundation/JSONCoding.h"
#include "OndrixCore/Foundation/Text.h"

namespace ondrix {

LiveCheckItem LiveCheckItem::make(std::string name, std::string status, std::string_view detail)
{
    return {std::move(name), std::move(status), graphemePrefix(detail, kDetailLength)};
}

OrderedJSONObject LiveCheckItem::toOrderedJSON() const
{
    return {{"name", name}, {"status", status}, {"detail", detail}};
}

LiveCheckItem LiveCheckItem::fromJSON(const JSONValue &json)
{
    // The detail is taken as it stands, without the cut that make() applies.
    const JSONObjectRef object(json);
    return {requireString(object, "name"), requireString(object, "status"),
            requireString(object, "detail")};
}

} // namespace ondrix
