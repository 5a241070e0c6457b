#pragma once
// The timing curves of the companion's animations, as functions of time so that a view can be
// drawn at any moment (and tests can pick the moment). Plain values and functions.

#include <QColor>
#include <QEasingCurve>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrix::companion {

// Cubic timing curves through (0, 0) and (1, 1).
inline const QEasingCurve &easeInOutCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

inline const QEasingCurve &easeOutCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

inline double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// Progress 0 to 1 of an animation of `period` seconds that repeats forever, `elapsed` seconds
// after it started: back and forth when it autoreverses, else starting over.
inline double repeatingProgress(double elapsed, double period, bool autoreverses)
{
    if (!(elapsed > 0))
        return 0;
    const double cycles = elapsed / period;
    if (!autoreverses)
        return cycles - std::floor(cycles);
    const double phase = std::fmod(cycles, 2.0);
    return phase <= 1 ? phase : 2 - phase;
}

inline double lerp(double from, double to, double progress)
{
    return from + (to - from) * progress;
}

inline QColor lerp(const QColor &from, const QColor &to, double progress)
{
    return QColor::fromRgbF(float(lerp(from.redF(), to.redF(), progress)),
                            float(lerp(from.greenF(), to.greenF(), progress)),
                            float(lerp(from.blueF(), to.blueF(), progress)),
                            float(lerp(from.alphaF(), to.alphaF(), progress)));
}

// A damped spring towards `target`, started at `start` with a value and a speed; `response`
// is the period of the undamped spring, `damping` the damping fraction (below 1).
struct Spring
{
    double start = 0;
    double from = 0;
    double speed = 0;
    double target = 0;
    double response = 0.25;
    double damping = 0.6;

    double value(double time) const { return evaluate(time).first; }
    double velocity(double time) const { return evaluate(time).second; }
    bool settled(double time) const
    {
        const auto [x, v] = evaluate(time);
        return std::abs(x - target) < 1e-4 && std::abs(v) < 1e-3;
    }

private:
    std::pair<double, double> evaluate(double time) const
    {
        const double t = std::max(0.0, time - start);
        const double omega = 2 * M_PI / response;
        const double decay = damping * omega;
        const double omegaD = omega * std::sqrt(1 - damping * damping);
        const double a = from - target;
        const double b = (speed + decay * a) / omegaD;
        const double envelope = std::exp(-decay * t);
        const double c = std::cos(omegaD * t);
        const double s = std::sin(omegaD * t);
        const double x = target + envelope * (a * c + b * s);
        const double v = envelope * ((-decay * a + omegaD * b) * c + (-decay * b - omegaD * a) * s);
        return {x, v};
    }
};

} // namespace ondrix::companion
