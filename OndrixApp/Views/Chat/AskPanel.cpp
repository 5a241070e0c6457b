#include "OndrixApp/Views/Chat/AskPanel.h"

#include "OndrixApp/Views/WindowPresenting.h"
#include "Platform/X11/X11WindowDesktops.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace ondrix {

namespace {

// How far in from the border a press resizes instead of moving.
constexpr int kResizeMargin = 6;

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

} // namespace

AskPanel::AskPanel() : QWidget(nullptr)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Reused for the life of the process: closing only hides it, and never ends the program.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the resize cursor over the edges
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

AskPanel::~AskPanel() = default;

void AskPanel::setContentView(QWidget *view)
{
    delete m_content;
    m_content = view;
    if (view)
        layout()->addWidget(view);
}

void AskPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is not mapped yet: the window manager reads the workspace when it maps it. It
    // forgets it when the window is hidden, so every showing asks again.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        showOnAllDesktops(uint64_t(winId()));
    raise();
    if (!testAttribute(Qt::WA_ShowWithoutActivating))
        activateWindow();
}

void AskPanel::present(bool takeFocus)
{
    presentWindow(*this, takeFocus);
}

void AskPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (onCancel)
        onCancel();
}

Qt::Edges AskPanel::edgesAt(QPoint position) const
{
    Qt::Edges edges;
    if (position.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    else if (position.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    else if (position.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void AskPanel::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the panel fell on its background: children that take clicks keep them.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // The window manager moves and resizes best (edge snapping, its own limits); where it cannot,
    // the panel follows the pointer itself.
    if (QWindow *window = windowHandle()) {
        const bool started = edges ? window->startSystemResize(edges) : window->startSystemMove();
        if (started)
            return;
    }
    m_drag = Drag{edges, event->globalPosition().toPoint(), geometry()};
}

void AskPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        setCursor(cursorFor(edgesAt(event->position().toPoint())));
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPoint delta = event->globalPosition().toPoint() - m_drag->startPointer;
    const QRect start = m_drag->startFrame;
    const Qt::Edges edges = m_drag->edges;
    if (!edges) {
        move(start.topLeft() + delta);
        return;
    }
    // The edges not dragged stay where they are; the dragged ones stop at the minimum size.
    QRect frame = start;
    if (edges & Qt::LeftEdge)
        frame.setLeft(std::min(start.left() + delta.x(), start.right() + 1 - minimumWidth()));
    if (edges & Qt::RightEdge)
        frame.setRight(std::max(start.right() + delta.x(), start.left() + minimumWidth() - 1));
    if (edges & Qt::TopEdge)
        frame.setTop(std::min(start.top() + delta.y(), start.bottom() + 1 - minimumHeight()));
    if (edges & Qt::BottomEdge)
        frame.setBottom(std::max(start.bottom() + delta.y(), start.top() + minimumHeight() - 1));
    setGeometry(frame);
}

void AskPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag && event->button() == Qt::LeftButton) {
        m_drag.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace ondrix
