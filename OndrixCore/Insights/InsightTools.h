#pragma once
// The ten insight tools the agent can call: inbox priorities, the morning briefing, saving a
// reply draft, planning the day, open loops, rhythm, music taste, playing music, what Ondrix
// knows, and tuning the insights. Each reads fresh data through the engine on every call and
// answers in plain text. The tools are immutable and safe to call from any thread at once.

#include "OndrixCore/Agent/AgentTool.h"
#include "OndrixCore/Insights/InsightsEngine.h"
#include "OndrixCore/Insights/TrackItem.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace ondrix {

class InsightTools
{
public:
    InsightTools() = delete;

    // The user's name; called only when a briefing is prepared, from the tool's thread.
    using UserName = std::function<std::string()>;
    // Plays the tracks and returns one sentence saying what plays; throws when nothing can be
    // played. Blocks, passing `stop` to its waits.
    using Play =
        std::function<std::string(const std::vector<TrackItem> &tracks, std::stop_token stop)>;

    // The ten tools, in the order they are registered: inbox_priorities, morning_briefing,
    // save_reply_draft, plan_my_day, open_loops, my_rhythm, my_music, play_my_music,
    // what_ondrix_knows, tune_insights. They keep `engine` and both callbacks alive. Does no
    // work and never throws. Both callbacks must be set.
    static std::vector<std::shared_ptr<AgentTool>> make(std::shared_ptr<InsightsEngine> engine,
                                                        UserName userName, Play play);
};

} // namespace ondrix
