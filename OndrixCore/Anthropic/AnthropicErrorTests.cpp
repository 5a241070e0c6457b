/*
 * Pins the exact sentences of AnthropicError, its retry decision and its equality, and then how
 * AnthropicClient::parseError builds such an error from a status and a body. The sentence and
 * parsing tests mostly run through tables of cases, while the retry test loops over statuses.
 * Parsed results are compared as whole errors with operator==, so a wrong kind, status, type or
 * message fails the test. No network or client object is involved, because parseError is called as
 * a static function.
 */
#include "OndrixCore/Anthropic/AnthropicClient.h"
#include "OndrixCore/Anthropic/AnthropicError.h"

#include <gtest/gtest.h>
#include <string>

namespace ondrix {
namespace {

// The texts are compared in full, so any change of wording in text() has to be repeated here.
TEST(AnthropicError, TextsFollowCaseStatusAndMessage)
{
    struct Case
    {
        // AnthropicError has no default constructor, so every row has to start with a factory
        // call.
        AnthropicError error;
        std::string text;
    };
    // The provider rows sit on the borders between rules. "Invalid API Key" with 400 matches both
    // word searches and counts as a rejected key, while "invalid model" with 400 matches only
    // "valid" and gets the general text.
    const Case cases[] = {
        {AnthropicError::missingProviderKey("Groq"),
         "Add your Groq API key in Ondrix Settings → Account, or choose another model."},
        {AnthropicError::provider("OpenAI", 401, "error", "nope"),
         "Your OpenAI API key was rejected. Check it in Settings → Account. (nope)"},
        // The key-rejected rule is tested first, for 400 and 403 too.
        {AnthropicError::provider("Groq", 400, "error", "Invalid API Key"),
         "Your Groq API key was rejected. Check it in Settings → Account. (Invalid API Key)"},
        {AnthropicError::provider("xAI", 403, "error", "Incorrect api_key given"),
         "Your xAI API key was rejected. Check it in Settings → Account. (Incorrect api_key "
         "given)"},
        // Saying "api key" without "valid" or "incorrect" is not a rejected key.
        {AnthropicError::provider("xAI", 403, "error", "api key lacks this model"),
         "Your xAI key doesn't have access to this model (api key lacks this model)."},
        {AnthropicError::provider("Mistral", 400, "error", "invalid model"),
         "Mistral error 400: invalid model"},
        {AnthropicError::provider("Mistral", 404, "error", "no such model"),
         "Mistral doesn't know that model (no such model). Pick another in Settings → General."},
        {AnthropicError::provider("Groq", 429, "error", "slow down"),
         "Groq rate limit or quota reached: slow down"},
        {AnthropicError::provider("DeepSeek", 0, "network", "Couldn't reach x: y"),
         "DeepSeek error 0: Couldn't reach x: y"},
        {AnthropicError::localModelUnavailable("gone"),
         "Couldn't reach Ollama for the local model (gone). Install it from "
         "https://ollama.com/download, run `ollama serve`, and pull a model (e.g. `ollama pull "
         "qwen3:8b`)."},
        {AnthropicError::http(401, "authentication_error", "bad"),
         "Your Anthropic API key was rejected. Check it in Settings → Account."},
        {AnthropicError::http(403, "permission_error", "no access"),
         "Your API key doesn't have access to this model or feature (no access)."},
        {AnthropicError::http(429, "rate_limit_error", "x"),
         "Rate limited by the Anthropic API. Try again in a moment."},
        {AnthropicError::http(529, "overloaded_error", "x"),
         "Claude is overloaded right now. Try again shortly."},
        {AnthropicError::http(400, "invalid_request_error", "bad field"),
         "Anthropic API error 400 (invalid_request_error): bad field"},
        {AnthropicError::stream("oops"), "Stream error: oops"},
        {AnthropicError::invalidResponse("huh"), "Unexpected response: huh"},
        {AnthropicError::missingAPIKey(),
         "Add your Anthropic API key in Ondrix Settings → Account, or pick a free local model "
         "(Ollama) in Settings → General."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // what() returns a C string, so the contents are compared here; EXPECT_EQ would compare
        // the pointers.
        EXPECT_STREQ(c.error.what(), c.text.c_str());
    }
}

TEST(AnthropicError, RetryableByCaseAndStatus)
{
    // The list mixes retryable statuses with neighbours that are not, such as 422 and 501, so a
    // rule widened to a whole range would fail.
    for (int64_t status : {400, 401, 403, 404, 408, 409, 422, 429, 500, 501, 502, 503, 504, 529}) {
        // The expected values are spelled out again instead of being taken from the code under
        // test.
        const bool httpRetryable = status == 408 || status == 409 || status == 429 ||
                                   status == 500 || status == 502 || status == 503 ||
                                   status == 504 || status == 529;
        // Differs from the http list by lacking 409 and 529. 429 belongs here because the message
        // used below, "m", does not mention a quota.
        const bool providerRetryable = status == 408 || status == 429 || status == 500 ||
                                       status == 502 || status == 503 || status == 504;
        // The status is streamed into the assertion so that a failure names the loop step it came
        // from.
        EXPECT_EQ(AnthropicError::http(status, "error", "m").isRetryable(), httpRetryable)
            << status;
        EXPECT_EQ(AnthropicError::provider("P", status, "error", "m").isRetryable(),
                  providerRetryable)
            << status;
    }
    // The odd capitals prove that the quota search ignores case; with a plain search this 429
    // would count as retryable.
    EXPECT_FALSE(
        AnthropicError::provider("P", 429, "error", "You exceeded your QuOtA").isRetryable());
    EXPECT_FALSE(AnthropicError::stream("x").isRetryable());
    EXPECT_FALSE(AnthropicError::localModelUnavailable("x").isRetryable());
    EXPECT_FALSE(AnthropicError::missingAPIKey().isRetryable());
}

// Equal values built separately must compare equal, and a difference in just the message or just
// the kind must be enough to make them unequal.
TEST(AnthropicError, EqualityCoversCaseAndValues)
{
    EXPECT_EQ(AnthropicError::http(400, "a", "b"), AnthropicError::http(400, "a", "b"));
    EXPECT_NE(AnthropicError::http(400, "a", "b"), AnthropicError::http(400, "a", "c"));
    // Both errors carry the message "x" and no other values, so only the kind tells them apart.
    EXPECT_NE(AnthropicError::stream("x"), AnthropicError::invalidResponse("x"));
}

TEST(AnthropicClientParseError, ReadsTheErrorObjectOrFallsBackToTheBody)
{
    struct Case
    {
        int64_t status;
        std::string body;
        AnthropicError expected;
    };
    // With 800 characters this is longer than the 500 that the expected message keeps.
    const std::string long800(800, 'x');
    // The two empty bodies expect the phrases that httpStatusText() gives: 404 has its own entry,
    // "not found", while 529 has none and falls through to "server error".
    const Case cases[] = {
        {400, R"({"type":"error","error":{"type":"invalid_request_error","message":"bad"}})",
         AnthropicError::http(400, "invalid_request_error", "bad")},
        // An "error" without strings: type "error", the whole body as the message.
        {500, R"({"error":{"code":7}})",
         AnthropicError::http(500, "error", R"({"error":{"code":7}})")},
        // JSON without "error" is treated like any other text.
        {502, R"({"message":"x"})", AnthropicError::http(502, "error", R"({"message":"x"})")},
        {503, long800, AnthropicError::http(503, "error", std::string(500, 'x'))},
        {404, "", AnthropicError::http(404, "error", "not found")},
        {529, "", AnthropicError::http(529, "error", "server error")},
    };
    // The body is printed on failure to identify the row; for the rows with an empty body the
    // difference shows in the compared errors.
    for (const Case &c : cases)
        EXPECT_EQ(AnthropicClient::parseError(c.status, c.body), c.expected) << c.body;
}

TEST(AnthropicClientParseError, CutsLongBodiesAtCharactersNotBytes)
{
    // 499 ASCII letters and then a two-byte character: the cut keeps the character whole.
    const std::string body = std::string(499, 'a') + "é" + std::string(10, 'b');
    // The body has 510 characters, and the expected message is the first 500 of them, which take
    // 501 bytes. A cut at 500 bytes would split the last character and leave invalid UTF-8 in the
    // message.
    const AnthropicError error = AnthropicClient::parseError(500, body);
    EXPECT_EQ(error.message(), std::string(499, 'a') + "é");
}

} // namespace
} // namespace ondrix
