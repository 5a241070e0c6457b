#include "Platform/OnDeviceSpeechModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace ondrix {

TEST(OnDeviceSpeechModel, IsInstalledOnlyWithAllThreeParts)
{
    struct Case
    {
        const char *name;
        bool acoustic, language, dictionary;
    };
    const Case cases[] = {
        {"all three", true, true, true},
        {"no acoustic model", false, true, true},
        {"no language model", true, false, true},
        {"no dictionary", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir folder;
        const OnDeviceSpeechModel model{folder / "en-us", folder / "en-us.lm.bin",
                                        folder / "cmudict-en-us.dict"};
        if (c.acoustic)
            std::filesystem::create_directory(model.acousticModel);
        if (c.language)
            test::writeFile(model.languageModel, "lm");
        if (c.dictionary)
            test::writeFile(model.dictionary, "hello HH AH L OW\n");
        EXPECT_EQ(model.installed(), c.acoustic && c.language && c.dictionary);
    }
}

} // namespace ondrix
