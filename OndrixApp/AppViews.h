#pragma once
// The surfaces of the application model, built above it and handed to it: the ask panel with
// its conversation view (placed beside the pointer, grown for a conversation), the companion's
// motion (PointerController) and the application's windows with the content of each. Made after
// the model and given it; a view reads the model and follows its signals, and asks it for what
// the user does. The surfaces are taken back from the model before they go, so the model must
// outlive them. GUI thread only.

#include "OndrixApp/Models/AppSurfaces.h"
#include "OndrixApp/Windows/AppWindows.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <memory>

namespace ondrix {

class AppModel;
class AskPanel;
class PointerController;

class AppViews final : public QObject, public AskSurface, public WindowSurface
{
    Q_OBJECT

public:
    // How long the ask panel takes to grow for a conversation.
    static constexpr int kAskPanelGrowthMilliseconds = 200;

    // Builds the panel with its view, the companion's motion over the model's companion state
    // and the windows (their frames kept in `windowSettingsFile`, see AppWindows), and hands them
    // to `model`.
    explicit AppViews(AppModel &model, const QString &windowSettingsFile = {});
    // Takes the surfaces back from the model, then lets them go.
    ~AppViews() override;

    AppViews(const AppViews &) = delete;
    AppViews &operator=(const AppViews &) = delete;

    AskPanel &askPanel() const { return *m_askPanel; }
    PointerController &pointer() const { return *m_pointer; }
    AppWindows &windows() { return m_windows; }

    // AskSurface
    bool isShown() const override;
    bool isActive() const override;
    void present(bool takeFocus) override;
    void dismiss() override;
    void growIfNeeded() override;

    // WindowSurface
    void present(const std::string &id, const QString &title, QSize size, bool resizable,
                 bool takeFocus) override;
    void close(const std::string &id) override;

private:
    // The conversation view the panel shows, wired to the model.
    QWidget *makeAskView();
    // Places the panel beside the pointer, unless it shows a conversation already.
    void positionAskPanel();

    AppModel &m_model;
    std::unique_ptr<AskPanel> m_askPanel;
    // The panel's growth while it runs; it deletes itself when it stops.
    QPointer<QPropertyAnimation> m_askPanelGrowth;
    std::unique_ptr<PointerController> m_pointer;
    AppWindows m_windows;
    // Whether the model holds the surfaces: a panel deactivated on its way out tells nobody.
    bool m_handedOver = false;
};

} // namespace ondrix
