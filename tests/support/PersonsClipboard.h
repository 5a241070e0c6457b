#pragma once
// Test-only: text of a person's on the desktop's clipboard, held by an xclip of the test's own
// (in the foreground, so it is ended by its own process), as when the person has copied
// something. xclip ends by itself once another program takes the clipboard. Header-only; Qt
// tests on a desktop (scripts/with-desktop), on the test thread only.

#include "tests/support/ClipboardServing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <memory>

namespace ondrix::test {

// What the clipboard gives a program that pastes it as text, read with the event loop going (this
// program may be what holds it).
inline QString clipboardText()
{
    return QString::fromUtf8(
        runServing(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                             QStringLiteral("clipboard"), QStringLiteral("-o")})
            .output);
}

class PersonsClipboard final
{
public:
    PersonsClipboard() = default;
    ~PersonsClipboard() { forget(); }
    PersonsClipboard(const PersonsClipboard &) = delete;
    PersonsClipboard &operator=(const PersonsClipboard &) = delete;

    // The person copies `text`: returns once the clipboard gives it.
    void copy(const QString &text)
    {
        forget();
        m_owner = std::make_unique<QProcess>();
        m_owner->start(QStringLiteral("xclip"),
                       {QStringLiteral("-i"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-quiet")});
        EXPECT_TRUE(m_owner->waitForStarted());
        m_owner->write(text.toUtf8());
        m_owner->closeWriteChannel();
        // It takes the clipboard once it has read its input; nothing tells when.
        EXPECT_TRUE(qttest::processEventsUntil([&] { return clipboardText() == text; }));
    }

    // Whether the person's own xclip still holds the clipboard.
    bool held() const { return m_owner && m_owner->state() == QProcess::Running; }

    // Ends the person's xclip, and empties the clipboard where this program holds it.
    void forget()
    {
        if (m_owner) {
            m_owner->kill();
            m_owner->waitForFinished();
            m_owner.reset();
        }
        if (QGuiApplication::clipboard()->ownsClipboard())
            QGuiApplication::clipboard()->clear();
    }

private:
    std::unique_ptr<QProcess> m_owner;
};

} // namespace ondrix::test
