#pragma once
// A text link of a window ("Get a key", "Get your OpenAI key →"): a flat button in the link
// colour with a pointing-hand cursor that opens its web address in the default browser. Only
// http and https addresses are opened (see browserLinkOpener). GUI thread only.

#include "OndrixApp/Services/LinkOpener.h"

#include <QPushButton>
#include <QString>
#include <string>

namespace ondrix {

class LinkButton final : public QPushButton
{
    Q_OBJECT

public:
    // Opens `address` through `opener` when clicked; the browser's opener when none is given.
    LinkButton(const QString &text, std::string address, QWidget *parent = nullptr,
               LinkOpener opener = {});

    const std::string &address() const { return m_address; }
    void setAddress(std::string address) { m_address = std::move(address); }

private:
    std::string m_address;
    LinkOpener m_opener;
};

} // namespace ondrix
