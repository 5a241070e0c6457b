#pragma once
// An indeterminate progress spinner: a ring of spokes whose brightest spoke goes round while the
// spinner is shown. Two sizes: mini (a tool row's) and small (the panel header's). It turns
// only while visible. GUI thread only.

#include <QTimer>
#include <QWidget>

namespace ondrix {

class ActivitySpinner final : public QWidget
{
    Q_OBJECT

public:
    enum class Size { mini, small };

    explicit ActivitySpinner(Size size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static constexpr int kSteps = 8;

    Size m_size;
    int m_step = 0;
    QTimer m_timer;
};

} // namespace ondrix
