#include "tests/support/Fixtures.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace ondrix::test {

std::filesystem::path fixturePath(const std::string &relative)
{
    return std::filesystem::path(ONDRIX_FIXTURES_DIR) / relative;
}

std::string loadFixture(const std::string &relative)
{
    const std::filesystem::path path = fixturePath(relative);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << "missing fixture " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> fixtureLines(const std::string &relative)
{
    const std::string text = loadFixture(relative);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace ondrix::test
