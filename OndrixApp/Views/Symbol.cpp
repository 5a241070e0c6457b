/*
 * Looks symbol names up in one fixed table and turns a match into a QIcon whose picture is
 * rendered from an SVG on demand. Symbol::icon finds the entry and gives its resource path and the
 * tint to an icon engine; Qt then calls that engine for each size, mode and scale it needs. The
 * engine's paint and pixmap methods all end in render, which draws the SVG and replaces its
 * colours. symbolLabel builds on Symbol::icon and keeps one finished pixmap. The table is
 * constant, and copies of an engine share the parsed SVG.
 */
#include "OndrixApp/Views/Symbol.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <memory>

namespace ondrix {

Q_LOGGING_CATEGORY(symbolLog, "ondrix.symbol")

namespace {

// A symbol is either a theme icon (its freedesktop name) or a drawing in our resources.
struct Entry
{
    const char *name;
    const char *themeName; // nullptr: drawn from `resource`
    const char *resource;
};

// A new symbol needs a line here and an SVG in the resources under the path given; the array's
// length follows from the list. The order carries no meaning, since names() sorts its result.
// Names must be unique: find stops at the first match, while names() would list both.
constexpr std::array kEntries = {
    Entry{"arrow.clockwise", nullptr, ":/Symbols/arrow.clockwise.svg"},
    Entry{"arrow.down.right.circle", nullptr, ":/Symbols/arrow.down.right.circle.svg"},
    Entry{"arrow.up.circle.fill", nullptr, ":/Symbols/arrow.up.circle.fill.svg"},
    Entry{"arrow.up.right", nullptr, ":/Symbols/arrow.up.right.svg"},
    Entry{"bolt", nullptr, ":/Symbols/bolt.svg"},
    Entry{"bolt.fill", nullptr, ":/Symbols/bolt.fill.svg"},
    Entry{"brain", nullptr, ":/Symbols/brain.svg"},
    Entry{"bubble.left.and.text.bubble.right", nullptr,
          ":/Symbols/bubble.left.and.text.bubble.right.svg"},
    Entry{"calendar", nullptr, ":/Symbols/calendar.svg"},
    Entry{"chart.bar.fill", nullptr, ":/Symbols/chart.bar.fill.svg"},
    Entry{"checklist", nullptr, ":/Symbols/checklist.svg"},
    Entry{"checkmark", nullptr, ":/Symbols/checkmark.svg"},
    Entry{"checkmark.circle", nullptr, ":/Symbols/checkmark.circle.svg"},
    Entry{"checkmark.circle.fill", nullptr, ":/Symbols/checkmark.circle.fill.svg"},
    Entry{"checkmark.seal.fill", nullptr, ":/Symbols/checkmark.seal.fill.svg"},
    Entry{"chevron.left.forwardslash.chevron.right", nullptr,
          ":/Symbols/chevron.left.forwardslash.chevron.right.svg"},
    Entry{"circle", nullptr, ":/Symbols/circle.svg"},
    Entry{"circle.dashed", nullptr, ":/Symbols/circle.dashed.svg"},
    Entry{"circle.dotted", nullptr, ":/Symbols/circle.dotted.svg"},
    Entry{"circle.hexagongrid.circle", nullptr, ":/Symbols/circle.hexagongrid.circle.svg"},
    Entry{"clock", nullptr, ":/Symbols/clock.svg"},
    Entry{"cloud.fill", nullptr, ":/Symbols/cloud.fill.svg"},
    Entry{"cursorarrow.click.2", nullptr, ":/Symbols/cursorarrow.click.2.svg"},
    Entry{"doc.on.doc", nullptr, ":/Symbols/doc.on.doc.svg"},
    Entry{"doc.text.fill", nullptr, ":/Symbols/doc.text.fill.svg"},
    Entry{"envelope", nullptr, ":/Symbols/envelope.svg"},
    Entry{"envelope.badge.fill", nullptr, ":/Symbols/envelope.badge.fill.svg"},
    Entry{"envelope.fill", nullptr, ":/Symbols/envelope.fill.svg"},
    Entry{"exclamationmark.circle", nullptr, ":/Symbols/exclamationmark.circle.svg"},
    Entry{"exclamationmark.circle.fill", nullptr, ":/Symbols/exclamationmark.circle.fill.svg"},
    Entry{"exclamationmark.shield.fill", nullptr, ":/Symbols/exclamationmark.shield.fill.svg"},
    Entry{"exclamationmark.triangle", nullptr, ":/Symbols/exclamationmark.triangle.svg"},
    Entry{"exclamationmark.triangle.fill", nullptr, ":/Symbols/exclamationmark.triangle.fill.svg"},
    Entry{"externaldrive.fill", nullptr, ":/Symbols/externaldrive.fill.svg"},
    Entry{"eye", nullptr, ":/Symbols/eye.svg"},
    Entry{"eye.fill", nullptr, ":/Symbols/eye.fill.svg"},
    Entry{"folder", nullptr, ":/Symbols/folder.svg"},
    Entry{"gearshape", nullptr, ":/Symbols/gearshape.svg"},
    Entry{"gearshape.2", nullptr, ":/Symbols/gearshape.2.svg"},
    Entry{"hand.raised.fill", nullptr, ":/Symbols/hand.raised.fill.svg"},
    Entry{"info.circle", nullptr, ":/Symbols/info.circle.svg"},
    Entry{"key", nullptr, ":/Symbols/key.svg"},
    Entry{"keyboard", nullptr, ":/Symbols/keyboard.svg"},
    Entry{"line.3.horizontal", nullptr, ":/Symbols/line.3.horizontal.svg"},
    Entry{"lock.shield", nullptr, ":/Symbols/lock.shield.svg"},
    Entry{"magnifyingglass", nullptr, ":/Symbols/magnifyingglass.svg"},
    Entry{"map", nullptr, ":/Symbols/map.svg"},
    Entry{"mic", nullptr, ":/Symbols/mic.svg"},
    Entry{"mic.fill", nullptr, ":/Symbols/mic.fill.svg"},
    Entry{"moon.fill", nullptr, ":/Symbols/moon.fill.svg"},
    Entry{"number", nullptr, ":/Symbols/number.svg"},
    Entry{"pencil", nullptr, ":/Symbols/pencil.svg"},
    Entry{"person.2.badge.gearshape.fill", nullptr, ":/Symbols/person.2.badge.gearshape.fill.svg"},
    Entry{"person.crop.rectangle.stack.fill", nullptr,
          ":/Symbols/person.crop.rectangle.stack.fill.svg"},
    Entry{"person.crop.square.fill", nullptr, ":/Symbols/person.crop.square.fill.svg"},
    Entry{"photo", nullptr, ":/Symbols/photo.svg"},
    Entry{"play.fill", nullptr, ":/Symbols/play.fill.svg"},
    Entry{"play.rectangle", nullptr, ":/Symbols/play.rectangle.svg"},
    Entry{"plus", nullptr, ":/Symbols/plus.svg"},
    Entry{"questionmark.bubble", nullptr, ":/Symbols/questionmark.bubble.svg"},
    Entry{"questionmark.circle", nullptr, ":/Symbols/questionmark.circle.svg"},
    Entry{"sparkles", nullptr, ":/Symbols/sparkles.svg"},
    Entry{"square.and.pencil", nullptr, ":/Symbols/square.and.pencil.svg"},
    Entry{"square.grid.2x2", nullptr, ":/Symbols/square.grid.2x2.svg"},
    Entry{"stop.circle.fill", nullptr, ":/Symbols/stop.circle.fill.svg"},
    Entry{"sun.horizon.fill", nullptr, ":/Symbols/sun.horizon.fill.svg"},
    Entry{"tablecells.fill", nullptr, ":/Symbols/tablecells.fill.svg"},
    Entry{"text.insert", nullptr, ":/Symbols/text.insert.svg"},
    Entry{"trash", nullptr, ":/Symbols/trash.svg"},
    Entry{"tray", nullptr, ":/Symbols/tray.svg"},
    Entry{"tray.full.fill", nullptr, ":/Symbols/tray.full.fill.svg"},
    Entry{"wand.and.stars", nullptr, ":/Symbols/wand.and.stars.svg"},
    Entry{"xmark", nullptr, ":/Symbols/xmark.svg"},
    Entry{"xmark.circle", nullptr, ":/Symbols/xmark.circle.svg"},
    Entry{"xmark.circle.fill", nullptr, ":/Symbols/xmark.circle.fill.svg"},
};

// Compares the whole name exactly, case included, from the start of the table. The pointer leads
// into the constant table, so it stays valid for the life of the program; null means that no entry
// matches.
const Entry *find(const QString &name)
{
    const auto found = std::find_if(kEntries.begin(), kEntries.end(),
                                    [&](const Entry &entry) { return name == entry.name; });
    return found == kEntries.end() ? nullptr : &*found;
}

// Draws one of our SVG symbols as a silhouette in a single colour, at whatever size Qt asks for.
class TintedSymbolEngine final : public QIconEngine
{
public:
    // The renderer loads from m_resource, not from the parameter, which has been moved from by
    // then. This relies on m_resource being declared before m_renderer, because members are
    // initialised in the order of their declaration.
    TintedSymbolEngine(QString resource, QColor tint)
        : m_resource(std::move(resource)), m_tint(std::move(tint)),
          m_renderer(std::make_shared<QSvgRenderer>(m_resource))
    {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The image is made in device pixels, so it stays sharp when drawn into the logical rect:
        // a 32 by 32 rect at ratio 2 gets a 64 by 64 image, which covers exactly 64 by 64 device
        // pixels on an unscaled painter.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage image = render(rect.size(), ratio, mode);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return QPixmap::fromImage(render(size, 1.0, mode));
    }

