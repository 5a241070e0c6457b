#pragma once
// The badge of a background task's status: the status's symbol in its colour, nothing else.
// Queued is a grey clock, running a dotted circle in the accent colour, waiting for approval an
// orange raised hand, succeeded a green check mark, failed an orange warning triangle, cancelled
// a grey crossed circle. The list rows draw it through icon(); the detail header shows the
// widget. GUI thread only.

#include "OndrixCore/Tasks/TaskStatus.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QString>

namespace ondrix {

class StatusBadge final : public QLabel
{
    Q_OBJECT

public:
    // A badge `size` points square.
    explicit StatusBadge(TaskStatus status, int size, QWidget *parent = nullptr);

    TaskStatus status() const { return m_status; }
    void setStatus(TaskStatus status);

    // The symbol name of `status`.
    static QString symbolName(TaskStatus status);
    // The colour of `status` in `palette` (secondary, accent, orange or green).
    static QColor colour(TaskStatus status, const QPalette &palette);
    // The symbol tinted in its colour.
    static QIcon icon(TaskStatus status, const QPalette &palette);
    // What the badge says to assistive tools: "Queued", "Running", "Waiting for approval",
    // "Succeeded", "Failed", "Cancelled".
    static QString spokenName(TaskStatus status);

protected:
    void changeEvent(QEvent *event) override;

private:
    void draw();

    TaskStatus m_status;
    int m_size;
};

} // namespace ondrix
