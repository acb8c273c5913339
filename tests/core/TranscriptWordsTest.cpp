#include "TranscriptWords.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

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

TEST(TranscriptWords, NormalisedWritesNumbersAsDigitsWhetherSpokenOrWritten)
{
    const struct
    {
        QString spoken;
        QString written;
        QStringList words;
    } cases[] = {
        {u"zero"_s, u"0"_s, {u"0"_s}},
        {u"twenty five"_s, u"25"_s, {u"25"_s}},
        {u"Twenty-Five percent"_s, u"25 percent"_s, {u"25"_s, u"percent"_s}},
        {u"twenty five"_s, u"$25"_s, {u"25"_s}},
        {u"one hundred and five"_s, u"105"_s, {u"105"_s}},
        {u"a hundred"_s, u"a 100"_s, {u"a"_s, u"100"_s}},
        {u"nineteen hundred"_s, u"1900"_s, {u"1900"_s}},
        {u"twenty five hundred"_s, u"2,500"_s, {u"2500"_s}},
        {u"two thousand and twenty four"_s, u"2024"_s, {u"2024"_s}},
        {u"twenty twenty four"_s, u"2024"_s, {u"2024"_s}},
        {u"nineteen ninety nine"_s, u"1999"_s, {u"1999"_s}},
        {u"one thousand"_s, u"1,000"_s, {u"1000"_s}},
        {u"thousand"_s, u"1000"_s, {u"1000"_s}},
        {u"three million two hundred thousand and one"_s, u"3,200,001"_s, {u"3200001"_s}},
        {u"ten thirty"_s, u"10:30"_s, {u"1030"_s}},
        {u"five five five one two three four"_s, u"555-1234"_s, {u"5551234"_s}},
        {u"one two three"_s, u"1, 2, 3"_s, {u"123"_s}},
        {u"page one of two"_s, u"page 1 of 2"_s, {u"page"_s, u"1"_s, u"of"_s, u"2"_s}},
        {u"one and two"_s, u"1 and 2"_s, {u"1"_s, u"and"_s, u"2"_s}},
        {u"hundred and and five"_s, u"100 and and 5"_s, {u"100"_s, u"and"_s, u"and"_s, u"5"_s}},
        {u"a thousand thousand"_s, u"a 1000 1000"_s, {u"a"_s, u"10001000"_s}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranscriptWords::normalised(c.spoken), c.words) << c.spoken.toStdString();
        EXPECT_EQ(TranscriptWords::normalised(c.written), c.words) << c.written.toStdString();
    }
}

TEST(TranscriptWords, PrefixDistanceCountsEditsUpToABeginningOfTheText)
{
    auto words = [](const QString &text) { return text.split(u' ', Qt::SkipEmptyParts); };
    const struct
    {
        QString words;
        QString text;
        qsizetype limit;
        qsizetype distance;
    } cases[] = {
        {u""_s, u""_s, 0, 0},
        {u""_s, u"a b c"_s, 0, 0},
        {u"a b"_s, u""_s, 5, 2},
        {u"a b c"_s, u"a b c d e f"_s, 0, 0},
        {u"a b c"_s, u"a x c d"_s, 3, 1},
        {u"a b c"_s, u"a c d"_s, 3, 1},   // b dropped
        {u"a c"_s, u"a b c d"_s, 3, 1},   // b inserted
        {u"a b c d"_s, u"x y"_s, 10, 4},
        {u"a b c d"_s, u"x y"_s, 3, 4},   // more than the limit: limit + 1
        {u"a b c d"_s, u"x y"_s, 0, 1},
        {u"a b c"_s, u"d a b c"_s, 1, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TranscriptWords::prefixDistance(words(c.words), words(c.text), c.limit), c.distance)
            << c.words.toStdString() << " | " << c.text.toStdString() << " | " << c.limit;
    }
}

// The full table, without a band.
qsizetype plainPrefixDistance(const QStringList &words, const QStringList &text)
{
    std::vector<std::vector<qsizetype>> cost(size_t(words.size()) + 1, std::vector<qsizetype>(size_t(text.size()) + 1));
    for (qsizetype i = 0; i <= words.size(); ++i) {
        for (qsizetype j = 0; j <= text.size(); ++j) {
            if (i == 0 || j == 0) {
                cost[i][j] = i + j;
                continue;
            }
            cost[i][j] = std::min({cost[i - 1][j] + 1, cost[i][j - 1] + 1,
                                   cost[i - 1][j - 1] + (words[i - 1] == text[j - 1] ? 0 : 1)});
        }
    }
    return *std::min_element(cost.back().begin(), cost.back().end());
}

TEST(TranscriptWords, PrefixDistanceMatchesThePlainTableOverRandomTexts)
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
        QStringList text = words;
        // A copy with a few edits and more words after it, or something else altogether.
        if (random() % 3 == 0) {
            text = randomWords(random() % 40);
        } else {
            for (int edits = random() % 12; edits > 0; --edits) {
                const qsizetype at = text.isEmpty() ? 0 : qsizetype(random() % text.size());
                switch (random() % 3) {
                case 0: text.insert(at, vocabulary[random() % vocabulary.size()]); break;
                case 1: if (!text.isEmpty()) text.removeAt(at); break;
                default: if (!text.isEmpty()) text[at] = vocabulary[random() % vocabulary.size()];
                }
            }
            text += randomWords(random() % 10);
        }
        const qsizetype expected = plainPrefixDistance(words, text);
        const qsizetype limit = random() % 30;
        ASSERT_EQ(TranscriptWords::prefixDistance(words, text, limit), std::min(expected, limit + 1))
            << words.join(u' ').toStdString() << " | " << text.join(u' ').toStdString() << " | " << limit;
    }
}

}
