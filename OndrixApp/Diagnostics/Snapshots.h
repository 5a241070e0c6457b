#pragma once
// The window snapshots: a diagnostic mode that draws the application's windows, the ask panel and
// the companion off screen in 22 staged situations and writes each picture as a PNG file, one per
// situation, into a folder. It works on the live application model: it stages each situation
// through the model's published setters, which the model keeps private and opens to it alone (and
// through the chat's, and the approvals centre, whose requests it asks and denies itself), then
// draws the real views bound to that state.
//
// Nothing it stages reaches a store: the user's settings, tasks and automations stay as they
// are, and the staged values stay published until the process ends. Its only output is the
// pictures; nothing else is written into the folder.
//
// GUI thread only.

#include "OndrixCore/Foundation/Date.h"

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ondrix {

class AppModel;

class Snapshots final
{
public:
    Snapshots() = delete;

    // The pictures, in the order they are taken: file name without ".png", size in pixels, and
    // whether the picture is drawn in the dark palette.
    struct Shot
    {
        const char *name;
        QSize size;
        bool dark = false;
    };
    static const std::vector<Shot> &shots();

    struct Options
    {
        // The time the task and automation views count from; the system's clock when empty.
        std::function<Date()> clock;
        // How long each view is shown before it is drawn, so that it can lay out, load and
        // animate into place.
        std::chrono::milliseconds settle{700};
        // Told each picture's name and window just before the window is drawn.
        std::function<void(const std::string &name, QWidget &window)> beforeDrawing;
    };

    // Creates `folder` (with its parents) and writes the 22 pictures into it, replacing files of
    // the same names; a picture that cannot be drawn or written is left out, and a folder that
    // cannot be made leaves them all out. Stages the situations on `model` (which must outlive
    // the run) and leaves the last one in place. Never throws; takes about 16 seconds.
    static QCoro::Task<> render(AppModel &model, std::filesystem::path folder, Options options);
    // The same with the system's clock and the settling time above.
    static QCoro::Task<> render(AppModel &model, std::filesystem::path folder);

    // Shows `content` (taking it over) in a frameless top-level window far outside every
    // screen, exactly `size` large and never activated, on the light grey (or, when `dark`, on
    // the dark grey of a dark palette); after `settle` draws it and writes the picture as PNG
    // to `file`. A failure leaves the file out. Never throws.
    // `beforeDrawing`, when set, is called with the window just before it is drawn.
    static QCoro::Task<> shot(QWidget *content, QSize size, bool dark, std::filesystem::path file,
                              std::chrono::milliseconds settle,
                              std::function<void(QWidget &window)> beforeDrawing = {});
};

} // namespace ondrix
