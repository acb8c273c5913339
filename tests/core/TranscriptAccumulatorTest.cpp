/*
 * Tests TranscriptAccumulator, which folds transcript events into one running text. Scenario
 * tables give the text expected after each event, and isBlank, join and doneRepeats are checked
 * against case tables of their own. FinalText cases feed whole dictations that end in a done
 * event. A randomized test compares the accumulator with ReferenceAccumulator, which restates the
 * rules by rebuilding the text from its lists after every event, over long sessions and over
 * copies.
 */
#include "TranscriptAccumulator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// Builds a "transcript.partial" event and leaves the last field empty; an unset flag counts as
// false, as the reference's value_or(false) shows.
TranscriptEvent partial(std::optional<QString> text, std::optional<bool> isFinal = {},
                        std::optional<bool> speechFinal = {})
{
    return {u"transcript.partial"_s, std::move(text), isFinal, speechFinal, {}};
}
// A final segment of the utterance that is still being spoken.
TranscriptEvent chunk(const QString &text) { return partial(text, true, false); }
// Closes the utterance; isFinal is left unset, since speech-final wins over isFinal in any case
// (see SpeechFinalWinsOverIsFinal).
TranscriptEvent speechFinal(std::optional<QString> text) { return partial(std::move(text), {}, true); }
TranscriptEvent done(std::optional<QString> text) { return {u"transcript.done"_s, std::move(text), {}, {}, {}}; }
// Fills in the text and both flags, so only the type string can be the reason such an event
// changes nothing.
TranscriptEvent ofType(const QString &type) { return {type, u"ignored"_s, true, true, u"ignored"_s}; }

struct Step
{
    // One event and the whole text the accumulator must report right after it.
    TranscriptEvent event;
    QString textAfterwards;
};

struct Scenario
{
    const char *name;
    std::vector<Step> steps;
};

// Names the parameter by its scenario in googletest output.
void PrintTo(const Scenario &scenario, std::ostream *out) { *out << scenario.name; }

class Scenarios : public testing::TestWithParam<Scenario>
{
};

TEST_P(Scenarios, TextAfterEachEvent)
{
    TranscriptAccumulator accumulator;
    // A fresh accumulator reports an empty text before any event.
    EXPECT_EQ(accumulator.text(), QString());
    int index = 0;
    for (const Step &step : GetParam().steps) {
        accumulator.apply(step.event);
        EXPECT_EQ(accumulator.text(), step.textAfterwards) << "after event " << index;
        ++index;
    }
}

