#pragma once
// The Memory pane of the settings window: the facts the assistant remembers about the user,
// newest first, with a field to add one by hand and a button on each fact that deletes it. The
// pane keeps no copy of the memory: it lists MemoryFacts::facts() through a MemoryListModel and
// changes the facts only through MemoryFacts::remember() and MemoryFacts::forget(); each time the
// pane is shown it asks the facts to be read again. What is typed in the field lives as long as
// the pane. A change the store could not save says so under the field (the facts stay as they
// were), and a fact that could not be added goes back into the emptied field. GUI thread only.

#include "OndrixCore/Agent/MemoryItem.h"

#include <QIcon>
#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ondrix {

class MemoryFacts;
class MemoryListModel;
class SectionBox;

class MemorySettings final : public QWidget
{
    Q_OBJECT

public:
    // The sample company of the examples the windows give of a fact about the user.
    static constexpr const char *kSampleCompany = "Northwind";

    // `facts` must outlive the pane.
    explicit MemorySettings(MemoryFacts &facts, QWidget *parent = nullptr);

    // Whether `fact` is blank once spaces and tabs are trimmed from both ends (other white space
    // counts as text, as the store trims it anyway).
    static bool isBlank(const QString &fact);

    // What the pane says when a change could not be saved, before the store's reason.
    static constexpr const char *kAddFailedPrefix = "Couldn't save the fact: ";
    static constexpr const char *kForgetFailedPrefix = "Couldn't forget the fact: ";

    // Hands the typed fact, exactly as typed, to the model and empties the field at once. The
    // "Add" button calls it; nothing happens while the field is blank.
    void add();
    // Asks the model to forget `item`. Its row's trash button calls it.
    void forget(const MemoryItem &item);

    // Why the last change could not be saved; hidden once a change is saved.
    QLabel *failureLabel() const { return m_failure; }

protected:
    void showEvent(QShowEvent *event) override;

public:
    // The rows of the facts, in the order shown.
    std::vector<QWidget *> rows() const;

private:
    // Brings the rows in line with the list: a row per fact, each followed by a divider, and
    // "Nothing yet." for none. Only the rows of facts that came or went are made or deleted.
    void updateRows();
    // The row of `item`: its fact, the button that forgets it, and a divider under them.
    QWidget *makeRow(const MemoryItem &item);
    // Shows how a change ended: nothing once saved, else `prefix` and the store's reason.
    void showOutcome(const char *prefix, const std::optional<std::string> &failure);

    MemoryFacts &m_facts;
    MemoryListModel *m_list = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_addButton = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_failure = nullptr;
    SectionBox *m_box = nullptr;
    // The rows of the facts, and each fact's row by its id.
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    std::map<UUID, QWidget *> m_rowsByID;
    // The trash symbol of every row, drawn once.
    QIcon m_trash;
};

} // namespace ondrix
