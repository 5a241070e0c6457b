#include "OndrixApp/Windows/Automations/AutomationGallery.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Windows/Automations/AutomationIcon.h"
#include "OndrixApp/Windows/Kit/AdaptiveGrid.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ondrix {

namespace {

// One automation as a button: its whole rounded rectangle takes the click.
class AutomationCard final : public QAbstractButton
{
public:
    AutomationCard(const Automation &automation, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("automationCard"));
        setAccessibleName(windowtext::shownLine(automation.name));
        // A tip reads its text as rich text whenever it looks like markup (a summary holding
        // <img src=file:…> would show a local picture): escaped and wrapped as a paragraph, it
        // shows the summary's characters as they are, its line breaks kept.
        setToolTip(Qt::convertFromPlainText(windowtext::shownText(automation.summary)));
        // Drawn again as the pointer comes and goes: the fill shows the hover.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(AutomationGallery::kMinimumCardHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        auto *icon = new QLabel(this);
        icon->setPixmap(automationIcon(automation.icon, accentColour(*this)).pixmap(24, 24));
        column->addWidget(icon);
        // Cut from the stored text before it is made a QString: a summary can be megabytes.
        QLabel *name = windowtext::runtimeLabel(QString(), windowtext::headlineFont(), this);
        name->setText(windowtext::shownText(automation.name));
        name->setObjectName(QStringLiteral("cardName"));
        column->addWidget(name);
        QLabel *summary = windowtext::runtimeLabel(QString(), windowtext::font(12), this);
        // At most three lines: what would not fit is left out before it is measured.
        summary->setText(
            windowtext::shownText(automation.summary, 3 * windowtext::kMostLineCharacters));
        summary->setObjectName(QStringLiteral("cardSummary"));
        windowtext::setSecondary(*summary);
        summary->setMaximumHeight(3 * summary->fontMetrics().lineSpacing());
        summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        column->addWidget(summary);
        column->addStretch();
        // The labels leave every click to the card.
        for (QLabel *label : {icon, name, summary})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(isDown() ? 0.10f : underMouse() ? 0.07f : 0.05f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, fill);
        if (hasFocus()) {
            QPen pen(accentColour(*this), 2);
            painter.setPen(pen);
            painter.drawPath(shape);
        }
    }
};

} // namespace

AutomationGallery::AutomationGallery(AppModel &app, QWidget *parent) : QWidget(parent), m_app(app)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(14);

    QLabel *title = windowtext::fixedLabel(QStringLiteral("Automations"),
                                           windowtext::font(26, QFont::DemiBold), this);
    title->setObjectName(QStringLiteral("galleryTitle"));
    m_column->addWidget(title);
    QLabel *explanation = windowtext::fixedLabel(
        QStringLiteral("Reusable workflows Ondrix runs for you in the background \u2014 on demand "
                       "or on a schedule. You can also ask in chat: \"run the lead researcher "
                       "for fintech startups in Berlin\"."),
        windowtext::font(13), this);
    explanation->setObjectName(QStringLiteral("galleryExplanation"));
    windowtext::setSecondary(*explanation);
    m_column->addWidget(explanation);
    m_column->addStretch();

    connect(&m_app, &AppModel::automationsChanged, this, &AutomationGallery::rebuildCards);
    rebuildCards();
}

std::vector<QAbstractButton *> AutomationGallery::cards() const
{
    std::vector<QAbstractButton *> result;
    for (QWidget *item : m_grid->items())
        result.push_back(static_cast<QAbstractButton *>(item));
    return result;
}

void AutomationGallery::rebuildCards()
{
    auto *grid = new AdaptiveGrid(kMinimumCardWidth, kCardSpacing, this);
    grid->setObjectName(QStringLiteral("galleryGrid"));
    // The grid decides its columns from the width it gets: it must not hold the scroll area as
    // wide as the columns it has now.
    grid->setMinimumWidth(1);
    for (const Automation &automation : m_app.automations()) {
        auto *card = new AutomationCard(automation, grid);
        const UUID id = automation.id;
        connect(card, &QAbstractButton::clicked, this,
                [this, id] { m_app.setSelectedAutomationID(id); });
        grid->add(card);
        card->show();
    }
    if (m_grid) {
        // The layout hands back the item that held the old grid; it is ours to free.
        delete m_column->replaceWidget(m_grid, grid);
        // A card may be the sender of the click that changed the list.
        m_grid->hide();
        m_grid->deleteLater();
    } else {
        m_column->insertWidget(2, grid);
    }
    m_grid = grid;
    grid->show();
}

} // namespace ondrix
