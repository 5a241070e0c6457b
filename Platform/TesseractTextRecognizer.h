#pragma once
// Text recognition with tesseract: English, its neural-network (LSTM) engine, automatic page
// layout. Each call sets up an engine of its own (a fraction of a second), so calls may run on
// any threads at once.

#include "Platform/TextRecognizer.h"

namespace ondrix {

class TesseractTextRecognizer final : public TextRecognizer
{
public:
    // Lines as tesseract finds them, in its own reading order; lines without any text are left
    // out. Throws Error when the English data is missing or recognition fails.
    std::vector<RecognizedLine> recognizeLines(const RGBImage &picture) override;
};

} // namespace ondrix
