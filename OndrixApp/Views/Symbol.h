#pragma once
// The icons the interface names by system symbol names ("hand.raised.fill", "eye"): each known
// name stands for a freedesktop theme icon or a drawing of our own, which can be tinted like the
// text beside it. An unknown name is a programming error: it gives an empty icon and is reported
// on the "ondrix.symbol" logging category, which the tests turn into a failure.
// GUI thread only (icons and pixmaps are GUI objects).

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace ondrix {

Q_DECLARE_LOGGING_CATEGORY(symbolLog)

class Symbol final
{
public:
    // Whether `name` is one of the known symbols.
    static bool isKnown(const QString &name);

    // Every known name, sorted.
    static QStringList names();

    // The icon for `name`, drawn at any size. Our own drawings take the colour `tint` (an
    // invalid colour draws them in the application palette's text colour); theme icons keep
    // their own colours. Unknown names give a null icon and a critical message.
    static QIcon icon(const QString &name, const QColor &tint = QColor());
};

// A label showing the symbol `name` in `tint`, `side` points square, sharp on the screen of
// `parent`. Its property "symbolName" names the symbol, for tests and tools that read the tree.
QLabel *symbolLabel(const QString &name, const QColor &tint, int side, QWidget *parent);

} // namespace ondrix
