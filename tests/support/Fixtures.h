#pragma once
// Access to the recorded fixture files under tests/support/fixtures (streams of the model
// protocols and other sample payloads). Pure reads; safe from any test thread.

#include <filesystem>
#include <string>
#include <vector>

namespace ondrix::test {

// The path of a fixture, given relative to the fixtures folder ("messages/tool_use.sse").
std::filesystem::path fixturePath(const std::string &relative);

// The whole fixture file as bytes. A missing file fails the calling test and gives "".
std::string loadFixture(const std::string &relative);

// The fixture split into lines without their terminators ("\n" or "\r\n"), the way a line
// stream delivers a response body. A blank line stays an empty string; the text after the last
// terminator is a line only when it is not empty.
std::vector<std::string> fixtureLines(const std::string &relative);

} // namespace ondrix::test
