/*
 * Maps an indicator value to its symbol, tint, status line and tooltip, with no state of its own.
 */
#include "shell/TrayAppearance.h"

using namespace Qt::StringLiterals;

namespace {
TrayAppearance::Tint tintOf(DictationIndicator indicator)
{
    switch (indicator.value()) {
    case DictationIndicator::recording:
        return TrayAppearance::Tint::red;
    case DictationIndicator::failed:
    case DictationIndicator::empty:
        return TrayAppearance::Tint::orange;
    // Every other value is drawn in the desktop's text colour.
    default:
        return TrayAppearance::Tint::label;
    }
}
}

TrayAppearance TrayAppearance::of(DictationIndicator indicator)
{
    const QString title = indicator.title();
    // An empty title gives "Voxtrel · Ready"; a title "Recording" with the detail "0:12" gives the
    // line "Voxtrel · Recording" and a tooltip with "0:12" on a second line.
    const QString line = u"Voxtrel · "_s + (title.isEmpty() ? u"Ready"_s : title);
    const QString detail = indicator.detail();
    return {indicator.symbol(), tintOf(indicator), line, detail.isEmpty() ? line : line + u'\n' + detail};
}
