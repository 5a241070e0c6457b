#pragma once
// Pictures the display server keeps, copied into a window of ours when asked: an animation whose
// frames come back again and again (the companion's breathing halo) shows each one with a single
// request, instead of painting it and sending its pixels through the toolkit every time; a kept
// picture can also be shown with another laid over it (the turning spinner over the breathing
// halo). Requests are never waited for. Confined to one thread.

#include <cstdint>

namespace ondrix {

class ServerPictures
{
public:
    // The display server's identifier of a native window (an X11 window id).
    using WindowID = std::uint64_t;
    // A picture kept; 0 is none.
    using PictureID = std::uint64_t;

    virtual ~ServerPictures() = default;

    // Hands `pixels` (premultiplied ARGB, one 32-bit value a pixel, `width` × `height`, rows
    // `stride` bytes apart) to the server to keep, ready to be shown in `window`. 0 when it
    // cannot be done: no display, or a window without an alpha channel.
    virtual PictureID keep(WindowID window, const std::uint32_t *pixels, int width, int height,
                           int stride) = 0;

    // Puts the kept picture's pixels into `window` with their top-left corner at (x, y) in the
    // window, replacing what was there, in one request without waiting for an answer. False
    // when it could not be sent.
    virtual bool show(WindowID window, PictureID picture, int x, int y) = 0;

    // Puts the kept `picture` into `window` as show() does and lays the kept picture `over` over
    // it: each pixel of `over` blended over the one under it by its alpha (premultiplied
    // "over"). Two requests, sent together, without waiting for an answer. False when they could
    // not be sent.
    virtual bool showLayered(WindowID window, PictureID picture, PictureID over, int x, int y) = 0;

    // Lets the server free a picture no longer wanted. Unknown ones are ignored.
    virtual void drop(PictureID picture) = 0;
};

} // namespace ondrix
