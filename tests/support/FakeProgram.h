#pragma once
// A stand-in for a system program: a shell script, written into a test's folder, that records
// the arguments and the standard input of its last run and then runs the test's own shell code.
// Confined to the test thread that made it.

#include "tests/support/TempDir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ondrix::test {

class FakeProgram final
{
public:
    // `body` is shell code run after the recording; "$FAKE_DIR" is the folder of the records.
    FakeProgram(const std::filesystem::path &folder, const std::string &name,
                const std::string &body)
        : m_path(folder / name), m_records(folder / (name + ".records"))
    {
        std::filesystem::create_directories(m_records);
        writeFile(m_path,
                  "#!/bin/sh\n"
                  "FAKE_DIR='" +
                      m_records.string() +
                      "'\n"
                      ": > \"$FAKE_DIR/args.part\"\n"
                      "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$FAKE_DIR/args.part\"; done\n"
                      "mv \"$FAKE_DIR/args.part\" \"$FAKE_DIR/args\"\n"
                      "cat > \"$FAKE_DIR/stdin\"\n" +
                      body + "\n");
        ::chmod(m_path.c_str(), 0755);
    }

    std::string path() const { return m_path.string(); }
    const std::filesystem::path &records() const { return m_records; }

    // The arguments of the last run since reset(); nullopt when it has not run.
    std::optional<std::vector<std::string>> arguments() const
    {
        if (!std::filesystem::exists(m_records / "args"))
            return std::nullopt;
        const std::string bytes = readFile(m_records / "args");
        std::vector<std::string> arguments;
        size_t start = 0;
        for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
            arguments.push_back(bytes.substr(start, end - start));
        return arguments;
    }

    // The standard input of the last run.
    std::string input() const { return readFile(m_records / "stdin"); }

    // Forgets the last run.
    void reset() const
    {
        std::error_code ignored;
        std::filesystem::remove(m_records / "args", ignored);
        std::filesystem::remove(m_records / "stdin", ignored);
    }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_records;
};

} // namespace ondrix::test
