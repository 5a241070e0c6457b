/*
 * Copies what the menu shows out of the application model into a plain value, so StatusMenu::build
 * never touches the model.
 */
#include "OndrixApp/Views/Menus/StatusMenuState.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Companion/CompanionState.h"
#include "OndrixApp/Models/Dictation/DictationController.h"
#include "OndrixApp/Services/ApprovalCenter.h"

namespace ondrix {

StatusMenu::State statusMenuState(const AppModel &model)
{
    StatusMenu::State state;
    state.ready = true;
    // False only when the keys were read and no model is ready; that one combination brings up the
    // connect row.
    state.modelReady = !model.keysRead() || model.modelReady();
    const AppSettings &settings = model.settings();
    state.askHotkey = settings.askHotkey;
    state.lookHotkey = settings.lookHotkey;
    state.dictateHotkey = settings.dictateHotkey;
    state.followCursor = settings.followCursor;
    state.showCompanionWhenIdle = settings.showCompanionWhenIdle;
    state.dictationActive = model.dictation().isActive();
    state.canCancelDictation = model.companion().canCancelDictation();
    for (const TaskSnapshot &task : model.tasks())
        state.taskStatuses.push_back(task->status);
    // A null approvals pointer leaves the list empty, which drops the Pending Approvals row.
    if (const ApprovalCenter *approvals = model.approvals())
        state.pendingApprovals = approvals->pending();
    state.hotkeyWarning = model.hotkeyWarning();
    return state;
}

} // namespace ondrix
