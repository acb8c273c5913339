/*
 * Tests TranscriptWords. Its normalised function splits text into lower-cased words without
 * punctuation and folds each spoken or written number into the single token
 * TranscriptWords::number. Its distance function is a word-level edit distance with a limit. The
 * number table pairs each spoken English or German number with its written form, and both must
 * give the same list. The distance tests check fixed cases, then compare against plainDistance, a
 * full edit-distance table, over random texts with the result capped at limit + 1.
 */
#include "TranscriptWords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Apostrophes, straight or curly, vanish inside a word, while hyphens and brackets split words. ß
// becomes ss when lower-cased. Each Han or Thai character is a word of its own. The emoji is
// dropped while mp3 stays whole.
TEST(TranscriptWords, NormalisedLeavesOutCaseSpacingAndPunctuation)
{
    const struct
    {
        QString text;
        QStringList words;
    } cases[] = {
        {u""_s, {}},
        {u" ,.!? — "_s, {}},
        {u"  So,\tthe PLAN…is\n set. "_s, {u"so"_s, u"the"_s, u"plan"_s, u"is"_s, u"set"_s}},
        {u"Don’t stop, don't"_s, {u"dont"_s, u"stop"_s, u"dont"_s}},
        {u"e-mail (beta)"_s, {u"e"_s, u"mail"_s, u"beta"_s}},
        {u"Grüße, ÉCOLE"_s, {u"grüsse"_s, u"école"_s}},
        {u"e\u0301t\u00e9"_s, {u"e\u0301t\u00e9"_s}}, // a combining accent stays in its word
        {u"Ελλάδα ΣΟΦΊΑ"_s, {u"ελλάδα"_s, u"σοφία"_s}},
        {u"我们明天见。"_s, {u"我"_s, u"们"_s, u"明"_s, u"天"_s, u"见"_s}},
        {u"ราคา"_s, {u"ร"_s, u"า"_s, u"ค"_s, u"า"_s}},
        {u"mp3 and 😀 emoji"_s, {u"mp3"_s, u"and"_s, u"emoji"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranscriptWords::normalised(c.text), c.words) << c.text.toStdString();
}

// The token normalised puts in place of a number, read once so that the tables below can write it
// as n.
const QString n = TranscriptWords::number.toString();

// Each case is checked twice, spoken and then written, against one list. Units, currency, percent,
// am and pm, o'clock, Uhr and ordinal endings join their number into one token. Linking words such
// as and, to, bis and a dash join two numbers, so one and two gives a single n. In hundred and and
// five the doubled and stops the joining, giving n, and, and, n.
TEST(TranscriptWords, NormalisedReadsANumberAsOneWordWhetherSpokenOrWritten)
{
    const struct
    {
        QString spoken;
        QString written;
        QStringList words;
    } cases[] = {
        // English
        {u"zero"_s, u"0"_s, {n}},
        {u"twenty five"_s, u"25"_s, {n}},
        {u"Twenty-Five percent"_s, u"25 %"_s, {n}},
        {u"twenty five dollars"_s, u"$25"_s, {n}},
        {u"one hundred and five"_s, u"105"_s, {n}},
        {u"a hundred"_s, u"a 100"_s, {u"a"_s, n}},
        {u"twenty five hundred"_s, u"2,500"_s, {n}},
        {u"two thousand and twenty four"_s, u"2024"_s, {n}},
        {u"nineteen ninety nine"_s, u"1999"_s, {n}},
        {u"three million two hundred thousand and one"_s, u"3,200,001"_s, {n}},
        {u"ten thirty"_s, u"10:30"_s, {n}},
        {u"nine oh five"_s, u"9:05"_s, {n}},
        {u"five five five one two three four"_s, u"555-1234"_s, {n}},
        {u"one two three"_s, u"1, 2, 3"_s, {n}},
        {u"three point five"_s, u"3.5"_s, {n}},
        {u"minus five degrees"_s, u"-5°"_s, {n}},
        {u"three pm"_s, u"3 p.m."_s, {n}},
        {u"at nine am"_s, u"At 9 a.m."_s, {u"at"_s, n}},
        {u"at nine o'clock"_s, u"at 9 o’clock"_s, {u"at"_s, n}},
        {u"twenty-first"_s, u"21st"_s, {n}},
        {u"the third time"_s, u"the 3rd time"_s, {u"the"_s, n, u"time"_s}},
        {u"the twelfth and the fourteenth"_s, u"the 12th and the 14th"_s, {u"the"_s, n, u"and"_s, u"the"_s, n}},
        {u"page one of two"_s, u"page 1 of 2"_s, {u"page"_s, n, u"of"_s, n}},
        {u"one and two"_s, u"1 and 2"_s, {n}},
        {u"two to three days"_s, u"2–3 days"_s, {n, u"days"_s}},
        {u"hundred and and five"_s, u"100 and and 5"_s, {n, u"and"_s, u"and"_s, n}},
        // German
        {u"fünf"_s, u"5"_s, {n}},
        {u"zweiundzwanzig"_s, u"22"_s, {n}},
        {u"dreihundert"_s, u"300"_s, {n}},
        {u"Dreihundertsiebenundzwanzig"_s, u"327"_s, {n}},
        {u"neunzehnhundertneunundneunzig"_s, u"1999"_s, {n}},
        {u"dreißig Tage"_s, u"30 Tage"_s, {n, u"tage"_s}},
        {u"drei Millionen Euro"_s, u"3 Mio. €"_s, {n}},
        {u"zwanzig Euro"_s, u"20 €"_s, {n}},
        {u"fünf Prozent"_s, u"5 %"_s, {n}},
        {u"zwei Komma fünf"_s, u"2,5"_s, {n}},
        {u"drei Euro und fünfzig Cent"_s, u"3,50 €"_s, {n}},
        {u"minus drei Grad"_s, u"−3 °"_s, {n}},
        {u"um drei Uhr"_s, u"um 3 Uhr"_s, {u"um"_s, n}},
        {u"um fünfzehn Uhr dreißig"_s, u"um 15:30 Uhr"_s, {u"um"_s, n}},
        {u"die erste Reihe"_s, u"die 1. Reihe"_s, {u"die"_s, n, u"reihe"_s}},
        {u"zum dritten Mal"_s, u"zum 3. Mal"_s, {u"zum"_s, n, u"mal"_s}},
        {u"der siebte Tag"_s, u"der 7. Tag"_s, {u"der"_s, n, u"tag"_s}},
        {u"die achte Woche"_s, u"die 8. Woche"_s, {u"die"_s, n, u"woche"_s}},
        {u"der einundzwanzigste März"_s, u"der 21. März"_s, {u"der"_s, n, u"märz"_s}},
        {u"zum hundertsten Mal"_s, u"zum 100. Mal"_s, {u"zum"_s, n, u"mal"_s}},
        {u"drei bis vier Tage"_s, u"3–4 Tage"_s, {n, u"tage"_s}},
        // Either language, as automatic detection may give it
        {u"meeting um drei then lunch at twelve thirty"_s, u"Meeting um 3, then lunch at 12:30."_s,
         {u"meeting"_s, u"um"_s, n, u"then"_s, u"lunch"_s, u"at"_s, n}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranscriptWords::normalised(c.spoken), c.words) << c.spoken.toStdString();
        EXPECT_EQ(TranscriptWords::normalised(c.written), c.words) << c.written.toStdString();
    }
}

// Words that merely contain or sound like number words, such as einer and elfen, stay words. Uhr,
// € and a.m. on their own are not numbers, while 100% still is. In C++ the plus signs are dropped,
// leaving c.
TEST(TranscriptWords, NormalisedKeepsWordsThatOnlyResembleNumbers)
{
    const struct
    {
        QString text;
        QStringList words;
    } cases[] = {
        {u"einer der Elfen kommt erst morgen"_s, {u"einer"_s, u"der"_s, u"elfen"_s, u"kommt"_s, u"erst"_s, u"morgen"_s}},
        {u"die Uhr am Montag"_s, {u"die"_s, u"uhr"_s, u"am"_s, u"montag"_s}},
        {u"to and fro, plus more"_s, {u"to"_s, u"and"_s, u"fro"_s, u"plus"_s, u"more"_s}},
        {u"e-mail, C++ & 100% sure"_s, {u"e"_s, u"mail"_s, u"c"_s, n, u"sure"_s}},
        {u"drei und Uhr"_s, {n, u"und"_s, u"uhr"_s}}, // a joiner needs a number after it
        {u"a.m. and mp3"_s, {u"a"_s, u"m"_s, u"and"_s, u"mp3"_s}},
        {u"nothing € here"_s, {u"nothing"_s, u"here"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TranscriptWords::normalised(c.text), c.words) << c.text.toStdString();
}

// distance counts insertions, deletions and substitutions between word lists at a cost of one
// each, and any result above the limit comes back as limit + 1. For example, a b c d against x y
// needs two substitutions and two deletions, which is 4. With limit 3 it is still 4, which equals
// limit + 1, and with limit 0 it is 1.
TEST(TranscriptWords, DistanceCountsTheEditsBetweenTwoTexts)
{
    // Splits on single spaces and skips empty parts, so the empty string gives an empty list.
    auto words = [](const QString &text) { return text.split(u' ', Qt::SkipEmptyParts); };
    const struct
    {
        QString words;
        QString text;
        qsizetype limit;
        qsizetype distance;
    } cases[] = {
        {u""_s, u""_s, 0, 0},
        {u""_s, u"a b c"_s, 5, 3},
        {u"a b"_s, u""_s, 5, 2},
        {u"a b c"_s, u"a b c"_s, 0, 0},
        {u"a b c"_s, u"a b c d e f"_s, 5, 3},  // words after the end count
        {u"a b c"_s, u"a b c d e f"_s, 2, 3},  // more than the limit: limit + 1
        {u"a b c"_s, u"a x c"_s, 3, 1},
        {u"a b c"_s, u"a c"_s, 3, 1},          // b dropped
        {u"a c"_s, u"a b c"_s, 3, 1},          // b inserted
        {u"a b c d"_s, u"x y"_s, 10, 4},
        {u"a b c d"_s, u"x y"_s, 3, 4},
        {u"a b c d"_s, u"x y"_s, 0, 1},
        {u"a b c"_s, u"d a b c"_s, 1, 1},
        {u"a b c"_s, u"d a b c"_s, 0, 1},
        {u"a b c"_s, u"c b a"_s, 5, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranscriptWords::distance(words(c.words), words(c.text), c.limit), c.distance)
            << c.words.toStdString() << " | " << c.text.toStdString() << " | " << c.limit;
    }
}

// The full table, without a band.
qsizetype plainDistance(const QStringList &words, const QStringList &text)
{
    // cost[i][j] holds the distance between the first i words and the first j text words. There is
    // one extra row and one extra column for the empty prefixes.
    std::vector<std::vector<qsizetype>> cost(size_t(words.size()) + 1, std::vector<qsizetype>(size_t(text.size()) + 1));
    for (qsizetype i = 0; i <= words.size(); ++i) {
        for (qsizetype j = 0; j <= text.size(); ++j) {
            if (i == 0 || j == 0) {
                // Against an empty prefix the distance is the other prefix's length: i deletions
                // or j insertions.
                cost[i][j] = i + j;
                continue;
            }
            // The three choices are deleting a word, inserting a text word, or pairing the last
            // two words, which is free when they are equal and costs one otherwise. The cheapest
            // is kept.
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                                   cost[i - 1][j - 1] + (words[i - 1] == text[j - 1] ? 0 : 1)});
        }
    }
    return cost.back().back();
}

// Random texts drawn from four one-letter words make matches common. In every round distance must
// equal the full table's result capped at limit + 1, and a fixed seed keeps the rounds
// reproducible.
TEST(TranscriptWords, DistanceMatchesThePlainTableOverRandomTexts)
{
    std::mt19937 random(17);
    const QStringList vocabulary{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    auto randomWords = [&](qsizetype count) {
        QStringList list;
        for (qsizetype i = 0; i < count; ++i)
            list.append(vocabulary[random() % vocabulary.size()]);
        return list;
    };
    for (int round = 0; round < 2000; ++round) {
        const QStringList words = randomWords(random() % 40);
        // One round in three compares against an unrelated text. Otherwise text is the words with
        // up to eleven single-word edits, followed by up to nine extra words, like the
        // trailing-word cases above.
        QStringList text = words;
        // A copy with a few edits and more words after it, or something else altogether.
        if (random() % 3 == 0) {
            text = randomWords(random() % 40);
        } else {
            for (int edits = random() % 12; edits > 0; --edits) {
                // An empty text takes inserts only at position 0, and removals and overwrites are
                // skipped, so the modulo is never taken of zero.
                const qsizetype at = text.isEmpty() ? 0 : qsizetype(random() % text.size());
                switch (random() % 3) {
                case 0: text.insert(at, vocabulary[random() % vocabulary.size()]); break;
                case 1: if (!text.isEmpty()) text.removeAt(at); break;
                default: if (!text.isEmpty()) text[at] = vocabulary[random() % vocabulary.size()];
                }
            }
            text += randomWords(random() % 10);
        }
        const qsizetype expected = plainDistance(words, text);
        // A limit from 0 to 29 is often below the true distance, so capped results are checked as
        // often as exact ones.
        const qsizetype limit = random() % 30;
        ASSERT_EQ(TranscriptWords::distance(words, text, limit), std::min(expected, limit + 1))
            << words.join(u' ').toStdString() << " | " << text.join(u' ').toStdString() << " | " << limit;
    }
}

}
