/*
 * Lays out the field, the "Add" button, a failure label and the rows of facts, then keeps the rows
 * in step with the list model. A change travels one way: add() and forget() hand it to MemoryFacts
 * with a callback, and neither touches a row. The callback reports the outcome through
 * showOutcome() and, for a refused add, may refill the field. The rows follow separately, when a
 * reset of the list model runs updateRows(). Callbacks hold the pane through a QPointer, as an
 * answer may come after the pane is gone.
 */
#include "OndrixApp/Windows/Settings/MemorySettings.h"

#include "OndrixApp/Models/Lists/MemoryListModel.h"
#include "OndrixApp/Models/MemoryFacts.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ondrix {

MemorySettings::MemorySettings(MemoryFacts &facts, QWidget *parent)
    : QWidget(parent), m_facts(facts), m_list(new MemoryListModel(facts, this)),
      m_trash(Symbol::icon(QStringLiteral("trash")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *box = m_box =
        new SectionBox(QStringLiteral("What Ondrix remembers about you"),
                       QStringLiteral("Facts saved when you tell Ondrix about yourself. "
                                      "Used to personalise answers and drafts."),
                       this);
    column->addWidget(box);
    column->addStretch();

    auto *addRow = new QHBoxLayout();
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("factField"));
    m_field->setPlaceholderText(QStringLiteral("Add a fact, e.g. \"I run sales at %1\"")
                                    .arg(QString::fromLatin1(kSampleCompany)));
    m_field->setAccessibleName(QStringLiteral("New fact"));
    addRow->addWidget(m_field, 1);
    m_addButton = new QPushButton(QStringLiteral("Add"), this);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    // Return in the field only ends editing: the button is no default a key press could reach.
    m_addButton->setAutoDefault(false);
    // The field starts empty and textChanged comes only with a change, so the first state has to
    // be set by hand.
    m_addButton->setEnabled(false);
    addRow->addWidget(m_addButton);
    box->body()->addLayout(addRow);

    m_failure = windowtext::runtimeLabel(QString(), windowtext::font(12), this);
    m_failure->setObjectName(QStringLiteral("saveFailure"));
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    windowtext::setColour(*m_failure, panelstyle::orange());
    m_failure->setVisible(false);
    box->add(m_failure);

    m_emptyText =
        windowtext::fixedLabel(QStringLiteral("Nothing yet."), windowtext::font(12), this);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    windowtext::setSecondary(*m_emptyText);
    box->add(m_emptyText);

    m_rows = new QWidget(this);
    m_rows->setObjectName(QStringLiteral("facts"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    box->add(m_rows);

    // textChanged, unlike textEdited, also fires for clear() and setText(), so the button follows
    // when add() empties the field and when a refused fact is put back.
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_addButton->setEnabled(!isBlank(text)); });
    connect(m_addButton, &QPushButton::clicked, this, &MemorySettings::add);
    // A reset is the one model signal heard here; a list that announced single inserts or removals
    // would leave the rows stale.
    connect(m_list, &QAbstractItemModel::modelReset, this, &MemorySettings::updateRows);
    // Shows what the list already holds, as no reset may follow. It uses m_rows, m_rowsLayout and
    // m_emptyText, so it has to come after they are made.
    updateRows();
}

// Stops at the first character that is neither a space nor a tab. Empty text never enters the loop
// and counts as blank; a lone line break does not.
bool MemorySettings::isBlank(const QString &fact)
{
    for (const QChar character : fact) {
        if (character != QLatin1Char(' ') && character != QLatin1Char('\t'))
            return false;
    }
    return true;
}

void MemorySettings::add()
{
    const QString fact = m_field->text();
    // The method is public, so it can be called while the button is disabled.
    if (isBlank(fact))
        return;
    // The store trims what it keeps; the fact goes as typed.
    m_facts.remember(fact.toStdString(), [pane = QPointer<MemorySettings>(this),
                                          fact](const std::optional<std::string> &failure) {
        // The label and the field are children of the pane and are destroyed with it.
        if (!pane)
            return;
        // Called on success too, which hides the message of an earlier failure.
        pane->showOutcome(kAddFailedPrefix, failure);
        // Not lost: a fact the store refused is there to add again, unless something else was
        // typed meanwhile.
        if (failure && pane->m_field->text().isEmpty())
            pane->m_field->setText(fact);
    });
    // The callback puts a refused fact back only into an empty field, so it counts on this clear.
    // Clearing also disables "Add" through textChanged.
    m_field->clear();
}

