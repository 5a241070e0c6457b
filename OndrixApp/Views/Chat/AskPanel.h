#pragma once
// The floating window of the ask panel: frameless, above other windows, on every workspace,
// translucent (its content draws the background), 460 × 160 at first and resizable down to
// 380 × 140 by its edges, moved by dragging its background. Made once and reused: closing
// hides it, and the desktop deactivating the application leaves it shown. It takes the keyboard
// focus when shown, so the message box can take typing, unless it is presented without it: then
// the application in front keeps the keyboard until the user clicks the panel. It holds no
// conversation state.
// GUI thread only.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

namespace ondrix {

class AskPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kInitialSize{460, 160};
    static constexpr QSize kMinimumSize{380, 140};

    AskPanel();
    ~AskPanel() override;

    // Called when the user cancels with Escape while the panel or a child that leaves Escape
    // alone has the focus; empty at creation, when Escape does nothing.
    std::function<void()> onCancel;

    // Makes `view` the panel's content, filling it; the panel owns it. A view set before is
    // deleted.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_content; }

    // Shows the panel in front of other windows; it becomes the active window only when
    // `takeFocus`. A panel already shown and active stays active.
    void present(bool takeFocus);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The edges within reach of `position` (panel coordinates) for resizing; none inside.
    Qt::Edges edgesAt(QPoint position) const;

    QWidget *m_content = nullptr; // child
    // A move or resize done here, where the window system does not do it.
    struct Drag
    {
        Qt::Edges edges; // none: a move
        QPoint startPointer;
        QRect startFrame;
    };
    std::optional<Drag> m_drag;
};

} // namespace ondrix
