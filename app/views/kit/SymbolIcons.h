#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The program's own single-colour symbols, one per symbol name used by the windows and the
// tray ("mic", "checkmark", "exclamationmark.circle.fill", …). Each is drawn from an SVG of
// the program's resources in the colour the caller asks for, sharp at every size and screen
// density. GUI thread only.
namespace SymbolIcons {
// Every symbol name there is a drawing for.
QStringList names();
bool contains(const QString &name);

// The symbol in `tint`; disabled icons are drawn at 40 % of the tint's opacity. An unknown
// name gives a null icon.
QIcon icon(const QString &name, const QColor &tint);

// The symbol in `tint` fitted into `size` device-independent pixels at the given device pixel
// ratio, on a transparent background. An unknown name gives a null pixmap.
QPixmap pixmap(const QString &name, const QColor &tint, QSize size, qreal devicePixelRatio = 1.0);
}
