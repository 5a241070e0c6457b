#pragma once
// What the background tasks window does to tasks: start one, cancel, delete and clear the
// finished ones. Each returns at once; the task manager's calls, which can wait for a run to
// notice a cancel or for the tasks file, run on a worker, and whatever needs the interface
// afterwards happens back on the GUI thread while the application model still exists.
//
// The manager announces no change when it deletes records, so after a delete or a clear the
// model's task list is read again from the manager here; without that the deleted rows would stay
// on screen until some other task changed. GUI thread only.

#include "OndrixCore/Foundation/UUID.h"
#include "OndrixCore/Tasks/TaskOrigin.h"

#include <optional>
#include <string>

namespace ondrix {

class AppModel;

namespace taskcommands {

// Starts a background task with the background configuration of the settings as they are now,
// `title` (used as given), `prompt` and `origin`, and nothing done before it starts: no
// pre-approval, whatever the origin. Once the manager has it, the model's task list is read again
// and the new task selected; then `guideStep`, when given, is marked done.
void start(AppModel &app, std::string title, std::string prompt, TaskOrigin origin,
           std::optional<std::string> guideStep = std::nullopt);

// Refuses every approval the task waits for, at once, and then cancels the task.
void cancel(AppModel &app, const UUID &taskID);

// Deletes the task (the manager cancels it first when it runs), then reads the task list again.
void remove(AppModel &app, const UUID &taskID);

// Deletes every finished task, then reads the task list again.
void clearFinished(AppModel &app);

} // namespace taskcommands

} // namespace ondrix
