#pragma once
// The ask panel's message box: plain text in the system font at 14 points, one line high when
// empty and growing with its content up to six lines, then scrolling. Return submits (the box
// keeps its text; the host decides what to send), Shift+Return starts a new line, and Escape is
// left to the panel. GUI thread only.

#include <QPlainTextEdit>

namespace ondrix {

class MessageBox final : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kFontSize = 14;
    static constexpr int kMaximumLines = 6;

    explicit MessageBox(QWidget *parent = nullptr);

    // The number of lines the box shows now, 1 to kMaximumLines.
    int shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Return was pressed.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int heightForLines(int lines) const;
    void fitHeight();
};

} // namespace ondrix
