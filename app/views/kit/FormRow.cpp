/*
 * Lays a label and its control out in a row, pushed left by a trailing stretch. The label becomes
 * the control's buddy, and its text becomes the control's accessible name.
 */
#include "views/kit/FormRow.h"

#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

FormRow::FormRow(const QString &label, QWidget *control, QWidget *parent) : QWidget(parent), m_label(new QLabel(label))
{
    TextStyle{.pixelSize = 13, .colour = Brand::ink()}.applyTo(*m_label);
    // As buddy, a mnemonic in the label moves focus to the control.
    m_label->setBuddy(control);
    control->setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_label);
    row->addWidget(control);
    row->addStretch(1);
}
