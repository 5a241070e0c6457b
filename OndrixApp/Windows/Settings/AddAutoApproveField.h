#pragma once
// The field that adds an action to those that run without asking: a text field for the action's
// slug and an "Add" button. "Add" stores the typed slug, trimmed of spaces and tabs and in upper
// case, in the settings' auto-approved actions and empties the field; with nothing left after the
// trim it does nothing and the field keeps what was typed. Return in the field only ends the
// edit. The typed text is the view's own and is lost with it. GUI thread only.

#include <QString>
#include <QWidget>
#include <string>

class QLineEdit;
class QPushButton;

namespace ondrix {

class AppModel;

class AddAutoApproveField final : public QWidget
{
    Q_OBJECT

public:
    // `app` must outlive the field.
    explicit AddAutoApproveField(AppModel &app, QWidget *parent = nullptr);

    // The slug "Add" stores for `typed`: spaces and tabs trimmed from both ends, upper-cased by
    // Unicode's rules; empty when nothing is left.
    static std::string slug(const QString &typed);

    // What the "Add" button does.
    void add();

    QLineEdit *field() const { return m_field; }
    QPushButton *addButton() const { return m_addButton; }

private:
    AppModel &m_app;
    QLineEdit *m_field = nullptr;
    QPushButton *m_addButton = nullptr;
};

} // namespace ondrix
