/*
 * Loads the symbols as SVG files from the resource folder and keeps one parsed renderer per name
 * for the rest of the run. icon wraps a name in a SymbolIconEngine, which calls back into pixmap
 * for each rendering. pixmap draws the SVG into a transparent image and recolours it to the tint.
 * names lists the files in the folder.
 */
#include "views/kit/SymbolIcons.h"

#include "views/kit/SymbolIconEngine.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString folder = u":/voxtrel/symbols/"_s;

// Parsed drawings, kept for the run: the tray and the windows ask for the same few again and again.
QSvgRenderer *renderer(const QString &name)
{
    // The cache also keeps a null entry for a name whose file failed to load, so that file is not
    // parsed again on each request.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(name);
    if (found != renderers.constEnd())
        return found->get();
    auto loaded = std::make_shared<QSvgRenderer>(folder + name + u".svg"_s);
    // A renderer that failed to load is stored as null, and callers treat it as an unknown name.
    if (!loaded->isValid())
        loaded.reset();
    renderers.insert(name, loaded);
    return loaded.get();
}
}

namespace SymbolIcons {
QStringList names()
{
    QStringList names;
    for (const QString &file : QDir(folder).entryList({u"*.svg"_s}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

// An empty name is rejected before the cache is consulted.
bool contains(const QString &name) { return !name.isEmpty() && renderer(name) != nullptr; }

QIcon icon(const QString &name, const QColor &tint)
{
    if (!contains(name))
        return {};
    return QIcon(new SymbolIconEngine(name, tint));
}

QPixmap pixmap(const QString &name, const QColor &tint, QSize size, qreal devicePixelRatio)
{
    QSvgRenderer *drawing = renderer(name);
    if (!drawing || size.isEmpty())
        return {};
    // A size of 16×16 at ratio 1.5 gives an image of 24×24 device pixels.
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Square drawings stay square, centred in a box of another shape.
        const int side = std::min(pixels.width(), pixels.height());
        // For a 30×20 image, side is 20 and the square starts at x = 5.
        const QRectF square((pixels.width() - side) / 2.0, (pixels.height() - side) / 2.0, side, side);
        drawing->render(&painter, square);
        // Only the drawing's coverage is kept; its colour becomes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    // Setting the ratio makes the pixmap lay out at `size` logical pixels while it keeps its finer
    // pixels.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}
}
