#pragma once
// The five ready-made automations the store adds on first start and when the user restores
// them. Each value is built once per process; every accessor is thread-safe.

#include "OndrixCore/Automations/Automation.h"
#include "OndrixCore/Foundation/UUID.h"

#include <vector>

namespace ondrix::AutomationTemplates {

const UUID &coldEmailID();
const UUID &leadResearchID();
const UUID &morningBriefID();
const UUID &inboxTriageID();
const UUID &meetingPrepID();

const Automation &coldEmail();
const Automation &leadResearch();
const Automation &morningBrief();
const Automation &inboxTriage();
const Automation &meetingPrep();

// A new array of the five in this order: cold email, lead research, morning brief,
// inbox triage, meeting prep.
std::vector<Automation> builtIns();

} // namespace ondrix::AutomationTemplates
