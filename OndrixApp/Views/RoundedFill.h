#pragma once
// A plain container drawn as a rounded rectangle filled with one colour of the palette at a given
// opacity, the same at rest and under the pointer: the home window's card, the section boxes of the
// settings, the automations' panels, fields and run-form blocks, the apps' cells, the onboarding's
// key chips and the approval card's headline box. Its children are laid out by whatever layout the
// caller gives it. GUI thread only.
//
// What is pressed or hovered draws its own fill, which changes with the pointer and the focus (the
// ask panel's example requests, the home window's example buttons, the automation gallery's
// tiles). So do the chat's rows: the user's bubble takes the accent colour, which no palette role
// holds; a tool call's pill is a capsule whose radius follows its height; and the answer's filled
// boxes are blocks of the answer's own view.

#include <QPalette>
#include <QWidget>

namespace ondrix {

class RoundedFill final : public QWidget
{
    Q_OBJECT

public:
    // `radius` in points; `role` is read from the widget's palette each time it is drawn, so the
    // fill follows a palette change.
    RoundedFill(qreal radius, QPalette::ColorRole role, qreal opacity, QWidget *parent = nullptr);

    // The colour the fill is drawn in now.
    QColor fillColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QPalette::ColorRole m_role;
    qreal m_opacity;
};

} // namespace ondrix
