#pragma once
// What the automations window shows when no automation is selected: the title, a sentence on
// what automations are, and a card per automation (its icon, name and summary) in as many
// columns of at least 250 points as the width allows. A click anywhere on a card selects its
// automation. It follows AppModel::automations(). GUI thread only.

#include "OndrixCore/Foundation/UUID.h"

#include <QAbstractButton>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace ondrix {

class AdaptiveGrid;
class AppModel;

class AutomationGallery final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinimumCardWidth = 250;
    static constexpr int kMinimumCardHeight = 130;
    static constexpr int kCardSpacing = 12;

    // `app` must outlive the gallery.
    explicit AutomationGallery(AppModel &app, QWidget *parent = nullptr);

    // The card grid and its cards, in list order.
    AdaptiveGrid *grid() const { return m_grid; }
    std::vector<QAbstractButton *> cards() const;

private:
    // Makes the cards again from the model's list.
    void rebuildCards();

    AppModel &m_app;
    QVBoxLayout *m_column = nullptr;
    AdaptiveGrid *m_grid = nullptr;
};

} // namespace ondrix
