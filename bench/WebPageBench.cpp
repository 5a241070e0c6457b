// Reading speed of the web tools' text functions on 10 MB pages (the largest page web_fetch
// reads) built to defeat a backtracking reader: thousands of unclosed elements, tags without an
// end, results without snippets. The goal is under one second per page; an ordinary page of the
// same size is measured beside them for comparison.

#include "OndrixCore/Agent/WebTools.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace ondrix;

namespace {

constexpr size_t kPageBytes = 10 * 1024 * 1024;

std::string filled(const std::string &piece)
{
    std::string page;
    page.reserve(kPageBytes + piece.size());
    while (page.size() < kPageBytes)
        page += piece;
    return page;
}

void convert(benchmark::State &state, const std::string &page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebTools::textFromHTML(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void parse(benchmark::State &state, const std::string &page)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WebTools::parseDuckDuckGo(page));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}

void BM_TextOfUnclosedScripts(benchmark::State &state)
{
    static const std::string page = filled("<script>x");
    convert(state, page);
}
BENCHMARK(BM_TextOfUnclosedScripts)->Unit(benchmark::kMillisecond);

void BM_TextOfUnendedTags(benchmark::State &state)
{
    static const std::string page = filled("<p");
    convert(state, page);
}
BENCHMARK(BM_TextOfUnendedTags)->Unit(benchmark::kMillisecond);

void BM_TextOfUnendedBreaks(benchmark::State &state)
{
    static const std::string page = filled("<br");
    convert(state, page);
}
BENCHMARK(BM_TextOfUnendedBreaks)->Unit(benchmark::kMillisecond);

void BM_TextOfAnOrdinaryPage(benchmark::State &state)
{
    static const std::string page =
        filled("<div class=\"section\"><h2>Heading &amp; more</h2><p>Some <b>bold</b> text,\n"
               "  a <a href=\"https://example.com/x\">link</a> and an entity &lt;tag&gt;.</p>"
               "<script>var a = '<p>';</script><ul><li>one</li><li>two</li></ul></div>\n");
    convert(state, page);
}
BENCHMARK(BM_TextOfAnOrdinaryPage)->Unit(benchmark::kMillisecond);

void BM_ParseResultsWithoutSnippets(benchmark::State &state)
{
    static const std::string page =
        filled("<div class=\"result\"><a class=\"result__a\" href=\"https://example.com/page\">"
               "Title</a></div>\n");
    parse(state, page);
}
BENCHMARK(BM_ParseResultsWithoutSnippets)->Unit(benchmark::kMillisecond);

void BM_ParseLinksWithoutTagEnds(benchmark::State &state)
{
    static const std::string page = filled("class=\"result__a\" href=\"x\" ") + ">";
    parse(state, page);
}
BENCHMARK(BM_ParseLinksWithoutTagEnds)->Unit(benchmark::kMillisecond);

void BM_ParseOrdinaryResults(benchmark::State &state)
{
    static const std::string page = filled(
        "<div class=\"result\"><h2><a class=\"result__a\" rel=\"nofollow\" "
        "href=\"//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Fdocs&amp;rut=1\">Example "
        "<b>Docs</b></a></h2><a class=\"result__snippet\" href=\"x\">The <b>official</b> docs "
        "&amp; guides</a></div>\n");
    parse(state, page);
}
BENCHMARK(BM_ParseOrdinaryResults)->Unit(benchmark::kMillisecond);

} // namespace
