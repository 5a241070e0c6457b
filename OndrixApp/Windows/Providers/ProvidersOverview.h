#pragma once
// A read-only list of every model provider: a green check where a key is stored, an empty circle
// where none is, and "In use: " with the model's name on the provider of the selected model (no
// note when the model runs on the local server). Redraws when the model announces a change of
// keys, settings or model lists. GUI thread only.

#include <QWidget>
#include <vector>

class QLabel;

namespace ondrix {

class AppModel;

class ProvidersOverview final : public QWidget
{
    Q_OBJECT

public:
    explicit ProvidersOverview(AppModel &app, QWidget *parent = nullptr);

private:
    struct Row
    {
        QLabel *mark = nullptr;
        QLabel *name = nullptr;
        QLabel *inUse = nullptr;
    };

    void refresh();

    AppModel &m_app;
    std::vector<Row> m_rows; // in the order of the provider table
};

} // namespace ondrix
