#pragma once

class QWidget;

// Widgets that only decorate (the mark, a status symbol) are kept from screen readers: their
// accessible object reports itself invisible, which assistive tools skip.
namespace Decoration {
void markDecorative(QWidget &widget);
bool isDecorative(const QWidget &widget);
}
