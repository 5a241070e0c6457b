/*
 * Runs the built program as a child process in snapshot mode, with no display to connect to, and
 * judges it from outside by its exit and the files it leaves. A desktop entry planted before the
 * start is compared afterwards, so any change to it shows.
 */
#include "tests/support/QtTestEnvironment.h"
#include "tests/support/RunningOndrix.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#ifndef ONDRIX_PROGRAM
#error "the desktop tests need ONDRIX_PROGRAM"
#endif

using namespace ondrix;

namespace {

const QString kProgram = QStringLiteral(ONDRIX_PROGRAM);

// The snapshots are made where there is no desktop at all: a build machine, a terminal.
TEST(SnapshotsProgram, DrawsEveryPictureWithoutADisplayAndEnds)
{
    test::TempDir dir;
    QProcessEnvironment environment = test::sessionEnvironment(dir);
    // Both go, since either one inherited from the developer's session could lead to a real
    // desktop.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const std::filesystem::path shots = dir / "shots";
    environment.insert(QStringLiteral("ONDRIX_SNAPSHOT_DIR"),
                       QString::fromStdString(shots.string()));

    // The entry of the copy the user installed, which a build's copy must not take over.
    const std::filesystem::path entry = dir / "share" / "applications" / "ondrix.desktop";
    test::writeFile(entry, "[Desktop Entry]\nExec=/opt/ondrix/bin/ondrix %u\n");

    test::RunningOndrix program(kProgram, environment);
    // Two minutes against a run of about 16 seconds; the exit checks below mean something only
    // once the process has ended.
    ASSERT_TRUE(program.process.waitForFinished(120000)) << program.errorOutput.toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0) << program.errorOutput.toStdString();

    int pictures = 0;
    // Each entry adds 0 or 1, so 21 good pictures and an empty one give 21 and fail.
    for (const auto &entry : std::filesystem::directory_iterator(shots))
        pictures += entry.path().extension() == ".png" && entry.file_size() > 0;
    EXPECT_EQ(pictures, 22);
    EXPECT_EQ(test::readFile(entry), "[Desktop Entry]\nExec=/opt/ondrix/bin/ondrix %u\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "config" / "mimeapps.list"));
}

} // namespace