// WorkedExample traced: "so" and "so the" are hypotheses, each replacing the one before. "so the
// plan" is final, so it stays, and "is" follows it as the new hypothesis. The speech-final "so the
// plan is set" replaces that segment and that hypothesis as one completed entry. "next" is the
// next hypothesis, and the first blank speech-final commits it as a second entry. Done text is
// shown as it is only until the next partial, which assembles from the untouched lists again.
INSTANTIATE_TEST_SUITE_P(
    TranscriptAccumulator, Scenarios,
    testing::Values(
        Scenario{"WorkedExample",
                 {
                     {partial(u"so"_s), u"so"_s},
                     {partial(u"so the"_s, false, false), u"so the"_s},
                     {partial(u"so the plan"_s, true, false), u"so the plan"_s},
                     {partial(u"is"_s, false, false), u"so the plan is"_s},
                     {partial(u"so the plan is set"_s, true, true), u"so the plan is set"_s},
                     {partial(u"next"_s, false, false), u"so the plan is set next"_s},
                     {partial(u""_s, {}, true), u"so the plan is set next"_s},
                     // Nothing is pending any more: a second blank speech-final commits nothing,
                     // and the next hypothesis follows the two completed entries.
                     {partial(u""_s, {}, true), u"so the plan is set next"_s},
                     {partial(u"then"_s), u"so the plan is set next then"_s},
                 }},
        Scenario{"MissingTextChangesNothingEvenWhenSpeechFinal",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {speechFinal(std::nullopt), u"a"_s},
                     {partial(std::nullopt, true), u"a"_s},
                     // 'a' is still a segment of the utterance, so a speech-final drops it.
                     {speechFinal(u"c"_s), u"c"_s},
                 }},
        Scenario{"BlankTextWithoutSpeechFinalKeepsInterim",
                 {
                     {chunk(u"x"_s), u"x"_s},
                     {partial(u"a"_s), u"x a"_s},
                     {partial(u"  "_s), u"x a"_s},
                     {partial(u"\n"_s, true, false), u"x a"_s},
                     {speechFinal(u" "_s), u"x a"_s},
                     {partial(u"n"_s), u"x a n"_s},
                 }},
        Scenario{"IdenticalFinalsAreBothKept",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {chunk(u"a"_s), u"a a"_s},
                 }},
        Scenario{"PiecesAreNotTrimmed",
                 {
                     {speechFinal(u"x"_s), u"x"_s},
                     {chunk(u" a"_s), u"x  a"_s},
                     {partial(u"b "_s), u"x  a b "_s},
                 }},
        Scenario{"SpeechFinalReplacesTheUtterancesSegments",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {chunk(u"b"_s), u"a b"_s},
                     {speechFinal(u"c"_s), u"c"_s},
                     {partial(u"d"_s), u"c d"_s},
                 }},
        Scenario{"SpeechFinalWinsOverIsFinal",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {partial(u"whole"_s, true, true), u"whole"_s},
                     {chunk(u"b"_s), u"whole b"_s},
                 }},
        Scenario{"BlankSpeechFinalCommitsThePendingUtteranceAsOneEntry",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {chunk(u"b"_s), u"a b"_s},
                     {partial(u"c"_s), u"a b c"_s},
                     {speechFinal(u"\t"_s), u"a b c"_s},
                     {chunk(u"d"_s), u"a b c d"_s},
                     // 'd' belongs to the new utterance and is dropped; the committed text stays.
                     {speechFinal(u"e"_s), u"a b c e"_s},
                 }},
        Scenario{"BlankSpeechFinalWithNothingPendingAddsNoEntry",
                 {
                     {speechFinal(u""_s), u""_s},
                     {partial(u"y"_s), u"y"_s},
                     {speechFinal(u"x"_s), u"x"_s},
                     {speechFinal(u" "_s), u"x"_s},
                     {partial(u"y"_s), u"x y"_s},
                 }},
        Scenario{"DoneTextIsTakenExactlyUntilTheNextPartial",
                 {
                     {chunk(u"a"_s), u"a"_s},
                     {partial(u"b"_s), u"a b"_s},
                     {done(u" Final. "_s), u" Final. "_s},
                     {partial(u"p"_s), u"a p"_s},
                     {done(u"Second."_s), u"Second."_s},
                     {chunk(u"q"_s), u"a q"_s},
                 }},
        Scenario{"BlankOrMissingDoneKeepsTheAssembledText",
                 {
                     {speechFinal(u"a"_s), u"a"_s},
                     {partial(u"b"_s), u"a b"_s},
                     {done(u" \n"_s), u"a b"_s},
                     {done(std::nullopt), u"a b"_s},
                     {done(u""_s), u"a b"_s},
                 }},
        Scenario{"EmptyDoneAfterEverythingWasCommitted",
                 {
                     {speechFinal(u"so the plan is set"_s), u"so the plan is set"_s},
                     {chunk(u"for next"_s), u"so the plan is set for next"_s},
                     {partial(u"week"_s), u"so the plan is set for next week"_s},
                     {speechFinal(u""_s), u"so the plan is set for next week"_s},
                     {done(u""_s), u"so the plan is set for next week"_s},
                 }},
        Scenario{"RemainderDoneFollowsOneCommittedUtterance",
                 {
                     {speechFinal(u"so the plan is set"_s), u"so the plan is set"_s},
                     {partial(u"for next wee"_s), u"so the plan is set for next wee"_s},
                     {done(u"For next week."_s), u"so the plan is set For next week."_s},
                     // The lists are untouched: the next partial assembles from them again.
                     {partial(u"then"_s), u"so the plan is set then"_s},
                 }},
        Scenario{"RemainderDoneFollowsSeveralCommittedUtterances",
                 {
                     {speechFinal(u"first we meet"_s), u"first we meet"_s},
                     {chunk(u"then we"_s), u"first we meet then we"_s},
                     {partial(u"eat"_s), u"first we meet then we eat"_s},
                     {speechFinal(u" "_s), u"first we meet then we eat"_s},
                     {speechFinal(u"at twenty five past"_s), u"first we meet then we eat at twenty five past"_s},
                     {done(u"Then we leave."_s), u"first we meet then we eat at twenty five past Then we leave."_s},
                 }},
        Scenario{"RemainderThatStartsLikeTheCommittedUtteranceFollowsIt",
                 {
                     {speechFinal(u"hello"_s), u"hello"_s},
                     {partial(u"hello how are"_s), u"hello hello how are"_s},
                     {done(u"Hello, how are you?"_s), u"hello Hello, how are you?"_s},
                 }},
        Scenario{"WholeDoneInItsOwnFormattingIsNotDoubled",
                 {
                     {speechFinal(u"so the plan is set for twenty five people"_s),
                      u"so the plan is set for twenty five people"_s},
                     {chunk(u"next"_s), u"so the plan is set for twenty five people next"_s},
                     {partial(u"week"_s), u"so the plan is set for twenty five people next week"_s},
                     {done(u"So, the plan is set for 25 people. Next week!"_s),
                      u"So, the plan is set for 25 people. Next week!"_s},
                 }},
        Scenario{"WholeDoneWithWordsHeardAfterTheLastPartial",
                 {
                     {speechFinal(u"Hello."_s), u"Hello."_s},
                     {partial(u"how are"_s), u"Hello. how are"_s},
                     {done(u"Hello. How are you today?"_s), u"Hello. How are you today?"_s},
                 }},
        Scenario{"OtherTypesChangeNothing",
                 {
                     {partial(u"a"_s), u"a"_s},
                     {ofType(u"transcript.created"_s), u"a"_s},
                     {ofType(u"error"_s), u"a"_s},
                     {ofType(u"quota.exhausted"_s), u"a"_s},
                     {ofType(u"Transcript.Partial"_s), u"a"_s},
                     {ofType(u"transcript.partial "_s), u"a"_s},
                     {ofType(u""_s), u"a"_s},
                     {speechFinal(u""_s), u"a"_s},
                     {partial(u"b"_s), u"a b"_s},
                 }},
        Scenario{"UnicodeSeparatorsAreBlankButZeroWidthSpaceIsText",
                 {
                     {partial(u"a"_s), u"a"_s},
                     {partial(u"\u2003\u00a0\u0085\u2028\u3000"_s), u"a"_s},
                     {partial(u"\u200b"_s), u"\u200b"_s},
                 }}),
    [](const testing::TestParamInfo<Scenario> &info) { return std::string(info.param.name); });

