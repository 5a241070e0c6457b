/*
 * Gives tests a temporary folder, whole-file helpers and environment changes undone at scope end.
 * Environment reads and writes go through one replaceable pair of functions shared by the whole
 * process.
 */
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ondrix::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ondrix-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer; m_path takes the name
    // only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> entryNames(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened yields an empty list; an error midway keeps the names read so
    // far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    // A bare file name has no parent, and create_directories fails on an empty path.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

namespace {

std::optional<std::string> plainGet(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void plainSet(const char *name, const char *value)
{
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvironmentAccess g_environment{&plainGet, &plainSet};

} // namespace

// A ScopedEnv alive across this call restores through the new pair.
void setEnvironmentAccess(EnvironmentAccess access)
{
    g_environment = access;
}

ScopedEnv::ScopedEnv(std::string name, const char *value) : m_name(std::move(name))
{
    if (std::optional<std::string> old = g_environment.get(m_name.c_str())) {
        m_hadValue = true;
        m_oldValue = std::move(*old);
    }
    g_environment.set(m_name.c_str(), value);
}

ScopedEnv::~ScopedEnv()
{
    // m_hadValue tells a variable set to "" from an unset one, which null unsets again. Nested
    // scopes on one name must end in reverse order.
    g_environment.set(m_name.c_str(), m_hadValue ? m_oldValue.c_str() : nullptr);
}

} // namespace ondrix::test
