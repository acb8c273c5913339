#pragma once

#include <QColor>

// The program's five colours, in sRGB at full opacity. Every window uses the light
// appearance, so they never adapt to a dark desktop theme.
namespace Brand {
const QColor &ink();       // body text, prominent buttons, the selected tab, the mark
const QColor &muted();     // secondary and help texts
const QColor &line();      // hairlines, card borders, dividers
const QColor &surface();   // card backgrounds, unselected tabs, the close button
const QColor &recording(); // the recording state and error texts
}
