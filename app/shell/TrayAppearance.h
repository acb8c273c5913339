#pragma once

#include "DictationIndicator.h"

#include <QString>

// How the tray item shows one indicator value; a pure function of the value.
struct TrayAppearance
{
    // The colour the symbol is drawn in: the desktop's text colour unless the value needs
    // attention.
    enum class Tint { label, red, orange };

    QString symbol;
    Tint tint = Tint::label;
    // "Voxtrel · " and the headline ("Ready" at rest): the menu's status line and the icon's
    // accessible description.
    QString line;
    // The line, and the value's detail on a second line when it has one.
    QString toolTip;

    static TrayAppearance of(DictationIndicator indicator);

    friend bool operator==(const TrayAppearance &, const TrayAppearance &) = default;
};
