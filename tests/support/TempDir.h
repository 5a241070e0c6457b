#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away. Confined to the test thread that made it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrix::test {

class TempDir final
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path operator/(const std::string &name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Reads a whole file as bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path &path);

// Writes bytes to a file, creating its folder.
void writeFile(const std::filesystem::path &path, const std::string &bytes);

// The names of what a folder holds, sorted; empty for a missing folder.
std::vector<std::string> entryNames(const std::filesystem::path &folder);

// How ScopedEnv reads and changes the environment. Plain getenv/setenv unless a test executable
// installs another: Qt's threads read variables as they start (under Qt's own lock), and a plain
// setenv beside such a read can free the array the read walks, so the Qt test executables route
// every change through Qt's lock (QtTestEnvironment.h).
struct EnvironmentAccess
{
    std::optional<std::string> (*get)(const char *name);
    void (*set)(const char *name, const char *value); // nullptr unsets
};
void setEnvironmentAccess(EnvironmentAccess access);

// Sets an environment variable for the lifetime of the object and restores it afterwards.
class ScopedEnv final
{
public:
    ScopedEnv(std::string name, const char *value); // nullptr unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_name;
    bool m_hadValue = false;
    std::string m_oldValue;
};

} // namespace ondrix::test
