#pragma once
// The one main action of a window's part ("Start a conversation", "Continue"): a push button
// filled with the accent colour, its words in the colour drawn on the accent. Optionally large
// (a taller button with bigger words). GUI thread only.

#include <QPushButton>
#include <QString>

namespace ondrix {

class ProminentButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Size { regular, large };

    explicit ProminentButton(const QString &text, Size size = Size::regular,
                             QWidget *parent = nullptr);
};

} // namespace ondrix
