#pragma once
// The view of the self-test's paste check: one secure text field titled "key", bound both ways to
// a SelfTestBox, inset on every edge by the style's standard margins. GUI thread only.

#include <QWidget>

class QLineEdit;

namespace ondrix {

class SelfTestBox;

class SelfTestField final : public QWidget
{
public:
    // Shows `box`'s value; the binding ends when either goes.
    explicit SelfTestField(SelfTestBox &box, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field; // child
};

} // namespace ondrix
