#include "OndrixApp/Windows/Automations/AutomationRunForm.h"

#include "OndrixApp/Views/RoundedFill.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Automations/AutomationLongEntry.h"
#include "OndrixApp/Windows/Automations/AutomationNoteRow.h"
#include "OndrixApp/Windows/Kit/ProminentButton.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondrix {

namespace {

QString fieldName(const std::string &inputName)
{
    return QStringLiteral("runInput:") + QString::fromStdString(inputName);
}

} // namespace

AutomationRunForm::AutomationRunForm(const Automation &automation,
                                     std::map<std::string, std::string> &values, QWidget *parent)
    : QWidget(parent), m_automation(automation), m_values(values)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_blocks = new QWidget(this);
    m_blocksLayout = new QVBoxLayout(m_blocks);
    m_blocksLayout->setContentsMargins(0, 0, 0, 0);
    m_blocksLayout->setSpacing(12);
    column->addWidget(m_blocks);

    auto *runRow = new QHBoxLayout();
    runRow->setSpacing(12);
    // The outcome of a run, where the eye is when the button was pressed.
    m_message = windowtext::runtimeLabel(QString(), windowtext::font(13), this);
    m_message->setObjectName(QStringLiteral("runMessage"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageRow = automationNoteRow(m_message, this);
    m_messageRow->setVisible(false);
    runRow->addWidget(m_messageRow, 1, Qt::AlignVCenter);
    runRow->addStretch();
    // The form's one action: a prominent button, its symbol drawn in the button's own words'
    // colour on the accent fill.
    m_runButton =
        new ProminentButton(QStringLiteral("Run now"), ProminentButton::Size::regular, this);
    m_runButton->setIcon(Symbol::icon(QStringLiteral("play.fill"),
                                      m_runButton->palette().color(QPalette::ButtonText)));
    m_runButton->setObjectName(QStringLiteral("runButton"));
    runRow->addWidget(m_runButton);
    column->addLayout(runRow);
    connect(m_runButton, &QPushButton::clicked, this, &AutomationRunForm::runRequested);

    rebuild();
}

void AutomationRunForm::rebuild()
{
    while (QLayoutItem *item = m_blocksLayout->takeAt(0)) {
        if (QWidget *block = item->widget())
            delete block;
        delete item;
    }
    for (const AutomationInput &input : m_automation.inputs) {
        QWidget *block = makeBlock(input);
        m_blocksLayout->addWidget(block);
        // Shown now, with the form, rather than on a later turn of the event loop.
        block->show();
    }
    m_blocks->setVisible(!m_automation.inputs.empty());
}

void AutomationRunForm::setMessage(const std::optional<QString> &message)
{
    windowtext::setRuntimeText(*m_message, message.value_or(QString()));
    m_messageRow->setVisible(message.has_value());
}

void AutomationRunForm::setRunnable(bool runnable)
{
    m_runButton->setEnabled(runnable);
}

QWidget *AutomationRunForm::field(const std::string &name) const
{
    return m_blocks->findChild<QWidget *>(fieldName(name));
}

QWidget *AutomationRunForm::makeBlock(const AutomationInput &input)
{
    auto *block = new QWidget(m_blocks);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // A label, a placeholder or a value can be megabytes (the agent's tool stores whatever it is
    // given): every widget gets what it can show, and a value too long to edit stays as it is.
    const QString shownLabel = windowtext::shownLine(input.label);
    QString label = shownLabel;
    if (!input.required)
        label += QStringLiteral(" (optional)");
    QLabel *title = windowtext::runtimeLabel(label, windowtext::font(12, QFont::Medium), block);
    title->setObjectName(QStringLiteral("inputLabel"));
    column->addWidget(title);

    const std::string name = input.name;
    const auto entry = m_values.find(name);
    const std::string_view value =
        entry == m_values.end() ? std::string_view() : std::string_view(entry->second);
    const bool editable = fitsEntryField(value, input.multiline);
    const QString text = editable ? QString::fromUtf8(value.data(), qsizetype(value.size()))
                                  : entryBeginning(value, input.multiline);
    if (input.multiline) {
        auto *panel = new RoundedFill(6, QPalette::WindowText, 0.04, block);
        auto *inset = new QVBoxLayout(panel);
        inset->setContentsMargins(4, 4, 4, 4);
        auto *editor = new QPlainTextEdit(panel);
        editor->setObjectName(fieldName(name));
        editor->setFrameShape(QFrame::NoFrame);
        editor->viewport()->setAutoFillBackground(false);
        editor->setFont(windowtext::font(13));
        // 80 points with the inset; longer entries scroll inside.
        editor->setFixedHeight(80 - 8);
        editor->setTabChangesFocus(true);
        // Qt draws the placeholder over the empty editor and lets clicks through to it; one
        // longer than the editor shows ends in "…".
        windowtext::setFittedPlaceholder(
            *editor, windowtext::shownText(input.placeholder, windowtext::kMostLineCharacters));
        editor->setPlainText(text);
        editor->setReadOnly(!editable);
        editor->setAccessibleName(shownLabel);
        if (editable)
            connect(editor, &QPlainTextEdit::textChanged, editor,
                    [this, editor, name] { m_values[name] = editor->toPlainText().toStdString(); });
        inset->addWidget(editor);
        column->addWidget(panel);
    } else {
        auto *edit = new QLineEdit(block);
        edit->setObjectName(fieldName(name));
        edit->setPlaceholderText(windowtext::shownLine(
            input.placeholder.empty() ? input.defaultValue : input.placeholder));
        edit->setText(text);
        edit->setReadOnly(!editable);
        edit->setAccessibleName(shownLabel);
        if (editable)
            connect(edit, &QLineEdit::textEdited, edit,
                    [this, name](const QString &typed) { m_values[name] = typed.toStdString(); });
        column->addWidget(edit);
    }
    if (!editable) {
        // Read when clicked: the entries can change while the form shows them.
        column->addWidget(longEntryNote(
            QStringLiteral("This value is too long to edit here: only its beginning is shown, "
                           "and a run uses all of it."),
            QStringLiteral("copyRunInput:") + QString::fromStdString(name),
            [this, name] {
                const auto found = m_values.find(name);
                return found == m_values.end() ? std::string() : found->second;
            },
            block));
    }
    return block;
}

} // namespace ondrix