    // Takes `size` in logical units: 32 by 32 at scale 2 gives 64 by 64 pixels, marked with ratio
    // 2.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return QPixmap::fromImage(render(size, scale, mode));
    }

    // A vector drawing has no largest or preferred size, so whatever is asked for is granted.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    // The copy points to the same renderer, so cloning does not parse the SVG again. The caller
    // owns the new engine.
    QIconEngine *clone() const override { return new TintedSymbolEngine(*this); }

    QString key() const override { return QStringLiteral("ondrix-symbol"); }

    // QIcon::isNull asks this, so a known name whose SVG is absent or does not parse still gives a
    // null icon.
    bool isNull() override { return !m_renderer->isValid(); }

private:
    // The drawing's shape filled with the tint: the SVG gives the coverage, the tint the colour.
    QImage render(const QSize &size, qreal ratio, QIcon::Mode mode) const
    {
        // Rounded to the nearest whole pixel: 15 by 15 at ratio 1.5 is 22.5 and becomes 23. An
        // empty size is raised to 1 by 1 below, because a painter cannot work on an image without
        // pixels.
        const QSize pixels = (QSizeF(size) * ratio).toSize();
        QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels. They must be transparent before drawing, as the
        // tinting step takes the alpha found here for the shape.
        image.fill(Qt::transparent);
        // Set before the painter starts, so that all drawing below uses logical coordinates.
        // Without it, at ratio 2 the shape would fill only the top left quarter of the image.
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        // From here on a fill keeps the alpha already in the image and replaces its colour. A
        // pixel the SVG covers by half ends up as the tint at half strength, and an untouched
        // pixel stays transparent. Set before the SVG is rendered, this mode would leave nothing,
        // as the image is still empty then.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The palette is read at each rendering, so an icon without a tint takes the current text
        // colour whenever it is drawn again.
        QColor colour =
            m_tint.isValid() ? m_tint : QGuiApplication::palette().color(QPalette::Text);
        // Scales the tint's own alpha instead of replacing it: an opaque tint drops to 0.4, one at
        // 0.5 to 0.2. The other modes look like the normal one.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4f);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), colour);
        // The painter would otherwise still be active on the image while it is being returned.
        painter.end();
        return image;
    }

