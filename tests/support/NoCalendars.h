#pragma once
// Test-only: a calendar store whose access was refused, for tests of readers that need one but
// look at other signals. Stateless, so thread-safe.

#include "Platform/CalendarStore.h"

namespace ondrix::test {

class NoCalendars final : public CalendarStore
{
public:
    CalendarAuthorization authorization() override { return CalendarAuthorization::denied; }
    bool requestFullAccess(std::stop_token) override { return false; }
    std::vector<StoredCalendar> calendars() override { return {}; }
    std::vector<StoredEvent> events(Date, Date,
                                    const std::optional<std::vector<std::string>> &) override
    {
        return {};
    }
    std::optional<StoredCalendar> makeCalendar(const std::string &, const std::string &) override
    {
        return std::nullopt;
    }
    void saveEvent(const StoredEvent &) override {}
};

} // namespace ondrix::test
