#pragma once
// A weak reference to a GUI object, shared with code that keeps it and calls back later from
// another thread (the computer controller's action hook): the box itself may be held and passed
// anywhere, but `value` is read (checked and used) only on the object's own thread, after the
// call has hopped there. Empty once the object is gone.

#include <QObject>
#include <QPointer>

namespace ondrix {

template <typename T> class WeakBox final
{
public:
    explicit WeakBox(T *object) : value(object) {}

    QPointer<T> value;
};

} // namespace ondrix
