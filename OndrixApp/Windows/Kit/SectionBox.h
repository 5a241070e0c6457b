#pragma once
// The titled box in which every settings pane groups its controls: the title in the headline
// font, an optional subtitle under it in smaller secondary text, and the body, padded 14 points
// on a rounded (radius 10) fill of the text colour at 4 % opacity. The box keeps 16 points of
// empty space below it, the only gap between consecutive boxes. GUI thread only.

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace ondrix {

class SectionBox final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBodyPadding = 14;
    static constexpr int kCornerRadius = 10;
    static constexpr double kFillOpacity = 0.04;
    static constexpr int kSpaceBelow = 16;

    // Without a subtitle (empty) only the title stands above the body.
    explicit SectionBox(const QString &title, const QString &subtitle = {},
                        QWidget *parent = nullptr);

    // The body's column (10 points between its rows, leading alignment): the content goes here.
    QVBoxLayout *body() const { return m_body; }
    // Appends `widget` to the body, across its whole width unless `alignment` says where (a
    // lone button goes at the leading edge with Qt::AlignLeft).
    void add(QWidget *widget, Qt::Alignment alignment = {});

private:
    QVBoxLayout *m_body = nullptr;
};

} // namespace ondrix
