#pragma once
// The base of every error the system throws, and the error of a cancelled wait.
// Error values are immutable after construction and safe to share between threads.

#include <exception>
#include <string>
#include <string_view>

namespace ondrix {

class Error : public std::exception
{
public:
    explicit Error(std::string description) : m_description(std::move(description)) {}

    // The user-facing English text; also what() returns.
    const std::string &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_description.c_str(); }

private:
    std::string m_description;
};

// Thrown by every blocking call whose stop token was requested while it waited.
class Cancelled final : public Error
{
public:
    Cancelled() : Error("Cancelled") {}
};

// The user-facing text of the exception being handled: description() for our errors, what()
// for other standard exceptions, `unknown` for anything else. Call only inside a catch block.
inline std::string describeCurrentException(std::string_view unknown)
{
    try {
        throw;
    } catch (const Error &error) {
        return error.description();
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
        return std::string(unknown);
    }
}

} // namespace ondrix
