#pragma once
// The content of the home window: whether an AI model is ready to answer, the one next step that
// makes it ready (use a model installed on the local model server, connect a provider, or check
// again), three example requests that open the ask panel pre-filled, the two main shortcuts, and
// buttons to the other windows.
//
// The view asks the local model server which models it has (at the engine's own address of that
// server) each time it is shown and whenever the selected model changes; "Check again" asks once
// more. The requests run on workers and are not serialised: the first of them to end clears the
// "checking" state, and each replaces the list with its own answer, unless the model changed or
// the view was hidden since it began (each check carries the number of the round it belongs to,
// and a round that was overtaken is dropped). What it found lives with the view, which the
// window keeps when it is closed. GUI thread only.

#include "OndrixCore/Anthropic/ModelCatalog.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <stop_token>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace ondrix {

class ElidedLabel;

class AppModel;

class HomeView final : public QWidget
{
    Q_OBJECT

public:
    // What the setup card shows, exactly one at a time.
    enum class CardState { checking, ready, localModelAvailable, nothingFound };

    // An example request: its title, symbol and the prompt it puts into the ask panel.
    struct Example
    {
        const char *title;
        const char *symbol;
        const char *prompt;
    };
    static const std::vector<Example> &examples();

    // `app` must outlive the view.
    explicit HomeView(AppModel &app, QWidget *parent = nullptr);
    ~HomeView() override;

    // Whether the selected model can answer now: a model that is not local when the model says
    // so (its provider's key is stored), a local one only when the model's list of local models
    // holds it and no check of this view is under way.
    static bool isReady(const std::string &model, bool modelReady,
                        const std::vector<ModelInfo> &localModels);
    bool isReady() const;
    bool isChecking() const { return m_checking; }
    CardState cardState() const;
    // The models the local model server listed at the last listing (the model's).
    const std::vector<ModelInfo> &localModels() const;

    // Asks the local model server for its models once more ("Check again").
    void checkLocalModels();

signals:
    // A check ended: its answer is shown, unless its round was overtaken, when it is dropped.
    void checkFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Starts a new round of checks: the ones under way are dropped, and one check begins.
    void startRound();
    QCoro::Task<> check(unsigned round, std::stop_token stop);
    // Shows the card, the examples and the tips as the state now is.
    void refresh();
    void buildCard(QWidget *card);
    QWidget *buildExamples();
    QWidget *buildTips();
    QWidget *buildMoreTools();

    AppModel &m_app;
    bool m_checking = true;
    // The round of checks whose answers count, and what stops its requests.
    unsigned m_round = 0;
    std::stop_source m_roundStop;
    // The model the current round was started for.
    std::string m_checkedModel;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_checkingRow = nullptr;
    QWidget *m_readyRows = nullptr;
    // A model id can be of any length: it gives way to "…" rather than widen the window.
    ElidedLabel *m_readyText = nullptr;
    QWidget *m_localRows = nullptr;
    QPushButton *m_useLocal = nullptr;
    QWidget *m_nothingRows = nullptr;
    QLabel *m_nothingText = nullptr;
    QWidget *m_examples = nullptr;
    QLabel *m_askTip = nullptr;
    QLabel *m_dictateTip = nullptr;
};

} // namespace ondrix
