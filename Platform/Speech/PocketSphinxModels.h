#pragma once
// The pocketsphinx models installed on the machine, one folder per language in the models folder
// (Debian's pocketsphinx-en-us puts "en-us" in /usr/share/pocketsphinx/model): the acoustic model
// in a folder of the same name, the pronouncing dictionary "cmudict-<name>.dict" and the language
// model "<name>.lm.bin" beside it. Locale identifiers match case-insensitively with "_" and "-"
// alike ("en_US" is "en-US"); an encoding or modifier ("en_US.UTF-8", "de_DE@euro") is ignored.
//
// Thread-safe: the object holds only its settings; each load makes a recognizer of its own.

#include "Platform/Speech/SpeechRecognizer.h"

#include <optional>
#include <string>
#include <vector>

namespace ondrix {

class PocketSphinxModels final : public SpeechModels
{
public:
    static constexpr const char *kDefaultFolder = "/usr/share/pocketsphinx/model";

    // Models in `folder`. With `grammar` (JSGF), every recognizer loaded recognises only its
    // sentences, in place of the language model.
    explicit PocketSphinxModels(std::string folder = kDefaultFolder,
                                std::optional<std::string> grammar = std::nullopt);

    // The installed models' identifiers ("en-US"), sorted.
    std::vector<std::string> installedLocales() const;

    // An installed model of the same language and region; a locale that names only a language
    // takes the first installed model of that language.
    std::optional<std::string> supportedLocale(const std::string &locale) override;

    // LC_ALL, else LC_MESSAGES, else LANG, without encoding or modifier; "" when none is set.
    std::string systemLocale() override;

    // Throws Error when `locale` has no installed model or the model cannot be loaded.
    std::shared_ptr<SpeechRecognizer> load(const std::string &locale) override;

private:
    std::string m_folder;
    std::optional<std::string> m_grammar;
};

} // namespace ondrix
