/*
 * Finds speech models by looking through the subfolders of one folder and matching their names to
 * locale identifiers. Folder names and requested locales both go through parse(), so they are
 * compared as language and region, whatever their spelling. A folder counts as a model only when
 * filesIn() finds its files. supportedLocale() picks an identifier from the installed ones, and
 * load() turns such an identifier into a recognizer. The folder is read anew on each call, so
 * nothing is cached between them.
 */
#include "Platform/Speech/PocketSphinxModels.h"

#include "OndrixCore/Foundation/Error.h"
#include "Platform/Speech/PocketSphinxRecognizer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace ondrix {
namespace {

namespace fs = std::filesystem;

struct LocaleParts
{
    std::string language; // lower case
    std::string region;   // upper case; empty when not given
};

std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// "en_US.UTF-8" -> en, US; "zh-Hans-CN" -> zh, CN; "en" -> en, "".
LocaleParts parse(std::string identifier)
{
    identifier = identifier.substr(0, identifier.find_first_of(".@"));
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    LocaleParts parts;
    std::size_t start = 0;
    bool first = true;
    // The bound includes size() so that an empty identifier still gets one pass, giving an empty
    // language; substr() accepts a start equal to the size.
    while (start <= identifier.size()) {
        const std::size_t end = std::min(identifier.find('-', start), identifier.size());
        const std::string piece = identifier.substr(start, end - start);
        if (first) {
            parts.language = lower(piece);
            // Only the first later piece shaped like a region is taken, two letters or three
            // digits: "Hans" has four letters and is passed over, while "419" in "es-419" counts.
            first = false;
        } else if (parts.region.empty() &&
                   ((piece.size() == 2 && std::all_of(piece.begin(), piece.end(), ::isalpha)) ||
                    (piece.size() == 3 && std::all_of(piece.begin(), piece.end(), ::isdigit)))) {
            parts.region = upper(piece);
        }
        start = end + 1;
    }
    return parts;
}

std::string identifierOf(const LocaleParts &parts)
{
    return parts.region.empty() ? parts.language : parts.language + "-" + parts.region;
}

// The model folder's files, when all of them are there.
std::optional<PocketSphinxRecognizer::ModelFiles> filesIn(const fs::path &model)
{
    // The name is used as it stands on disk, not normalised: folder "en-us" must hold
    // "en-us/mdef", "cmudict-en-us.dict" and "en-us.lm.bin".
    const std::string name = model.filename().string();
    PocketSphinxRecognizer::ModelFiles files{(model / name).string(),
                                             (model / ("cmudict-" + name + ".dict")).string(),
                                             (model / (name + ".lm.bin")).string()};
    std::error_code error;
    if (!fs::is_regular_file(fs::path(files.acousticModel) / "mdef", error) ||
        !fs::is_regular_file(files.dictionary, error) ||
        !fs::is_regular_file(files.languageModel, error))
        return std::nullopt;
    return files;
}

} // namespace

PocketSphinxModels::PocketSphinxModels(std::string folder, std::optional<std::string> grammar)
    : m_folder(std::move(folder)), m_grammar(std::move(grammar))
{}

std::vector<std::string> PocketSphinxModels::installedLocales() const
{
    std::vector<std::string> locales;
    std::error_code error;
    // With the error_code overloads, a models folder that is missing or unreadable ends the loop
    // instead of throwing, so the list is just empty.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error) && filesIn(it->path()))
            locales.push_back(identifierOf(parse(it->path().filename().string())));
    }
    // Directory order is unspecified; sorting makes the language-only choice in supportedLocale()
    // repeatable.
    std::sort(locales.begin(), locales.end());
    return locales;
}

std::optional<std::string> PocketSphinxModels::supportedLocale(const std::string &locale)
{
    const LocaleParts wanted = parse(locale);
    if (wanted.language.empty())
        return std::nullopt;
    const std::vector<std::string> installed = installedLocales();
    // An exact match goes first, so "en" prefers a model without a region over "en-US".
    for (const std::string &candidate : installed) {
        const LocaleParts parts = parse(candidate);
        if (parts.language == wanted.language && parts.region == wanted.region)
            return candidate;
    }
    // Only a request without a region may settle for another one: with just "en-US" installed,
    // "en" finds it but "en_GB" finds nothing.
    if (wanted.region.empty()) {
        for (const std::string &candidate : installed) {
            if (parse(candidate).language == wanted.language)
                return candidate;
        }
    }
    return std::nullopt;
}

std::string PocketSphinxModels::systemLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        // A variable set to an empty string counts as unset, and the next one is tried.
        if (value && *value) {
            std::string identifier(value);
            return identifier.substr(0, identifier.find_first_of(".@"));
        }
    }
    return {};
}

std::shared_ptr<SpeechRecognizer> PocketSphinxModels::load(const std::string &locale)
{
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        // Both sides must agree on the region too: "en" does not load "en-US" here, so a
        // language-only locale has to go through supportedLocale() first.
        if (identifierOf(parse(it->path().filename().string())) != identifierOf(parse(locale)))
            continue;
        // An incomplete folder does not end the search, as another spelling of the same locale,
        // such as "en_US" beside "en-us", may be complete.
        if (const auto files = filesIn(it->path()))
            return std::make_shared<PocketSphinxRecognizer>(*files, m_grammar);
    }
    throw Error("No speech model for " + locale + " is installed.");
}

} // namespace ondrix
