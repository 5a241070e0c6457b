/*
 * Splits a model list into paid and free rows, then turns rows into Qt actions. entries() sorts
 * each model by isFree() and builds its row through modelEntry(); fill() reads only the finished
 * rows, so order, heading and checkmarks are settled before Qt is involved. Nothing is kept
 * between calls.
 */
#include "OndrixApp/Views/Chat/ModelMenu.h"

#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace ondrix {

std::string ModelMenu::label(std::string_view selectedID)
{
    return ModelCatalog::info(selectedID).displayName;
}

ModelMenu::Entry ModelMenu::modelEntry(const ModelInfo &model, std::string_view selectedID)
{
    return Entry{Entry::Kind::model, model.id, model.displayName, model.id == selectedID};
}

std::vector<ModelMenu::Entry> ModelMenu::entries(const std::vector<ModelInfo> &models,
                                                 std::string_view selectedID)
{
    std::vector<Entry> result;
    // Points into `models`, which must stay unchanged during the call; the free models wait here
    // uncopied until the paid ones are placed.
    std::vector<const ModelInfo *> free;
    for (const ModelInfo &model : models) {
        // Free: the catalogue says so for the provider of the model's id and its wire id.
        if (model.isFree())
            free.push_back(&model);
        else
            result.push_back(modelEntry(model, selectedID));
    }
    if (!free.empty()) {
        result.push_back(Entry{Entry::Kind::heading, {}, "Free", false});
        for (const ModelInfo *model : free)
            result.push_back(modelEntry(*model, selectedID));
    }
    return result;
}

void ModelMenu::fill(QMenu &menu, const std::vector<Entry> &entries,
                     const std::function<void(const std::string &id)> &choose)
{
    menu.clear();
    for (const Entry &entry : entries) {
        const QString title = panelstyle::mnemonicFree(QString::fromStdString(entry.title));
        if (entry.kind == Entry::Kind::heading) {
            menu.addSection(title);
            continue;
        }
        QAction *action = menu.addAction(title);
        if (entry.checked)
            action->setIcon(Symbol::icon(QStringLiteral("checkmark")));
        // The lambda owns copies of `choose` and the id, since the action can fire after `entries`
        // is gone. Whatever `choose` refers to must outlive the menu's actions.
        QObject::connect(action, &QAction::triggered, &menu,
                         [choose, id = entry.id] { choose(id); });
    }
}

} // namespace ondrix
