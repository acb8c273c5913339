/*
 * Marks widgets as decorative with a dynamic property, and on the first mark installs an
 * accessibility factory. The factory gives each marked widget a Graphic interface that reports
 * itself invisible. For unmarked widgets it returns null.
 */
#include "views/kit/Decoration.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {
constexpr char decorativeProperty[] = "voxtrelDecorative";

class DecorativeAccessible final : public QAccessibleWidget
{
public:
    explicit DecorativeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface *decorativeFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // A null result leaves the widget to Qt's other factories and default interfaces.
    if (widget && Decoration::isDecorative(*widget))
        return new DecorativeAccessible(widget);
    return nullptr;
}
}

namespace Decoration {
void markDecorative(QWidget &widget)
{
    // The static initialiser installs the factory exactly once, on the first call, however many
    // widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(decorativeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget.setProperty(decorativeProperty, true);
}

bool isDecorative(const QWidget &widget) { return widget.property(decorativeProperty).toBool(); }
}
