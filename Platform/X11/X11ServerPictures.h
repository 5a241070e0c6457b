#pragma once
// Pictures kept as pixmaps of 32-bit depth on the X server, on a display connection of its own:
// each is sent once (PutImage) and shown with one CopyArea into a window of that depth (an ARGB
// window), with another laid over it by one Composite of the RENDER extension, flushed and
// never waited for. A
// window of another depth gets none: its pixels could not take the alpha channel. Errors (a window
// that went) are absorbed. Confined to one thread.

#include "Platform/ServerPictures.h"
#include "Platform/X11/OwnDisplayOnDemand.h"

#include <map>
#include <optional>
#include <string>

struct _XDisplay;
struct _XGC;

namespace ondrix {

class X11ServerPictures final : public ServerPictures
{
public:
    // Connects to `displayName` (nullopt: $DISPLAY) at the first request.
    explicit X11ServerPictures(std::optional<std::string> displayName = std::nullopt);
    // Frees every picture and closes the connection.
    ~X11ServerPictures() override;

    X11ServerPictures(const X11ServerPictures &) = delete;
    X11ServerPictures &operator=(const X11ServerPictures &) = delete;

    PictureID keep(WindowID window, const std::uint32_t *pixels, int width, int height,
                   int stride) override;
    bool show(WindowID window, PictureID picture, int x, int y) override;
    bool showLayered(WindowID window, PictureID picture, PictureID over, int x, int y) override;
    void drop(PictureID picture) override;

private:
    struct Picture
    {
        int width = 0;
        int height = 0;
        unsigned long rendered = 0; // its RENDER picture, made when first laid over a window
    };

    _XDisplay *display();
    // The graphics context for 32-bit drawables, made on the first of them.
    _XGC *contextFor(unsigned long drawable);
    // Whether `window` has an alpha channel (32 bits deep), asked once for each window.
    bool takesAlpha(WindowID window);
    // The RENDER picture of `window`, made at its first use; 0 when RENDER cannot draw there.
    unsigned long renderedWindow(WindowID window);

    OwnDisplayOnDemand m_connection; // closed after the pictures are freed
    _XGC *m_gc = nullptr;            // for 32-bit drawables, made with the first picture
    std::map<WindowID, bool> m_windowsTakingAlpha;
    std::map<PictureID, Picture> m_pictures;             // by pixmap
    std::map<WindowID, unsigned long> m_renderedWindows; // RENDER pictures of windows, or 0
};

} // namespace ondrix
