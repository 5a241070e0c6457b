#include "OndrixApp/Views/TaskConfirmation.h"

#include "OndrixApp/Services/AppIdentity.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace ondrix {

TaskConfirmation::TaskConfirmation(const QString &informativeText, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::kName));
    // Another program asked: the question must be seen over whatever is in front, but the
    // keys typed there stay there until the user turns to it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(iconSize));
    icon->setAlignment(Qt::AlignTop);
    auto *question = new QLabel(QStringLiteral("Start a background task?"), this);
    question->setTextFormat(Qt::PlainText);
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);

    // The text as the task gets it: nothing cut, nothing read as markup.
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setPlainText(informativeText);
    m_text->setMinimumHeight(m_text->fontMetrics().lineSpacing() * 4 + 2 * m_text->frameWidth());

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_start = new QPushButton(QStringLiteral("Start"), this);
    // A stray Return must not start anything: Cancel stays the default even while Start has
    // the focus.
    m_start->setAutoDefault(false);
    m_cancel->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(question, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_start);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    m_cancel->setFocus(Qt::OtherFocusReason);

    // The screen it opens on (the pointer's, as for any dialog without a parent) bounds it.
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        setMaximumHeight(std::max(minimumSizeHint().height(),
                                  screen->availableGeometry().height() - kFrameAllowance));
    resize(kWidth, std::min(sizeHint().height(), maximumHeight()));
}

bool TaskConfirmation::ask()
{
    // Waits as exec() would, but without making the question modal: the window system makes a
    // modal window the active one as it maps it.
    QEventLoop waiting;
    connect(this, &QDialog::finished, &waiting, &QEventLoop::quit);
    show();
    raise();
    waiting.exec(QEventLoop::DialogExec);
    return result() == QDialog::Accepted;
}

} // namespace ondrix
