#pragma once
// Test-only, for desktop tests of code that puts text on the clipboard: while this program owns
// the clipboard its event loop must run for another program to paste or read it. runServing()
// runs an outside program (xclip, xdotool) with the loop going; copyPicture() puts a picture on
// the clipboard from outside; ContentRequests tells when another program has asked for the
// clipboard's content, that is when its paste has its text.
// Header only; the test executable needs Qt Widgets and Xlib. GUI thread (the test's) only.

#include "tests/support/QtTestEnvironment.h"

// GoogleTest and Qt before Xlib: Xlib defines macros (None, Bool, Status) that clash with them.
// clang-format off
#include <gtest/gtest.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <X11/Xlib.h>
// clang-format on

#include <cstdint>
#include <cstring>
#include <set>

namespace ondrix::test {

struct Finished
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end while the event loop keeps serving the clipboard.
inline Finished runServing(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(qttest::processEventsUntil([&] { return process.state() == QProcess::NotRunning; }))
        << program.toStdString();
    return {process.exitCode(), process.readAllStandardOutput()};
}

// Saves a 16x16 picture of `color` at `path` in `format` ("PNG", "JPEG") and puts it on the
// clipboard as `mime` with xclip, which owns the clipboard in the background until another
// program takes it; returns once the clipboard offers it. Its failures are fatal: call it within
// ASSERT_NO_FATAL_FAILURE.
inline void copyPicture(const QString &path, const char *format, const QColor &color,
                        const QString &mime)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, format));
    ASSERT_EQ(runServing(QStringLiteral("xclip"),
                         {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                          QStringLiteral("-t"), mime, QStringLiteral("-i"), path})
                  .exitCode,
              0);
    ASSERT_TRUE(qttest::processEventsUntil([&] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(mime);
    }));
}

// Notes when another program asks us for the clipboard's content (not just its list of
// formats): from then on it has what it pasted.
class ContentRequests final : public QAbstractNativeEventFilter
{
public:
    explicit ContentRequests(Display *display)
    {
        for (const char *name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
            m_bookkeeping.insert(uint32_t(XInternAtom(display, name, False)));
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ContentRequests() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *bytes = static_cast<const uint8_t *>(message);
        constexpr uint8_t kSelectionRequest = 30;
        if ((bytes[0] & 0x7f) == kSelectionRequest) {
            uint32_t target = 0;
            std::memcpy(&target, bytes + 20, sizeof target); // after type, sequence, time, ...
            if (!m_bookkeeping.contains(target))
                ++served;
        }
        return false;
    }

    int served = 0;

private:
    std::set<uint32_t> m_bookkeeping;
};

} // namespace ondrix::test
