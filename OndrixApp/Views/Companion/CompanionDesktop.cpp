/*
 * Reads the pointer and the screens from Qt afresh on each call and turns them into global points
 * with the primary screen's geometry as the reference. Nothing is cached, so a change of screens
 * shows in the next call.
 */
#include "OndrixApp/Views/Companion/CompanionDesktop.h"

#include "OndrixApp/Services/ScreenFrames.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ondrix {

namespace {

class QtCompanionDesktop final : public CompanionDesktop
{
public:
    Point mouseLocation() override
    {
        return globalPointFromQt(QCursor::pos(), primaryScreenGeometry());
    }

    std::vector<CompanionScreen> screens() override
    {
        const QScreen *primary = QGuiApplication::primaryScreen();
        // Without a primary screen the reference is an empty rectangle, and no screen is marked as
        // main below.
        const QRectF primaryGeometry = primary ? QRectF(primary->geometry()) : QRectF();
        std::vector<CompanionScreen> result;
        for (const QScreen *screen : QGuiApplication::screens()) {
            result.push_back({globalRectFromQt(screen->geometry(), primaryGeometry),
                              globalRectFromQt(screen->availableGeometry(), primaryGeometry),
                              screen == primary});
        }
        return result;
    }
};

} // namespace

std::unique_ptr<CompanionDesktop> makeQtCompanionDesktop()
{
    return std::make_unique<QtCompanionDesktop>();
}

} // namespace ondrix
