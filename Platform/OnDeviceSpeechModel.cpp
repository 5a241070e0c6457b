#include "Platform/OnDeviceSpeechModel.h"

#include <system_error>

namespace ondrix {

OnDeviceSpeechModel OnDeviceSpeechModel::english()
{
    const std::filesystem::path folder = "/usr/share/pocketsphinx/model/en-us";
    return {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"};
}

bool OnDeviceSpeechModel::installed() const
{
    std::error_code error;
    return std::filesystem::is_directory(acousticModel, error) &&
           std::filesystem::is_regular_file(languageModel, error) &&
           std::filesystem::is_regular_file(dictionary, error);
}

} // namespace ondrix
