/*
 * Builds the ask panel, the companion's motion and the windows, and gives them to the model, which
 * from then on drives them through the surface methods here. What the user does in the
 * conversation view goes the other way, as signals connected to the model. Placement and growth
 * share one route: Qt rectangles are turned into the y-up frame, AskPanelPlacement computes the
 * result, and it is turned back for the panel. One growth animation at most is tracked, and both
 * routes look at it before moving the panel.
 */
#include "OndrixApp/AppViews.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Chat/ChatModel.h"
#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/ApprovalCenter.h"
#include "OndrixApp/Services/AskPanelPlacement.h"
#include "OndrixApp/Services/ScreenFrames.h"
#include "OndrixApp/Views/Chat/AskPanel.h"
#include "OndrixApp/Views/Chat/AskView.h"
#include "OndrixApp/Views/Companion/PointerController.h"
#include "OndrixApp/WindowContents.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <functional>

namespace ondrix {

namespace {

// The screens as the placement sees them, the primary one first, in the y-up frame.
std::vector<PlacementScreen> placementScreens(const QRectF &primaryGeometry)
{
    std::vector<PlacementScreen> screens;
    QList<QScreen *> all = QGuiApplication::screens();
    const QScreen *primary = QGuiApplication::primaryScreen();
    // Stable, so the other screens keep Qt's order: A, B (primary), C becomes B, A, C. With no
    // primary screen nothing matches and the order stays as it was.
    std::stable_partition(all.begin(), all.end(), [primary](QScreen *s) { return s == primary; });
    for (const QScreen *screen : all)
        screens.push_back({globalRectFromQt(screen->geometry(), primaryGeometry),
                           globalRectFromQt(screen->availableGeometry(), primaryGeometry)});
    return screens;
}

// Tells of the ask panel's deactivations, the window system's "resigned key".
class DeactivationFilter final : public QObject
{
public:
    // The watched object becomes the parent and so deletes the filter; the caller need not keep
    // the pointer.
    DeactivationFilter(QObject *watched, std::function<void()> onDeactivate)
        : QObject(watched), m_onDeactivate(std::move(onDeactivate))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowDeactivate) {
            // Qt does not support exceptions thrown through its event delivery, so whatever the
            // callback throws ends here.
            try {
                m_onDeactivate();
            } catch (...) {
            }
        }
        // False lets the event travel on, so the panel still handles its own deactivation.
        return false;
    }

private:
    std::function<void()> m_onDeactivate;
};

} // namespace

AppViews::AppViews(AppModel &model, const QString &windowSettingsFile)
    : m_model(model), m_askPanel(std::make_unique<AskPanel>()),
      m_pointer(std::make_unique<PointerController>(model.companion(), model.time())),
      m_windows(windowSettingsFile)
{
    // Without a view the panel stays empty, and positionAskPanel then leaves the fitting height at
    // its default.
    if (QWidget *view = makeAskView())
        m_askPanel->setContentView(view);
    m_askPanel->onCancel = [this] { dismiss(); };
    // The flag is read at each deactivation, so one that comes before the hand-over or during
    // destruction does not reach the model.
    new DeactivationFilter(m_askPanel.get(), [this] {
        if (m_handedOver)
            m_model.askPanelResignedKey();
    });

    // The contents go in before the hand-over, because the model may ask for a window as soon as
    // it has the surfaces.
    installWindowContents(m_windows, m_model);
    // This object appears twice because it is both the ask surface and the window surface.
    m_model.setSurfaces({this, m_pointer.get(), this});
    m_handedOver = true;
}

AppViews::~AppViews()
{
    // Lowered first: destroying a visible panel can deactivate it, and the filter would otherwise
    // call the model in the middle of the teardown.
    m_handedOver = false;
    m_model.setSurfaces({});
    // The panel's content refers to the chat; it goes before anything else of ours.
    m_askPanel.reset();
}

