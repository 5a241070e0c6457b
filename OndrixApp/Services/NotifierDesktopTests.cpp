// The notifier against a real notification server: dunst on the private desktop
// (scripts/with-desktop --dunst, which keeps every notification and stacks no duplicates), read
// back and clicked through dunstctl. The server's history is printed at the end for a person to
// look at.

#include "OndrixApp/Services/Notifier.h"
#include "OndrixCore/Foundation/JSONValue.h"
#include "tests/support/QtTestEnvironment.h"

#include <QDBusConnection>
#include <QProcess>
#include <gtest/gtest.h>
#include <iostream>
#include <vector>

using namespace ondrix;

namespace {

QString dunstctl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << arguments.join(u' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(NotifierDesktop, TwoEqualNotificationsBothShowAndAClickOpensTheirTask)
{
    const UUID task = UUID::random();
    Notifier notifier(QDBusConnection::sessionBus());
    std::vector<UUID> opened;
    notifier.setOnOpenTask([&](const UUID &id) { opened.push_back(id); });
    notifier.setUp();
    int accepted = 0;
    QObject::connect(&notifier, &Notifier::posted, [&] { ++accepted; });

    const QString title = QStringLiteral("Research finished");
    const QString body = QStringLiteral("Three sources compared <b>side by side</b> & summarised.");
    notifier.post(title, body, task);
    notifier.post(title, body, task);
    ASSERT_TRUE(qttest::processEventsUntil([&] { return accepted == 2; }));
    EXPECT_EQ(dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).trimmed(),
              QStringLiteral("2"));

    // The default action of the notification on top: what a click on it does.
    dunstctl({QStringLiteral("action"), QStringLiteral("0")});
    ASSERT_TRUE(qttest::processEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<UUID>{task});

    dunstctl({QStringLiteral("close-all")});
    const QString history = dunstctl({QStringLiteral("history")});
    std::cout << "dunstctl history:\n" << history.toStdString() << std::endl;
    // Each entry's fields are {"type", "data"} pairs. Earlier tests on this desktop may have left
    // notifications of their own in the history: only this test's count.
    const JSONValue entries = JSONValue::parse(history.toStdString());
    const JSONValue *list = entries.find("data") ? entries.find("data")->at(0) : nullptr;
    ASSERT_TRUE(list && list->arrayPointer());
    const auto field = [](const JSONValue &entry, const char *name) {
        const JSONValue *value = entry.find(name);
        return value ? value->string("data").value_or("") : std::string();
    };
    std::vector<const JSONValue *> ours;
    for (const JSONValue &entry : *list->arrayPointer()) {
        if (field(entry, "summary") == "Research finished")
            ours.push_back(&entry);
    }
    ASSERT_EQ(ours.size(), 2u);
    for (const JSONValue *entry : ours) {
        EXPECT_EQ(field(*entry, "appname"), "Ondrix");
        // The server reads markup, so the body's own tags went as text.
        EXPECT_EQ(field(*entry, "body"),
                  "Three sources compared &lt;b&gt;side by side&lt;/b&gt; &amp; summarised.");
    }
}
