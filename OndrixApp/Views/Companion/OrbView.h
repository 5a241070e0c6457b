#pragma once
// The companion's orb in its 40 × 40 cell: a breathing halo, a turning spinner while the
// assistant thinks or works, and a glowing core whose colour and size tell the mode (and, while
// listening, the microphone level). It follows its CompanionState and, while it is shown,
// repaints its own cell at the frames (60 a second) whose picture differs from the last one:
// every frame while the spinner turns or the look changes, and between the steps of the slow
// breathing it wakes for nothing. Once the look has settled, its pictures without the spinner
// are drawn once each and kept (a turning spinner is drawn over them). Given server pictures,
// they are kept by the display server too, with a picture of each step of the spinner's turn:
// at rest each step of the breathing is one copy there, and a frame of the spinner that copy with
// the step laid over it, rather than a repaint through Qt's backing store (which waits for the
// server to have read its last picture before it paints again).
// Animations are functions of the GUI time, so the orb can be drawn as it looks at any moment. GUI
// thread only.

#include "OndrixApp/Models/Companion/CompanionMode.h"
#include "OndrixApp/Services/GuiTime.h"
#include "OndrixApp/Views/Companion/CompanionAnimation.h"
#include "Platform/ServerPictures.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <map>
#include <optional>

class QPainter;

namespace ondrix {

class CompanionState;

class OrbView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSize = 40;

    // `state` and `time` must outlive the view.
    OrbView(CompanionState &state, GuiTime &time, QWidget *parent = nullptr);
    ~OrbView() override;

    // The colour of every layer of the orb in `mode`.
    static QColor tint(const CompanionMode &mode);

    // Where the resting pictures are kept at the display server (null: they are not). `pictures`
    // must outlive the view, or be replaced first.
    void setServerPictures(ServerPictures *pictures);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // What a mode looks like; mode changes blend from one look to the next.
    struct Look
    {
        QColor tint;
        double coreDiameter = 12;
        double haloOpacity = 0.35;
        double spinnerOpacity = 0;
    };

    // What a frame shows, in steps too small to see: frames that would look the same as the
    // last one painted are not painted (the halo breathes slowly; most frames change it by less
    // than a step).
    struct Frame
    {
        long halo = 0;    // the halo's radius in steps of haloStep()
        long spinner = 0; // the spinner's turn in steps of 6°; -1 without a spinner
        bool settled = false;

        friend bool operator==(const Frame &, const Frame &) = default;
    };

    static Look lookOf(const CompanionMode &mode);
    Frame frameAt(double now) const;
    double pulseAt(double now) const;
    double haloRadiusAt(double now) const;
    // The step of the halo's radius between two frames of the breathing, in points.
    double haloStep() const;
    double turnAt(double now) const;
    Look lookAt(double now) const;
    double coreScaleAt(double now) const;
    double targetCoreScale() const;
    void modeChanged();
    void levelChanged();
    // Repaints if the picture has changed (at once when `onTime`, called at a planned frame) and
    // plans the next frame that changes it.
    void advance(bool onTime = false);
    // The picture of the orb with its look settled, without the spinner, with the halo `halo`
    // steps wide; drawn at its first use and kept while the look stays the same.
    const QImage &restingPicture(double now, long halo);
    // Shows the settled `frame` at the server, without Qt's backing store: a copy of the resting
    // picture kept there, with the spinner's step kept there laid over it. False when it must be
    // painted.
    bool showAtServer(double now, const Frame &frame);
    // Hands `picture` to the server to keep for `window`; 0 when it cannot.
    ServerPictures::PictureID keep(ServerPictures::WindowID window, const QImage &picture);
    void dropKeptPictures();
    // Paints the settled `frame`: its kept picture, with the spinner over it while it turns.
    void paintSettled(QPainter &painter, double now, const Frame &frame);
    static void paintOrb(QPainter &painter, const Look &look, double coreScale, double haloRadius,
                         std::optional<double> turn);
    static void paintSpinner(QPainter &painter, const Look &look, double turn);

    CompanionState &m_state;
    GuiTime &m_time;
    double m_startedAt;
    Look m_fromLook;
    Look m_toLook;
    double m_lookChangedAt;
    // The core scale moves on a spring when the level changes and eases when the mode does.
    bool m_scaleOnSpring = false;
    companion::Spring m_scaleSpring;
    double m_scaleFrom = 1;
    double m_scaleTo = 1;
    double m_scaleChangedAt;
    Frame m_painted;
    // What the resting pictures show besides the halo; they are dropped when it changes.
    struct Resting
    {
        QRgb tint = 0;
        double coreDiameter = 0;
        double haloOpacity = 0;
        double spinnerOpacity = 0; // the spinner's steps kept at the server show it
        double coreScale = 0;
        qreal pixelRatio = 0;

        friend bool operator==(const Resting &, const Resting &) = default;
    };
    Resting m_resting;
    std::map<long, QImage> m_pictures;
    ServerPictures *m_serverPictures = nullptr;
    ServerPictures::WindowID m_keptFor = 0; // the window the server's pictures are kept for
    std::map<long, ServerPictures::PictureID> m_kept; // the server's copies of m_pictures
    // The spinner alone at each step of its turn, kept at the server, dropped with m_kept.
    std::map<long, ServerPictures::PictureID> m_keptSpinner;
    DelayedWork m_nextFrame; // the next change, when it is further than the next frame
};

} // namespace ondrix