QWidget *AppViews::makeAskView()
{
    ApprovalCenter *approvals = m_model.approvals();
    if (!approvals)
        return nullptr;
    auto *view = new AskView(m_model, m_model.chat(), *approvals);
    view->onClose = [this] { dismiss(); };
    // The lambdas copy this pointer instead of capturing this object, and with the model as
    // context each connection ends when either the view or the model goes.
    AppModel *model = &m_model;
    connect(AppEvents::shared(), &AppEvents::ondrixFocusInput, view, &AskView::focusInput);
    connect(view, &AskView::showHomeRequested, model, [model] { model->showHome(); });
    connect(view, &AskView::showSettingsRequested, model,
            [model](std::optional<SettingsTab> tab) { model->showSettings(tab); });
    connect(view, &AskView::showTasksRequested, model, [model] { model->showTasks(); });
    connect(view, &AskView::showAutomationsRequested, model, [model] { model->showAutomations(); });
    connect(view, &AskView::toggleDictationRequested, model,
            [model] { model->toggleDictation(true); });
    connect(view, &AskView::insertRequested, model, &AppModel::insertIntoFrontmostApp);
    connect(view, &AskView::growRequested, model, &AppModel::growAskPanelIfNeeded);
    return view;
}

bool AppViews::isShown() const
{
    return m_askPanel->isVisible();
}

bool AppViews::isActive() const
{
    return m_askPanel->isVisible() && m_askPanel->isActiveWindow();
}

void AppViews::present(bool takeFocus)
{
    // Placed before it is shown: once visible, a panel with a conversation counts as already in
    // place and would keep its old frame.
    positionAskPanel();
    m_askPanel->present(takeFocus);
}

void AppViews::dismiss()
{
    m_askPanel->hide();
}

void AppViews::positionAskPanel()
{
    // A growth still under way ends at its frame first, so the placement starts from the size
    // the conversation needs and the animation cannot move the panel afterwards.
    if (m_askPanelGrowth)
        m_askPanelGrowth->setCurrentTime(m_askPanelGrowth->duration());
    const QRectF primary = primaryScreenGeometry();
    AskPanelPlacementInput input;
    input.pointer = globalPointFromQt(QCursor::pos(), primary);
    input.screens = placementScreens(primary);
    input.current = {double(m_askPanel->width()), double(m_askPanel->height())};
    if (const QWidget *content = m_askPanel->contentView())
        input.fittingHeight = content->sizeHint().height();
    input.hasItems = !m_model.chat().items().empty();

    // A conversation on screen stays where the user has it.
    if (m_askPanel->isVisible() && input.hasItems)
        return;
    // Reached by a hidden panel, or by a visible one without items, which therefore moves to the
    // pointer each time it is presented.
    m_askPanel->setGeometry(qtRectFromGlobal(AskPanelPlacement::frame(input)));
}

void AppViews::growIfNeeded()
{
    if (!m_askPanel->isVisible() || m_model.chat().items().empty())
        return;
    const QRectF primary = primaryScreenGeometry();
    const Rect panel = globalRectFromQt(QRectF(m_askPanel->geometry()), primary);
    const QScreen *screen = m_askPanel->screen();
    // Without a screen the panel's own frame serves as the area, leaving no room beyond it.
    const Rect area =
        screen ? globalRectFromQt(QRectF(screen->availableGeometry()), primary) : panel;
    const std::optional<Rect> grown = AskPanelPlacement::grown(panel, area);
    // A growth under way already heads for this frame: its heights in between are still small.
    if (!grown || m_askPanelGrowth)
        return;
    // No start value is set, so the animation begins at the geometry the panel has when it starts.
    // The panel is also its parent, so it cannot outlive its target.
    auto *growth = new QPropertyAnimation(m_askPanel.get(), "geometry", m_askPanel.get());
    growth->setDuration(kAskPanelGrowthMilliseconds);
    // Fast at first, then settling: halfway, at 100 ms, 1 − 0.5³ = 87.5% of the change is done, so
    // a panel growing from 400 to 600 is 575 high.
    growth->setEasingCurve(QEasingCurve::OutCubic);
    growth->setEndValue(qtRectFromGlobal(*grown));
    // The guarded pointer turns null once the animation is deleted, which lets a later call start
    // another growth.
    m_askPanelGrowth = growth;
    growth->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppViews::present(const std::string &id, const QString &title, QSize size, bool resizable,
                       bool takeFocus)
{
    m_windows.present(id, title, size, resizable, m_windows.contentFactory(id), takeFocus);
}

void AppViews::close(const std::string &id)
{
    m_windows.close(id);
}

} // namespace ondrix
