/*
 * Maps each indicator case to its tray title, detail, symbol name and working flag through one
 * constant table indexed by the case's value.
 */
#include "DictationIndicator.h"

#include <QHashFunctions>

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct Presentation
{
    QStringView title;
    QStringView detail;
    QStringView symbol;
    bool isWorking;
};

// Eleven rows in the order of DictationIndicator::Case; a new case needs a row at the same
// position. The hidden row has empty texts.
constexpr std::array<Presentation, 11> presentations{{
    {u"", u"", u"waveform", false},
    {u"Connecting…", u"Getting ready for your voice", u"hourglass", true},
    {u"Listening", u"Press your shortcut to stop", u"circle.fill", true},
    {u"Transcribing…", u"Finishing your last words", u"hourglass", true},
    {u"Pasting your text…", u"Into your selected text field", u"hourglass", true},
    {u"Done · text delivered", u"Also on your clipboard · Ctrl+V", u"checkmark", false},
    {u"Done · text copied", u"Press Ctrl+V to paste into a text field", u"checkmark", false},
    {u"Recording interrupted", u"Open Voxtrel for details and retry", u"exclamationmark.circle.fill", false},
    {u"Recording cancelled", u"Press your shortcut for a new recording", u"stop.circle", false},
    {u"No speech detected", u"Check your microphone", u"exclamationmark.circle.fill", false},
    {u"Tray status · preview", u"Preview · microphone stays off", u"checkmark", false},
}};

const Presentation &presentation(DictationIndicator indicator)
{
    return presentations[static_cast<size_t>(indicator.value())];
}
}

// Each accessor turns the stored view into a fresh QString.
QString DictationIndicator::title() const { return presentation(*this).title.toString(); }
QString DictationIndicator::detail() const { return presentation(*this).detail.toString(); }
QString DictationIndicator::symbol() const { return presentation(*this).symbol.toString(); }
bool DictationIndicator::isWorking() const { return presentation(*this).isWorking; }

// Hashes only the case, matching operator==, so indicators work as keys of Qt's hash containers.
size_t qHash(DictationIndicator indicator, size_t seed)
{
    return qHash(static_cast<int>(indicator.value()), seed);
}
