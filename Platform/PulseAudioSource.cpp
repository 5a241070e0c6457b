#include "Platform/PulseAudioSource.h"

#include <pulse/pulseaudio.h>
#include <string>

namespace ondrix {

namespace {

// One question to the server, walked through libpulse's callbacks on a private main loop.
struct SourceQuery
{
    enum class State { waiting, found, missing };

    pa_mainloop *loop = nullptr;
    State state = State::waiting;

    void finish(State outcome)
    {
        if (state != State::waiting)
            return;
        state = outcome;
        pa_mainloop_quit(loop, 0);
    }
};

void sourceInfoArrived(pa_context *, const pa_source_info *info, int endOfList, void *userData)
{
    auto *query = static_cast<SourceQuery *>(userData);
    // A source by name answers once with the source and once more with the end of the list; an
    // unknown name answers only with an error (a negative end).
    if (endOfList == 0 && info)
        query->finish(SourceQuery::State::found);
    else
        query->finish(SourceQuery::State::missing);
}

void serverInfoArrived(pa_context *context, const pa_server_info *info, void *userData)
{
    auto *query = static_cast<SourceQuery *>(userData);
    if (!info || !info->default_source_name || !*info->default_source_name) {
        query->finish(SourceQuery::State::missing);
        return;
    }
    pa_operation *operation = pa_context_get_source_info_by_name(context, info->default_source_name,
                                                                 sourceInfoArrived, query);
    if (!operation) {
        query->finish(SourceQuery::State::missing);
        return;
    }
    pa_operation_unref(operation);
}

void contextChanged(pa_context *context, void *userData)
{
    auto *query = static_cast<SourceQuery *>(userData);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation *operation =
                pa_context_get_server_info(context, serverInfoArrived, query)) {
            pa_operation_unref(operation);
        } else {
            query->finish(SourceQuery::State::missing);
        }
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        query->finish(SourceQuery::State::missing);
        break;
    default:
        break;
    }
}

void deadlinePassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userData)
{
    static_cast<SourceQuery *>(userData)->finish(SourceQuery::State::missing);
}

} // namespace

bool defaultPulseAudioSourceExists(std::chrono::milliseconds timeout)
{
    SourceQuery query;
    query.loop = pa_mainloop_new();
    if (!query.loop)
        return false;
    pa_mainloop_api *api = pa_mainloop_get_api(query.loop);
    pa_context *context = pa_context_new(api, "Ondrix");
    if (context) {
        pa_context_set_state_callback(context, contextChanged, &query);
        // Never autospawned: asking whether a microphone exists must not start a sound server.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const pa_usec_t deadline =
                pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC;
            pa_time_event *timer = pa_context_rttime_new(context, deadline, deadlinePassed, &query);
            while (query.state == SourceQuery::State::waiting) {
                if (pa_mainloop_iterate(query.loop, 1, nullptr) < 0)
                    break;
            }
            if (timer)
                api->time_free(timer);
            pa_context_disconnect(context);
        }
        pa_context_unref(context);
    }
    pa_mainloop_free(query.loop);
    return query.state == SourceQuery::State::found;
}

} // namespace ondrix