    QString m_resource;
    // Invalid means the palette's text colour, chosen in render.
    QColor m_tint;
    std::shared_ptr<QSvgRenderer> m_renderer; // shared by clones; read-only after loading
};

} // namespace

// Consults the table only and loads nothing; whether the drawing itself loads shows in the icon's
// isNull.
bool Symbol::isKnown(const QString &name)
{
    return find(name) != nullptr;
}

QStringList Symbol::names()
{
    QStringList result;
    for (const Entry &entry : kEntries)
        result.append(QString::fromLatin1(entry.name));
    result.sort();
    return result;
}

QIcon Symbol::icon(const QString &name, const QColor &tint)
{
    const Entry *entry = find(name);
    if (!entry) {
        qCCritical(symbolLog) << "unknown symbol" << name;
        return QIcon();
    }
    if (entry->themeName)
        return QIcon::fromTheme(QString::fromLatin1(entry->themeName));
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedSymbolEngine(QString::fromLatin1(entry->resource), tint));
}

// The pixmap is rendered once, for the label's pixel ratio at this moment, so a later change of
// palette or screen does not redraw it. With side 16 at ratio 2 it holds 32 by 32 pixels. An
// unknown name still gives a label of the full size, with no picture but with the property set.
QLabel *symbolLabel(const QString &name, const QColor &tint, int side, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFixedSize(side, side);
    label->setPixmap(
        Symbol::icon(name, tint).pixmap(QSize(side, side), label->devicePixelRatioF()));
    label->setProperty("symbolName", name);
    return label;
}

} // namespace ondrix
