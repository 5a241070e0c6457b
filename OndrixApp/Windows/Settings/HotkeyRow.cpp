/*
 * Turns a key press into a stored global shortcut. While a row records, it filters the events of
 * the whole application: a press becomes a HotkeySpec, is checked against the refusal rules and
 * the other actions' shortcuts, and is then written through the settings binding. A refused press
 * leaves the recording running. Each way of ending goes through stop(), which undoes what start()
 * set up and asks for the global shortcuts to be registered again. A static pointer shared by the
 * rows keeps it to one recording at a time.
 */
#include "OndrixApp/Windows/Settings/HotkeyRow.h"

#include "OndrixApp/Services/AppEvents.h"
#include "OndrixApp/Services/HotkeyManager.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixCore/Storage/OwnShortcuts.h"
#include "Platform/X11/HotkeyText.h"
#include "Platform/X11/MacKeyCodes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

namespace ondrix {

namespace {

const QString kPressKeys = QStringLiteral("Press keys\u2026");

} // namespace

HotkeyRow::HotkeyRow(const QString &title, SettingBinding<HotkeySpec> spec, Services services,
                     QWidget *parent)
    : QWidget(parent), m_spec(std::move(spec)), m_services(std::move(services))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    column->addLayout(row);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *titleLabel = windowtext::fixedLabel(title, windowtext::font(13), this);
    titleLabel->setObjectName(QStringLiteral("hotkeyTitle"));
    titleLabel->setWordWrap(false);
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("hotkeyButton"));
    m_button->setFont(windowtext::monospacedFont(12));
    m_button->setMinimumWidth(kMinimumButtonWidth);
    m_button->setAutoDefault(false);
    m_button->setAccessibleDescription(title);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    m_note = windowtext::runtimeLabel(QString(), windowtext::font(12), this);
    m_note->setObjectName(QStringLiteral("hotkeyNote"));
    m_note->hide();
    column->addWidget(m_note);

    // The value handed over is ignored in favour of showSpec(), so a setting that changes during a
    // recording does not replace "Press keys…" on the button.
    m_follower = m_spec.follow(m_button, [this](const HotkeySpec &) { showSpec(); });
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_recording)
            stop();
        else
            start();
    });
}

HotkeyRow::HotkeyRow(const QString &title, SettingBinding<HotkeySpec> spec, QWidget *parent)
    : HotkeyRow(title, std::move(spec), Services(), parent)
{}

HotkeyRow::~HotkeyRow()
{
    // The button and the note that stop() touches still exist here, because child widgets are
    // deleted later, in the QWidget destructor.
    stop();
}

void HotkeyRow::start()
{
    if (m_recording)
        return;
    // The other row has to stop before unregisterAll() is called: its stop() asks for the
    // shortcuts to be registered again, and in the opposite order this recording could begin with
    // them active.
    if (s_recording && s_recording != this)
        s_recording->stop();
    HotkeyManager &hotkeys = m_services.hotkeys ? *m_services.hotkeys : HotkeyManager::shared();
    hotkeys.unregisterAll();
    m_recording = true;
    s_recording = this;
    showSpec();
    // Every key press of the application, whichever window has it, as the local key monitor the
    // shortcut needs: a shortcut of the application's own (Ctrl+W, Ctrl+Q) must not fire either.
    qApp->installEventFilter(this);
    m_monitoring = true;
}

void HotkeyRow::stop()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    // Makes repeated calls harmless. A row that is hidden and then destroyed calls stop() twice,
    // but asks for registration once.
    if (!m_recording)
        return;
    // Cleared before showSpec(), which reads it to choose the text, and before the signal, so that
    // whoever receives it finds the recording over.
    m_recording = false;
    if (s_recording == this)
        s_recording = nullptr;
    m_note->hide();
    showSpec();
    // (A row destroyed after the application object has nobody left to tell.)
    if (QCoreApplication::instance())
        emit AppEvents::shared()->ondrixReregisterHotkeys();
}

void HotkeyRow::showSpec()
{
    const QString text =
        m_recording ? kPressKeys : QString::fromStdString(hotkeyText(m_spec.value()));
    m_button->setText(text);
    m_button->setAccessibleName(text);
}

