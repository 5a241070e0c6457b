#include "Platform/X11/X11ServerPictures.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

namespace ondrix {

namespace {

constexpr int kAlphaDepth = 32;

// An image that only describes the caller's pixels: the server is given them in our byte order
// and converts them if it keeps another. False when Xlib refuses the description.
bool describe(XImage &image, const std::uint32_t *pixels, int width, int height, int stride)
{
    image.width = width;
    image.height = height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char *>(const_cast<std::uint32_t *>(pixels));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = kAlphaDepth;
    image.bytes_per_line = stride;
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0x00ff00;
    image.blue_mask = 0x0000ff;
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are read as little-endian");
    return XInitImage(&image) != 0;
}

} // namespace

X11ServerPictures::X11ServerPictures(std::optional<std::string> displayName)
    : m_connection(std::move(displayName))
{}

X11ServerPictures::~X11ServerPictures()
{
    Display *connection = m_connection.ifOpen();
    if (!connection)
        return;
    for (const auto &[pixmap, picture] : m_pictures) {
        if (picture.rendered)
            XRenderFreePicture(connection, picture.rendered);
        XFreePixmap(connection, Pixmap(pixmap));
    }
    for (const auto &[window, rendered] : m_renderedWindows) {
        if (rendered)
            XRenderFreePicture(connection, rendered);
    }
    if (m_gc)
        XFreeGC(connection, m_gc);
}

Display *X11ServerPictures::display()
{
    return m_connection.get();
}

bool X11ServerPictures::takesAlpha(WindowID window)
{
    const auto known = m_windowsTakingAlpha.find(window);
    if (known != m_windowsTakingAlpha.end())
        return known->second;
    XWindowAttributes attributes{};
    const bool takes = XGetWindowAttributes(display(), Window(window), &attributes) != 0 &&
                       attributes.depth == kAlphaDepth;
    m_windowsTakingAlpha[window] = takes;
    return takes;
}

_XGC *X11ServerPictures::contextFor(unsigned long drawable)
{
    if (!m_gc) {
        // Without graphics exposures: every copy would queue a NoExpose event nobody reads.
        XGCValues values{};
        values.graphics_exposures = False;
        m_gc = XCreateGC(display(), drawable, GCGraphicsExposures, &values);
    }
    return m_gc;
}

ServerPictures::PictureID X11ServerPictures::keep(WindowID window, const std::uint32_t *pixels,
                                                  int width, int height, int stride)
{
    Display *connection = display();
    if (!connection || width <= 0 || height <= 0 || !takesAlpha(window))
        return 0;
    XImage image{};
    if (!describe(image, pixels, width, height, stride))
        return 0;
    const Pixmap pixmap =
        XCreatePixmap(connection, Window(window), unsigned(width), unsigned(height), kAlphaDepth);
    XPutImage(connection, pixmap, contextFor(pixmap), &image, 0, 0, 0, 0, unsigned(width),
              unsigned(height));
    XFlush(connection);
    m_pictures[pixmap] = {width, height};
    return pixmap;
}

bool X11ServerPictures::show(WindowID window, PictureID picture, int x, int y)
{
    Display *connection = m_connection.ifOpen();
    const auto found = m_pictures.find(picture);
    if (!connection || found == m_pictures.end())
        return false;
    XCopyArea(connection, Pixmap(picture), Window(window), m_gc, 0, 0,
              unsigned(found->second.width), unsigned(found->second.height), x, y);
    XFlush(connection);
    return true;
}

unsigned long X11ServerPictures::renderedWindow(WindowID window)
{
    const auto known = m_renderedWindows.find(window);
    if (known != m_renderedWindows.end())
        return known->second;
    Display *connection = display();
    unsigned long rendered = 0;
    int event = 0;
    int error = 0;
    XWindowAttributes attributes{};
    if (connection && XRenderQueryExtension(connection, &event, &error) &&
        XGetWindowAttributes(connection, Window(window), &attributes) &&
        attributes.depth == kAlphaDepth) {
        if (const XRenderPictFormat *format =
                XRenderFindVisualFormat(connection, attributes.visual))
            rendered = XRenderCreatePicture(connection, Window(window), format, 0, nullptr);
    }
    m_renderedWindows[window] = rendered;
    return rendered;
}

bool X11ServerPictures::showLayered(WindowID window, PictureID picture, PictureID over, int x,
                                    int y)
{
    Display *connection = m_connection.ifOpen();
    const auto under = m_pictures.find(picture);
    const auto above = m_pictures.find(over);
    if (!connection || under == m_pictures.end() || above == m_pictures.end())
        return false;
    const unsigned long target = renderedWindow(window);
    if (!target)
        return false;
    Picture &layer = above->second;
    if (!layer.rendered) {
        const XRenderPictFormat *format = XRenderFindStandardFormat(connection, PictStandardARGB32);
        if (!format)
            return false;
        layer.rendered = XRenderCreatePicture(connection, Pixmap(over), format, 0, nullptr);
    }
    XCopyArea(connection, Pixmap(picture), Window(window), m_gc, 0, 0,
              unsigned(under->second.width), unsigned(under->second.height), x, y);
    XRenderComposite(connection, PictOpOver, layer.rendered, 0, target, 0, 0, 0, 0, x, y,
                     unsigned(layer.width), unsigned(layer.height));
    XFlush(connection);
    return true;
}

void X11ServerPictures::drop(PictureID picture)
{
    Display *connection = m_connection.ifOpen();
    const auto found = m_pictures.find(picture);
    if (!connection || found == m_pictures.end())
        return;
    if (found->second.rendered)
        XRenderFreePicture(connection, found->second.rendered);
    m_pictures.erase(found);
    XFreePixmap(connection, Pixmap(picture));
    XFlush(connection);
}

} // namespace ondrix