// The row stays until the list resets without the item, so a refused change needs no row put back.
void MemorySettings::forget(const MemoryItem &item)
{
    m_facts.forget(
        item, [pane = QPointer<MemorySettings>(this)](const std::optional<std::string> &failure) {
            if (pane)
                pane->showOutcome(kForgetFailedPrefix, failure);
        });
}

// Adding and forgetting share the one label, so the latest outcome replaces the one before,
// whichever kind it was. No failure gives an empty text and a hidden label.
void MemorySettings::showOutcome(const char *prefix, const std::optional<std::string> &failure)
{
    windowtext::setRuntimeText(*m_failure, failure ? QString::fromUtf8(prefix) +
                                                         QString::fromStdString(*failure)
                                                   : QString());
    m_failure->setVisible(failure.has_value());
}

void MemorySettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_facts.refresh();
}

// The row is returned outside any layout and not yet shown; updateRows() places it and shows it.
QWidget *MemorySettings::makeRow(const MemoryItem &item)
{
    auto *row = new QWidget(m_rows);
    row->setObjectName(QStringLiteral("factRow"));
    auto *rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    auto *lineLayout = new QHBoxLayout();
    lineLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *fact = windowtext::runtimeLabel(QString(), windowtext::font(12), row);
    fact->setText(windowtext::shownText(item.fact));
    fact->setObjectName(QStringLiteral("fact"));
    fact->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lineLayout->addWidget(fact, 1, Qt::AlignTop);
    // This local hides the method of the same name, hence this->forget() in the click handler.
    auto *forget = new QToolButton(row);
    forget->setObjectName(QStringLiteral("forget"));
    forget->setAutoRaise(true);
    forget->setIcon(m_trash);
    setHelpTip(*forget, QStringLiteral("Forget this fact"));
    lineLayout->addWidget(forget, 0, Qt::AlignTop);
    // The item is captured by value, because the caller's copy lasts for one turn of its loop
    // while the row lives on.
    connect(forget, &QToolButton::clicked, this, [this, item] { this->forget(item); });
    rowLayout->addLayout(lineLayout);
    // A divider follows every fact, the last one included.
    rowLayout->addWidget(makeDivider(row));
    return row;
}

void MemorySettings::updateRows()
{
    // A fact never changes under its id: the rows of the facts that stay are kept as they are,
    // those of facts gone are deleted and a row is made only for a new fact, so that a change
    // of one fact among hundreds touches one row.
    std::map<UUID, QWidget *> previous = std::move(m_rowsByID);
    // A map that was moved from holds unspecified contents, so it is emptied before it is filled
    // again.
    m_rowsByID.clear();
    std::vector<QWidget *> order;
    const int count = m_list->rowCount();
    for (int index = 0; index < count; ++index) {
        const std::optional<MemoryItem> item = m_list->item(index);
        // One row per id: a second item with the same id would get a row that the map could not
        // hold.
        if (!item || m_rowsByID.contains(item->id))
            continue;
        QWidget *row = nullptr;
        if (const auto kept = previous.find(item->id); kept != previous.end()) {
            row = kept->second;
            // Whatever is left in `previous` after the loop belongs to facts that are gone.
            previous.erase(kept);
        } else {
            row = makeRow(*item);
        }
        m_rowsByID.emplace(item->id, row);
        order.push_back(row);
    }
    for (const auto &[id, row] : previous) {
        m_rowsLayout->removeWidget(row);
        delete row;
    }
    // Rows are moved only where they stand out of place: a new fact goes on top, the others
    // stay where they are.
    for (int index = 0; index < int(order.size()); ++index) {
        // itemAt() gives null past the end. With rows B, A and a new fact N, the order is N, B, A:
        // index 0 holds B, so N is inserted there, and B and A then match at 1 and 2.
        QLayoutItem *at = m_rowsLayout->itemAt(index);
        if (at && at->widget() == order[size_t(index)])
            continue;
        // Does nothing for a new row, which is in no layout yet.
        m_rowsLayout->removeWidget(order[size_t(index)]);
        m_rowsLayout->insertWidget(index, order[size_t(index)]);
        // A child made after its parent was shown starts hidden.
        order[size_t(index)]->show();
    }
    // Both go by the rows really placed, not by the model's count, which includes skipped items.
    m_emptyText->setVisible(order.empty());
    m_rows->setVisible(!order.empty());
}

std::vector<QWidget *> MemorySettings::rows() const
{
    // Read from the layout, since m_rowsByID is sorted by id and not by place on screen.
    std::vector<QWidget *> result;
    for (int index = 0; index < m_rowsLayout->count(); ++index) {
        if (QWidget *row = m_rowsLayout->itemAt(index)->widget())
            result.push_back(row);
    }
    return result;
}

} // namespace ondrix