bool HotkeyRow::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_recording)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Taken: no shortcut of the application fires, and the key comes as a key press.
        event->accept();
        return true;
    case QEvent::KeyPress:
        handleKeyPress(static_cast<const QKeyEvent &>(*event));
        return true;
    // Other events pass through untouched, mouse clicks among them, so a second click on the
    // button can still end the recording.
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void HotkeyRow::handleKeyPress(const QKeyEvent &event)
{
    // The desktop sends the modifiers' own presses, which a combination starts with.
    if (isModifierKey(event))
        return;
    const std::optional<uint32_t> keyCode = keyCodeOf(event);
    // Tested before the modifiers are read, so Ctrl+Escape cancels too. An empty optional is not
    // equal to the code, so a key without one goes on to the next check.
    if (keyCode == kEscapeKeyCode) {
        stop();
        return;
    }
    if (!keyCode) {
        // The empty text also hides a note left by an earlier refusal, which would not fit this
        // key.
        refuse(QString());
        return;
    }
    const HotkeySpec spec{*keyCode, HotkeyManager::carbonModifiers(event.modifiers())};
    // What the settings' reader would not keep, this does not store: a key alone or with Shift
    // alone stays typing in every program, and one of the program's own keys would go from it.
    if (const std::optional<HotkeyRefusal> refusal = hotkeyRefusal(spec)) {
        switch (refusal->reason) {
        case HotkeyRefusal::Reason::noModifierButShift:
            refuse(QStringLiteral("%1 would take that key from every app. Hold Ctrl, Alt or Super "
                                  "as well.")
                       .arg(QString::fromStdString(hotkeyText(spec))));
            return;
        case HotkeyRefusal::Reason::ownShortcut:
            refuse(heldByText(spec, QString::fromUtf8(refusal->own->title)));
            return;
        case HotkeyRefusal::Reason::outOfRange:
            refuse(QString());
            return;
        }
    }
    // Two actions on the same keys would leave one of them unreachable.
    if (const std::optional<QString> holder = m_heldBy ? m_heldBy(spec) : std::nullopt) {
        refuse(heldByText(spec, *holder));
        return;
    }
    // The write comes first, then stop() lets the shortcuts be registered again. The text that
    // stop() shows can still be the old shortcut; the follower redraws it when the setting
    // changes.
    m_spec.edit(m_follower, spec);
    stop();
}

QString HotkeyRow::heldByText(const HotkeySpec &spec, const QString &action)
{
    // Both texts go into one arg() call, so a "%1" or "%2" inside the first is not itself
    // replaced.
    return QStringLiteral("%1 is already the shortcut of \u201c%2\u201d. Press other keys.")
        .arg(QString::fromStdString(hotkeyText(spec)), action);
}

void HotkeyRow::refuse(const QString &note)
{
    beep();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void HotkeyRow::beep()
{
    if (m_services.beep)
        m_services.beep();
    else
        QApplication::beep();
}

void HotkeyRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

std::optional<uint32_t> HotkeyRow::keyCodeOf(const QKeyEvent &event)
{
    std::optional<uint16_t> code;
    // A native keysym decides alone: if it has no key code the result is nullopt, without trying
    // Qt's key. Escape needs its own branch because Qt::Key_Escape lies far above 0xFF. Qt::Key_A
    // is 0x41, for example, and is looked up as keysym 0x41.
    if (event.nativeVirtualKey() != 0) {
        code = macKeyCodeForKeysym(event.nativeVirtualKey());
    } else if (event.key() == Qt::Key_Escape) {
        code = uint16_t(kEscapeKeyCode);
    } else if (event.key() > 0 && event.key() < 0x100) {
        // Qt's codes of the Latin-1 keys are their keysyms.
        code = macKeyCodeForKeysym(uint32_t(event.key()));
    }
    if (!code)
        return std::nullopt;
    return uint32_t(*code);
}

bool HotkeyRow::isModifierKey(const QKeyEvent &event)
{
    // The lock keys belong here as well: otherwise pressing Caps Lock during a recording would be
    // judged as the shortcut's main key.
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace ondrix
