#pragma once
// The translucent backdrop a floating panel's content draws behind itself: a rounded fill of the
// window colour that lets what lies behind the panel show through a little (blended where a
// compositing manager runs). It takes no input: clicks fall through to what holds it. GUI thread
// only.

#include <QWidget>

namespace ondrix {

// The kinds of backdrop; each is a fill strength and a corner radius.
enum class VisualEffectMaterial {
    popover, // the ask panel's
};

class VisualEffectBackground final : public QWidget
{
    Q_OBJECT

public:
    explicit VisualEffectBackground(VisualEffectMaterial material, QWidget *parent = nullptr);

    VisualEffectMaterial material() const { return m_material; }
    void setMaterial(VisualEffectMaterial material);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisualEffectMaterial m_material;
};

} // namespace ondrix
