#pragma once
// The application's own notices, for a sender that does not know who listens: each is a signal
// of one object that lives as long as the application object. GUI thread only: emit and connect
// there (a receiver on the GUI thread may connect from elsewhere with a queued connection).

#include <QObject>

namespace ondrix {

class AppEvents final : public QObject
{
    Q_OBJECT

public:
    explicit AppEvents(QObject *parent = nullptr);

    // The application's events object, made on first use as a child of the application object.
    static AppEvents *shared();

signals:
    // A shortcut was recorded: every global shortcut is to be registered again. Sent without
    // an argument; the application model answers it.
    void ondrixReregisterHotkeys();
    // The ask panel was just shown: its input field is to take the keyboard focus.
    void ondrixFocusInput();
};

} // namespace ondrix
