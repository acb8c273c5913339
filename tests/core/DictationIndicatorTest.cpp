/*
 * Checks each DictationIndicator case against a table that lists its title, detail text, symbol
 * name and whether it is a working state. The table's rows must follow the order in which the
 * cases are declared. The second test checks that equality and hashing go by the case alone, and
 * that a default indicator is hidden.
 */
#include "DictationIndicator.h"
#include "TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Row i must be the case whose value is i, so a new case needs a row at its own place in this
// list.
const struct
{
    DictationIndicator indicator;
    QString title;
    QString detail;
    QString symbol;
    // True here only for connecting, recording, transcribing and delivering.
    bool isWorking;
} table[] = {
    {DictationIndicator::hidden, u""_s, u""_s, u"waveform"_s, false},
    {DictationIndicator::connecting, u"Connecting\u2026"_s, u"Getting ready for your voice"_s, u"hourglass"_s, true},
    {DictationIndicator::recording, u"Listening"_s, u"Press your shortcut to stop"_s, u"circle.fill"_s, true},
    {DictationIndicator::transcribing, u"Transcribing\u2026"_s, u"Finishing your last words"_s, u"hourglass"_s, true},
    {DictationIndicator::delivering, u"Pasting your text\u2026"_s, u"Into your selected text field"_s, u"hourglass"_s, true},
    {DictationIndicator::delivered, u"Done \u00b7 text delivered"_s, u"Also on your clipboard \u00b7 Ctrl+V"_s, u"checkmark"_s, false},
    {DictationIndicator::copied, u"Done \u00b7 text copied"_s, u"Press Ctrl+V to paste into a text field"_s, u"checkmark"_s, false},
    {DictationIndicator::failed, u"Recording interrupted"_s, u"Open Voxtrel for details and retry"_s, u"exclamationmark.circle.fill"_s, false},
    {DictationIndicator::cancelled, u"Recording cancelled"_s, u"Press your shortcut for a new recording"_s, u"stop.circle"_s, false},
    {DictationIndicator::empty, u"No speech detected"_s, u"Check your microphone"_s, u"exclamationmark.circle.fill"_s, false},
    {DictationIndicator::preview, u"Tray status \u00b7 preview"_s, u"Preview \u00b7 microphone stays off"_s, u"checkmark"_s, false},
};

TEST(DictationIndicator, EveryCaseHasItsPresentation)
{
    for (size_t i = 0; i < std::size(table); ++i) {
        const auto &row = table[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(int(row.indicator.value()), int(i)) << "cases in their declared order";
        EXPECT_EQ(row.indicator.title(), row.title);
        EXPECT_EQ(row.indicator.detail(), row.detail);
        EXPECT_EQ(row.indicator.symbol(), row.symbol);
        EXPECT_EQ(row.indicator.isWorking(), row.isWorking);
    }
}

TEST(DictationIndicator, EqualityAndHashFollowTheCase)
{
    QSet<DictationIndicator> seen;
    for (const auto &row : table) {
        EXPECT_EQ(row.indicator, DictationIndicator(row.indicator.value()));
        seen.insert(row.indicator);
        // Each case is inserted twice, once as copied and once rebuilt from its value. The copies
        // must collapse into one entry, so hash and equality agree.
        seen.insert(DictationIndicator(row.indicator.value()));
    }
    // One entry for each of the eleven table rows.
    EXPECT_EQ(seen.size(), 11);
    EXPECT_FALSE(DictationIndicator(DictationIndicator::failed) == DictationIndicator(DictationIndicator::empty));
    // A default-constructed indicator equals the hidden case.
    EXPECT_EQ(DictationIndicator(), DictationIndicator(DictationIndicator::hidden));
}
}
