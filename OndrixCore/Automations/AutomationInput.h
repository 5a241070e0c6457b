#pragma once
// One named input of an automation: the placeholder it fills and how a run form shows it.
// A plain value: copy it freely between threads.

#include "OndrixCore/Foundation/JSONCoding.h"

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

// Every field under its name. Reading needs only "name": "label" falls back to the name,
// "required" to true, the others to empty or false.
template <> struct JSONCoder<AutomationInput>
{
    static JSONValue encode(const AutomationInput &input, DateCoding dates);
    static AutomationInput decode(const JSONValue &json, DateCoding dates);
};

} // namespace ondrix
