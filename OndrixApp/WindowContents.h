#pragma once
// What each application window shows: installs the content of every window id on `windows`,
// each view given the model. GUI thread only.

namespace ondrix {

class AppModel;
class AppWindows;

void installWindowContents(AppWindows &windows, AppModel &model);

} // namespace ondrix
