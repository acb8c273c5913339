/*
 * Each colour is built once, in a function-local static, on first call. It is returned by
 * reference, so every caller shares the same instance.
 */
#include "views/kit/Brand.h"

namespace Brand {
const QColor &ink()
{
    static const QColor colour = QColor::fromRgbF(0.067f, 0.067f, 0.071f);
    return colour;
}

const QColor &muted()
{
    static const QColor colour = QColor::fromRgbF(0.43f, 0.43f, 0.45f);
    return colour;
}

const QColor &line()
{
    static const QColor colour = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
    return colour;
}

const QColor &surface()
{
    static const QColor colour = QColor::fromRgbF(0.97f, 0.97f, 0.97f);
    return colour;
}

const QColor &recording()
{
    static const QColor colour = QColor::fromRgbF(0.78f, 0.23f, 0.15f);
    return colour;
}
}
