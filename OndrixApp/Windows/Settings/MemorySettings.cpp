#include "OndrixApp/Windows/Settings/MemorySettings.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/MemoryListModel.h"
#include "OndrixApp/Views/HelpTip.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/Divider.h"
#include "OndrixApp/Windows/Kit/SectionBox.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ondrix {

MemorySettings::MemorySettings(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_list(new MemoryListModel(app, this)),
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
    m_addButton->setEnabled(false);
    addRow->addWidget(m_addButton);
    box->body()->addLayout(addRow);

    m_emptyText =
        windowtext::fixedLabel(QStringLiteral("Nothing yet."), windowtext::font(12), this);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    windowtext::setSecondary(*m_emptyText);
    box->add(m_emptyText);

    m_rows = new QWidget(this);
    box->add(m_rows);

    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_addButton->setEnabled(!isBlank(text)); });
    connect(m_addButton, &QPushButton::clicked, this, &MemorySettings::add);
    connect(m_list, &QAbstractItemModel::modelReset, this, &MemorySettings::rebuildRows);
    rebuildRows();
}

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
    if (isBlank(fact))
        return;
    // The store trims what it keeps; the fact goes as typed.
    m_app.remember(fact.toStdString());
    m_field->clear();
}

void MemorySettings::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_app.refreshMemory();
}

void MemorySettings::rebuildRows()
{
    // The rows are built in a new container that is not on screen yet and then put in place of
    // the old one: laid out once, not once per row.
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("facts"));
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const int count = m_list->rowCount();
    for (int row = 0; row < count; ++row) {
        const std::optional<MemoryItem> item = m_list->item(row);
        if (!item)
            continue;
        auto *line = new QWidget(rows);
        line->setObjectName(QStringLiteral("factRow"));
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        QLabel *fact = windowtext::runtimeLabel(QString::fromStdString(item->fact),
                                                windowtext::font(12), line);
        fact->setObjectName(QStringLiteral("fact"));
        fact->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lineLayout->addWidget(fact, 1, Qt::AlignTop);
        auto *forget = new QToolButton(line);
        forget->setObjectName(QStringLiteral("forget"));
        forget->setAutoRaise(true);
        forget->setIcon(m_trash);
        setHelpTip(*forget, QStringLiteral("Forget this fact"));
        lineLayout->addWidget(forget, 0, Qt::AlignTop);
        connect(forget, &QToolButton::clicked, this, [this, fact = *item] { m_app.forget(fact); });
        layout->addWidget(line);
        layout->addWidget(makeDivider(rows));
    }
    m_emptyText->setVisible(count == 0);
    delete m_box->body()->replaceWidget(m_rows, rows);
    delete m_rows;
    m_rows = rows;
    // Once it has a parent, so that it never shows as a window of its own.
    m_rows->setVisible(count > 0);
}

} // namespace ondrix