// Blank means empty, or made only of tab, line feed, vertical tab, form feed, carriage return,
// U+0085, no-break spaces and the Unicode space, line and paragraph separators. Zero-width space,
// the byte-order mark, U+180E, the controls U+001C to U+001F and NUL all count as text, as does
// any visible character.
TEST(TranscriptAccumulator, IsBlankRemovesExactlyTheSeparatorsTabAndLineBreaks)
{
    const QString blank[] = {
        u""_s, u" "_s, u"\t\n\u000b\u000c\r"_s, u"\u0085"_s, u"\u00a0"_s, u"\u1680"_s,
        u"\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a"_s,
        u"\u2028"_s, u"\u2029"_s, u"\u202f"_s, u"\u205f"_s, u"\u3000"_s,
    };
    for (const QString &text : blank)
        EXPECT_TRUE(TranscriptAccumulator::isBlank(text)) << text.toStdString();

    const QString notBlank[] = {
        u"a"_s, u" a "_s, u"\u200b"_s, u"\ufeff"_s, u"\u180e"_s, u"\u001c"_s, u"\u001f"_s, u"\u0000"_s, u"."_s,
    };
    for (const QString &text : notBlank)
        EXPECT_FALSE(TranscriptAccumulator::isBlank(text)) << QStringView(text).toUcs4().value(0);
}

