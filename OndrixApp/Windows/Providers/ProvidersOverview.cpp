#include "OndrixApp/Windows/Providers/ProvidersOverview.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/ProviderSetup.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Anthropic/ModelCatalog.h"
#include "OndrixCore/Anthropic/Provider.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace ondrix {

ProvidersOverview::ProvidersOverview(ProviderSetup &providers, AppModel &app, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_app(app)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const Provider &provider : Provider::all()) {
        auto *line = new QHBoxLayout();
        line->setSpacing(6);
        Row row;
        row.mark = new QLabel(this);
        row.name = windowtext::runtimeLabel(QString::fromStdString(provider.name),
                                            windowtext::font(12), this);
        row.name->setWordWrap(false);
        row.inUse = windowtext::runtimeLabel({}, windowtext::font(11), this);
        row.inUse->setWordWrap(false);
        windowtext::setSecondary(*row.inUse);
        line->addWidget(row.mark);
        line->addWidget(row.name);
        line->addStretch(1);
        line->addWidget(row.inUse);
        column->addLayout(line);
        m_rows.push_back(row);
    }

    connect(&m_providers, &ProviderSetup::keysChanged, this, &ProvidersOverview::refresh);
    connect(&m_app, &AppModel::settingsChanged, this, &ProvidersOverview::refresh);
    connect(&m_providers, &ProviderSetup::providerModelsChanged, this, &ProvidersOverview::refresh);
    refresh();
}

void ProvidersOverview::refresh()
{
    const ModelInfo current = ModelCatalog::info(m_app.settings().model);
    const Provider &serving = Provider::forModel(current.id);
    const int side = QFontMetrics(windowtext::font(12)).height();
    const std::vector<Provider> &providers = Provider::all();
    for (size_t i = 0; i < providers.size() && i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        const bool keyed = m_providers.hasKey(providers[i]);
        const QColor tint = keyed ? panelstyle::green() : panelstyle::secondary(palette());
        row.mark->setPixmap(
            Symbol::icon(keyed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                         tint)
                .pixmap(side, side));
        // What the mark says, for those who cannot see its colour.
        row.mark->setAccessibleName(keyed ? QStringLiteral("Key stored")
                                          : QStringLiteral("No key"));
        const bool inUse = providers[i].id == serving.id;
        row.inUse->setVisible(inUse);
        row.inUse->setText(inUse ? QStringLiteral("In use: ") +
                                       QString::fromStdString(current.displayName)
                                 : QString());
    }
}

} // namespace ondrix
