/*
 * A checkable tab drawn as a rounded pill. Its size comes from the text plus fixed padding. On
 * first construction the file installs an accessibility factory that presents each TabButton as a
 * page tab. That tab's name is its text, it is selected while the button is checked, and it offers
 * a press action that clicks the button.
 */
#include "views/kit/TabButton.h"

#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

namespace {
// Used by sizeHint for the space around the text, horizontally and vertically.
constexpr int sidePadding = 20;
constexpr int verticalPadding = 10;

class TabAccessible final : public QAccessibleWidget
{
public:
    explicit TabAccessible(TabButton *tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return tab()->text();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // A tab always reports itself as selectable; whether it is selected follows the checked
        // state.
        state.selectable = true;
        state.selected = tab()->isChecked();
        return state;
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    // Pressing through a screen reader calls click(), which toggles the button and emits the same
    // signals as a mouse click.
    void doAction(const QString &action) override
    {
        if (action == QAccessibleActionInterface::pressAction())
            tab()->click();
    }

private:
    TabButton *tab() const { return static_cast<TabButton *>(widget()); }
};

// Qt asks each installed factory for an interface. Returning nullptr for every object that is not
// a TabButton leaves those objects to the other factories and to Qt's defaults.
QAccessibleInterface *tabFactory(const QString &, QObject *object)
{
    if (auto *tab = qobject_cast<TabButton *>(object))
        return new TabAccessible(tab);
    return nullptr;
}
}

TabButton::TabButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    // A function-local static runs its initialiser once per process, so the factory is installed
    // only by the first TabButton.
    static const bool installed = [] {
        QAccessible::installFactory(tabFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setText(text);
    setCheckable(true);
    setFont(TextStyle{.pixelSize = 12, .weight = QFont::Medium}.font());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A text 50 pixels wide with a font 16 pixels tall gives a size of 90×36.
QSize TabButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * sidePadding, metrics.height() + 2 * verticalPadding};
}

// The minimum equals the hint, so layouts never squeeze the text.
QSize TabButton::minimumSizeHint() const { return sizeHint(); }

void TabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A corner radius of 11 on a tab about 36 pixels tall gives nearly round ends.
    shape.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(shape, isChecked() ? Brand::ink() : Brand::surface());
    if (hasFocus()) {
        painter.setPen(QPen(Brand::muted(), 1.5));
        painter.drawPath(shape);
    }
    painter.setPen(isChecked() ? QColor(Qt::white) : Brand::muted());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
