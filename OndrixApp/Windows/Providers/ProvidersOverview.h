#pragma once
// A read-only list of every model provider: a green check where a key is stored, an empty circle
// where none is, and "In use: " with the model's name on the provider of the selected model (no
// note when the model runs on the local server). Redraws when the provider setup announces a
// change of keys or model lists, and when the application model's settings change. GUI thread only.

#include <QWidget>
#include <vector>

class QLabel;

namespace ondrix {

class AppModel;
class ProviderSetup;

class ProvidersOverview final : public QWidget
{
    Q_OBJECT

public:
    // The keys are `providers`', the selected model is the settings' of `app`; both must outlive
    // the overview.
    ProvidersOverview(ProviderSetup &providers, AppModel &app, QWidget *parent = nullptr);

private:
    struct Row
    {
        QLabel *mark = nullptr;
        QLabel *name = nullptr;
        QLabel *inUse = nullptr;
    };

    void refresh();

    ProviderSetup &m_providers;
    AppModel &m_app;
    std::vector<Row> m_rows; // in the order of the provider table
};

} // namespace ondrix
