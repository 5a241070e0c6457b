#pragma once
// The one published text of the self-test's paste check: what its secure field holds. An
// observable value with a getter, a setter and a change signal. GUI thread only.

#include <QObject>
#include <QString>

namespace ondrix {

class SelfTestBox final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Empty at first.
    const QString &value() const { return m_value; }
    // Emits valueChanged() when the text differs.
    void setValue(const QString &value);

signals:
    void valueChanged(const QString &value);

private:
    QString m_value;
};

} // namespace ondrix
