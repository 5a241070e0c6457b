#include "OndrixApp/Views/Chat/MessageBox.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace ondrix {

MessageBox::MessageBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setFont(panelstyle::systemFont(kFontSize));
    setFrameShape(QFrame::NoFrame);
    // A plain field on the panel's backdrop.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    fitHeight();
}

int MessageBox::shownLines() const
{
    // The plain text layout measures its document in lines, wrapped lines included.
    const double lines = document()->documentLayout()->documentSize().height();
    return std::clamp(int(std::lround(lines)), 1, kMaximumLines);
}

int MessageBox::heightForLines(int lines) const
{
    const QMargins margins = contentsMargins();
    const int documentMargin = int(std::ceil(document()->documentMargin()));
    return lines * fontMetrics().lineSpacing() + 2 * documentMargin + margins.top() +
           margins.bottom();
}

QSize MessageBox::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines(shownLines())};
}

QSize MessageBox::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(1)};
}

void MessageBox::fitHeight()
{
    // The box grows with its text; only past its tallest does it scroll.
    const double lines = document()->documentLayout()->documentSize().height();
    setVerticalScrollBarPolicy(lines > kMaximumLines ? Qt::ScrollBarAsNeeded
                                                     : Qt::ScrollBarAlwaysOff);
    const int height = heightForLines(shownLines());
    if (height == this->height() && minimumHeight() == height)
        return;
    setFixedHeight(height);
    updateGeometry();
}

void MessageBox::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width wraps the text anew.
    fitHeight();
}

void MessageBox::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // A new paragraph, as typed text would make it (not a soft line separator).
            textCursor().insertText(QStringLiteral("\n"));
            ensureCursorVisible();
        } else {
            emit submitted();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

} // namespace ondrix
