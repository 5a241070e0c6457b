#pragma once
// One named input of an automation: the placeholder it fills and how a run form shows it.
// A plain value: copy it freely between threads.

#include <string>

namespace ondrix {

struct AutomationInput
{
    std::string name;         // the placeholder name it fills; also its identity
    std::string label;        // shown in run forms and named in the missing-input message
    std::string placeholder;  // example text of an empty field
    bool required = false;    // a run needs a value that is not blank
    bool multiline = false;   // the form shows a multi-line field
    std::string defaultValue; // used when nothing else supplies a value; empty means none

    friend bool operator==(const AutomationInput &, const AutomationInput &) = default;
};

} // namespace ondrix
