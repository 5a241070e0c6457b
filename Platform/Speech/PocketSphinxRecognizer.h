#pragma once
// Speech recognition with pocketsphinx: one decoder, loaded from a model's files, owned by one
// worker thread that runs the recognition tasks one after another. Sound in another format is
// converted to the model's (16 kHz mono) first. Utterances are told apart by the decoder's voice
// activity detection: speech followed by half a second of silence ends one.
//
// Thread-safe: recognize() may be called from any thread; handlers run on the worker thread.

#include "OndrixCore/Foundation/ThreadOwner.h"
#include "Platform/Speech/SpeechRecognizer.h"

#include <memory>
#include <optional>
#include <string>

struct ps_decoder_s;
struct cmd_ln_s;

namespace ondrix {

class PocketSphinxRecognizer final : public SpeechRecognizer
{
public:
    // Where a model's parts lie.
    struct ModelFiles
    {
        std::string acousticModel; // a folder
        std::string dictionary;
        std::string languageModel;
    };

    // Loads the model (a second or two with its language model). With `grammar`, a JSGF grammar
    // replaces the language model: only its sentences are recognised, which makes the text exact.
    // Throws Error when the model or the grammar cannot be loaded.
    PocketSphinxRecognizer(const ModelFiles &files, const std::optional<std::string> &grammar);
    ~PocketSphinxRecognizer() override;
    PocketSphinxRecognizer(const PocketSphinxRecognizer &) = delete;
    PocketSphinxRecognizer &operator=(const PocketSphinxRecognizer &) = delete;

    AudioFormat audioFormat() const override { return m_format; }
    std::shared_ptr<RecognitionTask> recognize(Channel<AudioBuffer> sound, SpeechResultKind kind,
                                               SpeechHandlers handlers) override;

private:
    struct Job;
    struct DecoderDeleter
    {
        void operator()(ps_decoder_s *decoder) const;
    };
    struct ConfigDeleter
    {
        void operator()(cmd_ln_s *config) const;
    };

    void work(std::stop_token stop);
    void decode(Job &job, std::stop_token stop);

    std::unique_ptr<cmd_ln_s, ConfigDeleter> m_config;
    std::unique_ptr<ps_decoder_s, DecoderDeleter> m_decoder; // Used only on the worker thread.
    AudioFormat m_format;
    Channel<Job> m_jobs;
    ThreadOwner m_threads; // last: the worker, the decoder's only user, goes first
};

} // namespace ondrix
