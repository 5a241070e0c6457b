#pragma once
// The one main action of a window's part ("Start a conversation", "Continue"): a push button
// filled with the accent colour, its words in the colour drawn on the accent; disabled, a grey
// fill with grey words, so that it never looks pressable. Its words keep a margin from the edges.
// Optionally large (a taller button with bigger words). GUI thread only.

#include <QPushButton>
#include <QString>

namespace ondrix {

class ProminentButton final : public QPushButton
{
    Q_OBJECT

public:
    enum class Size { regular, large };

    // Between the words (and symbol) and each side of the button.
    static constexpr int kHorizontalPadding = 14;

    explicit ProminentButton(const QString &text, Size size = Size::regular,
                             QWidget *parent = nullptr);

    // The fill and the words' colour of the button as it is now (enabled or not).
    QColor fillColour() const;
    QColor textColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ondrix
