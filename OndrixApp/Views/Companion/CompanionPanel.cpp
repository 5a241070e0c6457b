/*
 * Hosts the view in a fixed-size floating window and, while shaped, keeps the window's outline
 * equal to the region the view reports as painted.
 */
#include "OndrixApp/Views/Companion/CompanionPanel.h"

#include "OndrixApp/Views/Companion/CompanionView.h"
#include "OndrixApp/Views/Companion/FloatingWindow.h"

namespace ondrix {

CompanionPanel::CompanionPanel(CompanionState &state, GuiTime &time)
    : m_view(new CompanionView(state, time, this))
{
    setWindowTitle(QStringLiteral("Ondrix companion"));
    setFixedSize(CompanionView::kWidth, CompanionView::kHeight);
    makeFloatingWindow(this);
    setClickThrough(this, true);
    connect(m_view, &CompanionView::paintedRegionChanged, this, [this] {
        if (m_shaped)
            shapeWindow(this, m_view->paintedRegion());
    });
}

CompanionPanel::~CompanionPanel() = default;

void CompanionPanel::setShaped(bool shaped)
{
    // Remembered for the signal handler, which cuts again on later changes; the present region has
    // to be applied here.
    m_shaped = shaped;
    shapeWindow(this, shaped ? std::optional<QRegion>(m_view->paintedRegion()) : std::nullopt);
}

} // namespace ondrix