// Pieces are joined with one space each, and only empty pieces are skipped. Spaces inside a piece
// stay, so " " and "a" give two spaces before the a, and "a " with " b" gives three spaces in
// between.
TEST(TranscriptAccumulator, JoinDropsOnlyEmptyEntries)
{
    const struct
    {
        QStringList pieces;
        QString joined;
    } cases[] = {
        {{}, u""_s},
        {{u"a"_s}, u"a"_s},
        {{u"a"_s, u""_s, u"b"_s}, u"a b"_s},
        {{u""_s, u""_s}, u""_s},
        {{u" "_s, u"a"_s}, u"  a"_s},
        {{u"a "_s, u" b"_s}, u"a   b"_s},
        {{u"a"_s, u"a"_s}, u"a a"_s},
        {{u""_s, u"x"_s, u""_s}, u"x"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranscriptAccumulator::join(c.pieces), c.joined) << c.pieces.join(u'|').toStdString();
}

// doneRepeats answers whether the done text restates the committed utterances, in which case it
// replaces the whole text, or is only the remainder that follows them. The true cases are the
// service's own formatting of everything (digits, punctuation, capitals) or a few revised or added
// words. The false cases read like the pending part alone or like something else entirely, where
// keeping the committed text is preferred to losing it.
TEST(TranscriptAccumulator, DoneRepeatsTheCommittedUtterancesWhenItReadsBetterAsTheWholeThanAsTheRemainder)
{
    const struct
    {
        QString committed;
        QString pending;
        QString done;
        bool repeats;
    } cases[] = {
        // The whole text, formatted by the service.
        {u"hello world"_s, u""_s, u"Hello,   world."_s, true},
        {u"the total is twenty five"_s, u"dollars"_s, u"The total is $25 dollars."_s, true},
        {u"call me at five five five one two three four"_s, u""_s, u"Call me at 555-1234."_s, true},
        {u"born in nineteen ninety nine"_s, u""_s, u"Born in 1999."_s, true},
        {u"one hundred and five people"_s, u"came"_s, u"105 people came."_s, true},
        {u"we meet at ten thirty"_s, u""_s, u"We meet at 10:30."_s, true},
        {u"it's twenty-five degrees"_s, u""_s, u"It’s 25 degrees."_s, true},
        {u"GRÜSSE AN ALLE"_s, u""_s, u"Grüße an alle!"_s, true},
        {u"我们明天见"_s, u""_s, u"我们明天见。"_s, true},
        {u"wir treffen uns um drei Uhr mit zwölf Leuten"_s, u""_s, u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s, true},
        {u"sieben Tage"_s, u""_s, u"7 Tage."_s, true},
        {u"das kostet zweiundzwanzig Euro"_s, u"und fünf Prozent"_s, u"Das kostet 22 € und 5 %."_s, true},
        {u"okay see you"_s, u""_s, u"OK, see you."_s, true},
        {u"at nine am"_s, u""_s, u"At 9 a.m."_s, true},
        {u"nous avons trois jours"_s, u""_s, u"Nous avons 3 jours."_s, true}, // a language without number words here
        // A few words revised by the final pass, or heard after the last partial.
        {u"we need to buy milk eggs and bred"_s, u""_s, u"We need to buy milk, eggs and bread."_s, true},
        {u"wir sehen uns am Freitag"_s, u""_s, u"Wir sehen uns am Samstag."_s, true},
        {u"hello"_s, u"how are"_s, u"Hello. How are you?"_s, true},
        {u"so the plan is set"_s, u"for next"_s, u"So the plan is set for next week. Thanks."_s, true},
        // Two of five words revised, three in place, against five words the remainder cannot explain.
        {u"so the plan is set"_s, u""_s, u"And the plan is done."_s, true},
        // Only the remainder.
        {u"so the plan is set"_s, u"next"_s, u"Next week."_s, false},
        {u"so the plan is set"_s, u"and the plan"_s, u"And the plan is done."_s, false},
        {u"hello"_s, u"hello how are"_s, u"Hello, how are you?"_s, false},
        {u"yes"_s, u"yes"_s, u"Yes."_s, false},
        {u"testing one two three"_s, u"testing one two"_s, u"Testing 1, 2, 3."_s, false},
        {u"ich komme morgen"_s, u"ich komme um drei"_s, u"Ich komme um 3."_s, false},
        {u"danke schön"_s, u"thank you"_s, u"Thank you."_s, false},
        {u"first we meet then we eat at twenty five past"_s, u""_s, u"Then we leave."_s, false},
        {u"hello world"_s, u""_s, u"."_s, false},
        // As far from the whole as from the remainder: kept apart rather than lost.
        {u"we need to buy milk eggs and bread"_s, u""_s, u"Milk, eggs and bread."_s, false},
        {u"yes"_s, u""_s, u"Thanks."_s, false},
        {u"their plan is set"_s, u""_s, u"There plan's upset."_s, false},
    };
    for (const auto &c : cases) {
        // The arguments are the joined committed utterances, the pending text and the done text.
        EXPECT_EQ(TranscriptAccumulator::doneRepeats(c.committed, c.pending, c.done), c.repeats)
            << c.committed.toStdString() << " | " << c.pending.toStdString() << " | " << c.done.toStdString();
    }
}

// A dictation as the service reports it: utterances committed by speech-final events, then what is
// still pending (final segments and a hypothesis), then the final event.
struct FinalText
{
    const char *name;
    // Each is sent as a speech-final event, so each becomes one completed utterance.
    QStringList committed;
    // Sent next, as final segments of the open utterance.
    QStringList chunks;
    // Sent as a partial hypothesis only when it is not empty.
    QString interim;
    // Text of the closing done event; an empty one is still sent.
    QString done;
    // The text expected after the done event.
    QString delivered;
};

void PrintTo(const FinalText &dictation, std::ostream *out) { *out << dictation.name; }

class FinalTexts : public testing::TestWithParam<FinalText>
{
};

TEST_P(FinalTexts, DeliverEveryUtteranceOnce)
{
    const FinalText &c = GetParam();
    TranscriptAccumulator accumulator;
    for (const QString &utterance : c.committed)
        accumulator.apply(speechFinal(utterance));
    for (const QString &segment : c.chunks)
        accumulator.apply(chunk(segment));
    // Skipping an empty interim loses nothing, because a blank partial without speech-final would
    // be ignored.
    if (!c.interim.isEmpty())
        accumulator.apply(partial(c.interim));
    accumulator.apply(done(c.done));
    EXPECT_EQ(accumulator.text(), c.delivered);
}

// Where done formats the whole dictation, it is delivered alone. Where it reads as only the last
// utterance, as "Ich komme um 3." does after "ich komme morgen", it follows the committed text. An
// empty done keeps the assembled committed, chunk and interim text.
INSTANTIATE_TEST_SUITE_P(
    TranscriptAccumulator, FinalTexts,
    testing::Values(
        // German, the default language
        FinalText{"GermanWholeWithNumbers", {u"wir treffen uns um drei Uhr"_s, u"mit zwölf Leuten"_s}, {}, {},
                  u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s, u"Wir treffen uns um 3 Uhr mit 12 Leuten."_s},
        FinalText{"GermanWholeWithNumbersWhilePending", {u"das Angebot gilt dreihundert Tage"_s},
                  {u"und kostet zweiundzwanzig"_s}, u"Euro"_s, u"Das Angebot gilt 300 Tage und kostet 22 €."_s,
                  u"Das Angebot gilt 300 Tage und kostet 22 €."_s},
        FinalText{"GermanWholeWithOrdinalsAndPercent", {u"am einundzwanzigsten März"_s, u"steigt der Preis"_s},
                  {}, u"um fünf Prozent"_s, u"Am 21. März steigt der Preis um 5 %."_s,
                  u"Am 21. März steigt der Preis um 5 %."_s},
        FinalText{"GermanWholeWithPunctuationAndCapitals", {u"hallo zusammen"_s}, {}, u"wie geht es euch"_s,
                  u"Hallo zusammen, wie geht es euch?"_s, u"Hallo zusammen, wie geht es euch?"_s},
        FinalText{"GermanWholeWithARevisedWord", {u"wir sehen uns am Freitag"_s}, {}, u"im Büro"_s,
                  u"Wir sehen uns am Samstag im Büro."_s, u"Wir sehen uns am Samstag im Büro."_s},
        FinalText{"GermanRemainderBeginningLikeTheLastUtterance", {u"ich komme morgen"_s}, {}, u"ich komme um drei"_s,
                  u"Ich komme um 3."_s, u"ich komme morgen Ich komme um 3."_s},
        FinalText{"GermanShortWithOneFormattingChange", {u"sieben Tage"_s}, {}, {}, u"7 Tage."_s, u"7 Tage."_s},
        FinalText{"GermanDoneEmpty", {u"um drei Uhr"_s}, {}, u"bis dann"_s, {}, u"um drei Uhr bis dann"_s},
        FinalText{"GermanWholeWithNothingCommitted", {}, {u"zwölf Leute"_s}, u"kommen"_s, u"12 Leute kommen."_s,
                  u"12 Leute kommen."_s},
        // English
        FinalText{"EnglishWholeWithNumbers", {u"the invoice is twenty-one dollars"_s}, {}, u"due on the third"_s,
                  u"The invoice is $21, due on the 3rd."_s, u"The invoice is $21, due on the 3rd."_s},
        FinalText{"EnglishWholeWithPunctuationAndCapitals", {u"hello everyone"_s}, {}, u"how are you doing"_s,
                  u"Hello everyone! How are you doing?"_s, u"Hello everyone! How are you doing?"_s},
        FinalText{"EnglishWholeWithARevisedWord", {u"we need to buy milk eggs and bred"_s}, {}, {},
                  u"We need to buy milk, eggs and bread."_s, u"We need to buy milk, eggs and bread."_s},
        FinalText{"EnglishRemainderBeginningLikeTheLastUtterance", {u"see you soon"_s}, {}, u"see you at three"_s,
                  u"See you at 3."_s, u"see you soon See you at 3."_s},
        FinalText{"EnglishShortWithOneFormattingChange", {u"okay see you"_s}, {}, {}, u"OK, see you."_s,
                  u"OK, see you."_s},
        FinalText{"EnglishShortWithATimeOfDay", {u"at nine am"_s}, {}, {}, u"At 9 a.m."_s, u"At 9 a.m."_s},
        FinalText{"EnglishDoneEmpty", {u"three pm"_s}, {}, u"works for me"_s, {}, u"three pm works for me"_s},
        FinalText{"EnglishWholeWithNothingCommitted", {}, {}, u"three pm works"_s, u"3 p.m. works."_s,
                  u"3 p.m. works."_s},
        // Detected language: both in one dictation, or one without number words here
        FinalText{"MixedWholeWithNumbers", {u"meeting um drei"_s}, {u"then lunch at"_s}, u"twelve thirty"_s,
                  u"Meeting um 3, then lunch at 12:30."_s, u"Meeting um 3, then lunch at 12:30."_s},
        FinalText{"MixedRemainderInTheOtherLanguage", {u"danke schön"_s}, {}, u"thank you"_s, u"Thank you."_s,
                  u"danke schön Thank you."_s},
        FinalText{"OtherLanguageWholeWithANumber", {u"nous avons trois jours"_s}, {}, {}, u"Nous avons 3 jours."_s,
                  u"Nous avons 3 jours."_s},
        FinalText{"OtherLanguageDoneEmpty", {u"nous avons trois jours"_s}, {}, u"de plus"_s, {},
                  u"nous avons trois jours de plus"_s}),
    [](const testing::TestParamInfo<FinalText> &info) { return std::string(info.param.name); });

// The accumulator rewrites only the tail of its text; compare it with the plain definition over
// long random sessions, including copies that go on independently.
class ReferenceAccumulator
{
public:
    // Uses the accumulator's own isBlank, join and doneRepeats, so the comparison checks only how
    // events update state, not those helpers.
    void apply(const TranscriptEvent &event)
    {
        // A done event never changes the lists, and missing or blank done text is ignored.
        // Otherwise the done text replaces the whole text when nothing is committed or when
        // doneRepeats says it restates the committed utterances; in every other case it is placed
        // after them.
        if (event.type == u"transcript.done"_s) {
            if (!event.text || TranscriptAccumulator::isBlank(*event.text))
                return;
            // The pending part is the open utterance's segments and hypothesis; join drops an
            // empty interim.
            const QString pending = TranscriptAccumulator::join(chunks + QStringList{interim});
            if (completed.isEmpty()
                || TranscriptAccumulator::doneRepeats(TranscriptAccumulator::join(completed), pending, *event.text))
                text = *event.text;
            else
                text = TranscriptAccumulator::join(completed + QStringList{*event.text});
            return;
        }
        // Other event types and partials with no text leave the state and the text alone. The type
        // comparison is exact, so variants in case or with a trailing space count as other types.
        if (event.type != u"transcript.partial"_s || !event.text)
            return;
        // Blank text never becomes a hypothesis. With speech-final set, the pending part is
        // committed as a single entry if it is not empty, and the utterance is reset. The text is
        // not rebuilt here, so text set by a done event also stays until the next non-blank
        // partial.
        if (TranscriptAccumulator::isBlank(*event.text)) {
            if (event.speechFinal.value_or(false)) {
                const QString pending = TranscriptAccumulator::join(chunks + QStringList{interim});
                if (!pending.isEmpty())
                    completed.append(pending);
                chunks.clear();
                interim.clear();
            }
            return;
        }
        // Speech-final text replaces every segment and the hypothesis of the utterance as one
        // completed entry, even when isFinal is also set.
        if (event.speechFinal.value_or(false)) {
            completed.append(*event.text);
            chunks.clear();
            interim.clear();
        } else if (event.isFinal.value_or(false)) {
            chunks.append(*event.text);
            interim.clear();
        } else {
            // A hypothesis replaces the previous one rather than adding to it.
            interim = *event.text;
        }
        // For example, completed "so the plan is set", no chunks and interim "next" give "so the
        // plan is set next"; this also discards any text taken from a done event.
        text = TranscriptAccumulator::join(completed + chunks + QStringList{interim});
    }

    // Utterances closed by speech-final events, one entry each.
    QStringList completed;
    // Final segments of the utterance that is still open.
    QStringList chunks;
    // The latest hypothesis; empty when there is none.
    QString interim;
    // What the accumulator's text() must equal after every event.
    QString text;
};

TEST(TranscriptAccumulator, MatchesTheDefinitionOverRandomSessions)
{
    // The fixed seed 7 makes every run replay the same sessions, so the session and event numbers
    // in a failure message lead back to it.
    std::mt19937 random(7);
    // The words include padding spaces, a non-ASCII letter and an emoji that takes two UTF-16
    // units; each gets a number appended, so equal texts are rare.
    const QString words[] = {u"so"_s, u"the plan"_s, u" padded "_s, u"Grüße 😀"_s, u"x"_s};
    const QString blanks[] = {u""_s, u" "_s, u"\n\t"_s};
    // One text in eight is missing, one in eight is blank, and the rest are a word followed by a
    // number from 0 to 99.
    auto randomText = [&]() -> std::optional<QString> {
        switch (random() % 8) {
        case 0: return std::nullopt;
        case 1: return blanks[random() % 3];
        default: return words[random() % 5] + QString::number(random() % 100);
        }
    };
    // Unset, false and true each come up one time in three.
    auto randomFlag = [&]() -> std::optional<bool> {
        switch (random() % 3) {
        case 0: return std::nullopt;
        case 1: return false;
        default: return true;
        }
    };

    for (int session = 0; session < 20; ++session) {
        TranscriptAccumulator accumulator;
        ReferenceAccumulator reference;
        std::optional<TranscriptAccumulator> copy;
        std::optional<ReferenceAccumulator> referenceCopy;
        for (int i = 0; i < 300; ++i) {
            TranscriptEvent event;
            // One event in twelve is a done and one is another type; the rest are partials.
            // Speech-final is drawn for only one partial in four, so utterances can grow over
            // several segments.
            switch (random() % 12) {
            case 0: event = done(randomText()); break;
            case 1: event = ofType(u"transcript.created"_s); break;
            default: event = partial(randomText(), randomFlag(), random() % 4 == 0 ? randomFlag() : std::nullopt);
            }
            accumulator.apply(event);
            reference.apply(event);
            ASSERT_EQ(accumulator.text(), reference.text) << "session " << session << " event " << i;
            // From event 150 on, each copy receives its own extra partial after every original
            // event, so state shared between a copy and its source would show up as a mismatch on
            // either side.
            if (i == 150) {
                copy = accumulator;
                referenceCopy = reference;
            }
            if (copy) {
                // Both flags are drawn at random here, unlike in the main stream.
                const TranscriptEvent other = partial(randomText(), randomFlag(), randomFlag());
                copy->apply(other);
                referenceCopy->apply(other);
                ASSERT_EQ(copy->text(), referenceCopy->text) << "copy, session " << session << " event " << i;
            }
        }
    }
}
}
