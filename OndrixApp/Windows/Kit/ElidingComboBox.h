#pragma once
// A drop-down menu whose closed box never cuts its text without a sign: a choice longer than the
// box ends in "…" there, while the open list shows every choice whole. The box is as wide as its
// layout gives it, never widened by a long choice. GUI thread only.

#include <QComboBox>
#include <QString>

namespace ondrix {

class ElidingComboBox final : public QComboBox
{
    Q_OBJECT

public:
    explicit ElidingComboBox(QWidget *parent = nullptr);

    // The current choice's text as the closed box draws it at its present size.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ondrix
