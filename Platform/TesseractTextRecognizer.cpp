#include "Platform/TesseractTextRecognizer.h"

#include "OndrixCore/Foundation/Error.h"
#include "OndrixCore/Foundation/Text.h"

#include <memory>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace ondrix {

std::shared_ptr<TextRecognizer> TextRecognizer::english()
{
    return std::make_shared<TesseractTextRecognizer>();
}

std::vector<RecognizedLine> TesseractTextRecognizer::recognizeLines(const RGBImage &picture)
{
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 3)
        return {};

    tesseract::TessBaseAPI engine;
    // Said before Init, so that the engine's setup messages stay out of our standard error.
    engine.SetVariable("debug_file", "/dev/null");
    if (engine.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
        throw Error("Text recognition is not available: tesseract's English data is missing.");
    engine.SetPageSegMode(tesseract::PSM_AUTO);
    engine.SetImage(picture.pixels.data(), picture.width, picture.height, 3, picture.width * 3);
    // Captures are taken at twice the size of the screen's points, as on a display of 144 dots
    // per inch; saying so spares the engine a guess from the picture.
    engine.SetSourceResolution(144);
    if (engine.Recognize(nullptr) != 0)
        throw Error("Text recognition failed.");

    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> iterator(engine.GetIterator());
    if (!iterator)
        return lines;
    constexpr auto level = tesseract::RIL_TEXTLINE;
    do {
        std::unique_ptr<char[]> text(iterator->GetUTF8Text(level));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !iterator->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        RecognizedLine line;
        line.text = trimmingWhitespaceAndNewlines(text.get());
        if (line.text.empty())
            continue;
        line.box = Rect(left, top, right - left, bottom - top);
        lines.push_back(std::move(line));
    } while (iterator->Next(level));
    engine.End();
    return lines;
}

} // namespace ondrix
