#pragma once
// One row of the built-in task catalogue: an everyday request, the one tool call that answers
// it, and the check that judges the call's output. Plain values; a custom check's routine is
// shared by copies and may be called from any thread.

#include "OndrixCore/Foundation/JSONValue.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ondrix {

struct CatalogTask
{
    // How the output of the task's tool call is judged.
    struct Check
    {
        enum class Kind {
            outputContains, // any of `texts`, compared case-insensitively
            outputMatches,  // a case-insensitive search for `pattern`
            custom,         // `routine` returns no message
            succeeds,       // always, unless the tool reported an error
        };

        // Receives the output text of the task's tool call; returns a failure message, or
        // nullopt for a pass. Blocks (it may look at the world instead of the output); honours
        // `stop` in its waits. Called from any thread.
        using Routine =
            std::function<std::optional<std::string>(const std::string &output, std::stop_token)>;

        Kind kind = Kind::succeeds;
        std::vector<std::string> texts; // outputContains
        std::string pattern;            // outputMatches
        Routine routine;                // custom

        static Check outputContains(std::vector<std::string> texts)
        {
            return {Kind::outputContains, std::move(texts), {}, {}};
        }
        static Check outputMatches(std::string pattern)
        {
            return {Kind::outputMatches, {}, std::move(pattern), {}};
        }
        static Check custom(Routine routine) { return {Kind::custom, {}, {}, std::move(routine)}; }
        static Check succeeds() { return {}; }
    };

    // A file or folder that an earlier row makes and this row works on: when this row fails and
    // the item is not there, the detail says so.
    struct EarlierItem
    {
        std::string path;   // where the item is
        std::string name;   // how the detail names it
        std::string madeBy; // the id of the row that makes it
    };

    // One call that undoes what the task made.
    struct Call
    {
        std::string tool;
        JSONValue input;
    };

    // How a row that may decline begins its output when it does not run (see mayDecline),
    // followed by why.
    static constexpr const char *kDeclinedPrefix = "not run: ";

    CatalogTask() = default;
    // The eight fields in order, then mayDecline; `cleanup`, `visible` and `mayDecline` may be
    // left out.
    CatalogTask(std::string id, std::string category, std::string request, std::string tool,
                JSONValue input, Check check, std::vector<Call> cleanup = {}, bool visible = false,
                bool mayDecline = false)
        : id(std::move(id)), category(std::move(category)), request(std::move(request)),
          tool(std::move(tool)), input(std::move(input)), check(std::move(check)),
          cleanup(std::move(cleanup)), visible(visible), mayDecline(mayDecline)
    {}

    std::string id;       // short kebab-case name, unique in the catalogue
    std::string category; // group label, carried into the result
    std::string request;  // the request as a user would say it
    // A registered tool's name, or "computer." followed by a computer-toolset action.
    std::string tool;
    JSONValue input; // always an object, possibly empty
    Check check;
    std::vector<Call> cleanup; // run after the check, whatever the verdict
    bool visible = false;      // opens or changes something on screen
    // The row drives what only macOS has (AppleScript, Shortcuts, its own apps) and has no
    // counterpart on this desktop: the verifier reports it as skipped without calling anything.
    bool needsMacOS = false;
    // The row looks first whether it could undo what it would change (the user's clipboard);
    // when it could not, it changes nothing and its output begins with kDeclinedPrefix and the
    // reason, which the verifier reports as a skip.
    bool mayDecline = false;
    std::vector<EarlierItem> uses; // what earlier rows leave for this one
    // Asked before the tool call, where the tool could not tell by itself: a reason means the
    // row changes nothing, its tool is not called, and the verifier reports it as a skip with
    // that reason. Blocks briefly on the desktop; called from any thread; never throws.
    std::function<std::optional<std::string>()> precheck;
};

} // namespace ondrix
