#include "OndrixCore/Insights/ActivitySample.h"

#include "OndrixCore/Insights/InsightHashing.h"

namespace ondrix {

JSONValue JSONCoder<ActivitySample>::encode(const ActivitySample &sample, DateCoding dates)
{
    JSONValue::Object object;
    encodeMember(object, "date", sample.date, dates);
    encodeMember(object, "app", sample.app, dates);
    encodeMember(object, "bundleID", sample.bundleID, dates);
    encodeMember(object, "idleSeconds", sample.idleSeconds, dates);
    encodeMember(object, "nowPlaying", sample.nowPlaying, dates);
    return object;
}

ActivitySample JSONCoder<ActivitySample>::decode(const JSONValue &json, DateCoding dates)
{
    const auto &object = requireObject(json);
    return ActivitySample{requireDate(object, "date", dates), requireString(object, "app"),
                          requireString(object, "bundleID"), requireNumber(object, "idleSeconds"),
                          decodeOptionalMember<TrackItem>(object, "nowPlaying", dates)};
}

} // namespace ondrix

size_t std::hash<ondrix::ActivitySample>::operator()(const ondrix::ActivitySample &sample) const
{
    return ondrix::insights_detail::Hasher()
        .add(sample.date)
        .add(sample.app)
        .add(sample.bundleID)
        .add(sample.idleSeconds)
        .add(sample.nowPlaying)
        .value();
}
