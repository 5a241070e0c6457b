#pragma once
// The ask panel's model menu as data: its label (the selected model's catalogue name, also for
// an id the list does not hold) and its entries, first the models that cost something in list
// order, then, when any is free, a "Free" heading and the free ones in list order; the selected
// model's entries carry a checkmark. fill() turns the entries into a QMenu.
//
// label() and entries() are pure and may be called from any thread; fill() is for the GUI thread.

#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace ondrix {

class ModelMenu final
{
public:
    ModelMenu() = delete;

    struct Entry
    {
        enum class Kind { model, heading };

        Kind kind = Kind::model;
        std::string id;    // model: the model id; empty for a heading
        std::string title; // the display name, or the heading's text
        bool checked = false;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // The display name of the model `selectedID` names in the catalogue.
    static std::string label(std::string_view selectedID);

    // The entry of one model (the checkmark when its id is `selectedID`).
    static Entry modelEntry(const ModelInfo &model, std::string_view selectedID);

    // The menu's entries for `models` (AppModel's available models) and the selected model id.
    static std::vector<Entry> entries(const std::vector<ModelInfo> &models,
                                      std::string_view selectedID);

    // Replaces `menu`'s contents with `entries`; choosing a model calls `choose` with its id.
    static void fill(QMenu &menu, const std::vector<Entry> &entries,
                     const std::function<void(const std::string &id)> &choose);
};

} // namespace ondrix
