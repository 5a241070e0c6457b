#include "OndrixApp/Services/Permissions.h"

#include "OndrixApp/Services/AppIdentity.h"
#include "OndrixApp/Services/SharedDesktop.h"
#include "Platform/Speech/PocketSphinxModels.h"
#include "Platform/X11/X11PrivacyGrants.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <array>

namespace ondrix {

namespace {

struct Explanation
{
    const char *anchor;
    const char *text;
};

// What the program relies on for each grant, for a desktop that has nothing to allow.
constexpr std::array kExplanations = {
    Explanation{Permissions::kScreenCapture,
                "Ondrix sees the screen through X11; nothing needs allowing. If screenshots "
                "fail, use an X11 session, not Wayland."},
    Explanation{Permissions::kAccessibility,
                "Ondrix types and clicks through X11's XTEST extension; nothing needs allowing."},
    Explanation{Permissions::kMicrophone,
                "Choose your microphone in the desktop's sound settings; Ondrix records from the "
                "sound server's default input (PulseAudio or PipeWire)."},
    Explanation{Permissions::kSpeechRecognition,
                "Ondrix recognises speech on this computer; nothing needs allowing, but the "
                "speech model package pocketsphinx-en-us must be installed."},
    Explanation{Permissions::kAutomation, "AppleScript and Shortcuts are not available on Linux."},
};

void explain(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Information, QString::fromLatin1(AppIdentity::kName),
                                text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal: the caller (a button in the panel) returns at once, and the box goes when the
    // user closes it.
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace

QString Permissions::settingsURL(const QString &anchor)
{
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?") + anchor;
}

PrivacyGrants &Permissions::grants()
{
    static X11PrivacyGrants grants(sharedDesktop());
    return grants;
}

bool Permissions::requestSpeech()
{
    // The model alone decides; no desktop connection is needed for it.
    return !PocketSphinxModels().installedLocales().empty();
}

void Permissions::openSettings(const QString &anchor)
{
    openSettings(anchor, QStandardPaths::findExecutable(QStringLiteral("pavucontrol")));
}

void Permissions::openSettings(const QString &anchor, const QString &soundSettingsProgram)
{
    // Its fourth tab lists the input devices.
    if (anchor == QLatin1String(kMicrophone) && !soundSettingsProgram.isEmpty() &&
        QProcess::startDetached(soundSettingsProgram, {QStringLiteral("--tab=4")}))
        return;
    for (const Explanation &explanation : kExplanations) {
        if (anchor == QLatin1String(explanation.anchor)) {
            explain(QString::fromUtf8(explanation.text));
            return;
        }
    }
}

} // namespace ondrix
