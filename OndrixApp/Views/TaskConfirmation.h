#pragma once
// The question put to the user before a link of another program starts a background task:
// "Start a background task?" above the whole text the task would be given, read-only, plain and
// scrolling in a box of its own, and the buttons "Cancel" and "Start". Cancel is the default:
// Return, Enter and Escape cancel, only a click on Start (or Space once it has the focus) starts.
// It comes up above other windows without taking the keyboard from the application in front, and
// never grows taller than the usable part of its screen, so its buttons stay within reach however
// long the text is.
//
// A widget: GUI thread only.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace ondrix {

class TaskConfirmation final : public QDialog
{
    Q_OBJECT

public:
    // Room left above and below the dialog for the window manager's frame.
    static constexpr int kFrameAllowance = 64;
    static constexpr int kWidth = 520;

    // `informativeText` is shown whole in the box.
    explicit TaskConfirmation(const QString &informativeText, QWidget *parent = nullptr);

    // Shows the question and waits for the answer, serving other events meanwhile; true only
    // for "Start". The question is not modal: the user may go on using the program's other
    // windows while it waits.
    bool ask();

    QPlainTextEdit *textBox() const { return m_text; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPlainTextEdit *m_text; // child
    QPushButton *m_start;   // child
    QPushButton *m_cancel;  // child
};

} // namespace ondrix
