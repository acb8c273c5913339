#include "TranscriptWords.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

bool standsAlone(char32_t letter)
{
    switch (QChar::script(letter)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

QStringList tokens(QStringView text)
{
    // Upper case first: "ß" becomes "SS", ligatures split, final sigma meets sigma.
    const QString folded = text.toString().toUpper().toCaseFolded();
    QStringList list;
    QString token;
    bool tokenStandsAlone = false;
    auto finish = [&] {
        if (!token.isEmpty())
            list.append(std::exchange(token, QString()));
    };
    for (const char32_t c : folded.toUcs4()) {
        if (isApostrophe(c))
            continue; // "don't" and "dont" are one word alike
        if (QChar::isMark(c)) {
            if (!token.isEmpty())
                token += QChar::fromUcs4(c);
            continue;
        }
        if (!QChar::isLetterOrNumber(c)) {
            finish();
            continue;
        }
        const bool alone = QChar::isLetter(c) && standsAlone(c);
        if (alone || tokenStandsAlone)
            finish();
        tokenStandsAlone = alone;
        token += QChar::fromUcs4(c);
    }
    finish();
    return list;
}

enum class NumberKind { unit, teen, tens, hundred, scale };

struct NumberWord
{
    NumberKind kind;
    qint64 value;
};

std::optional<NumberWord> numberWord(const QString &word)
{
    static const QHash<QString, NumberWord> words = [] {
        QHash<QString, NumberWord> table;
        const QStringList units{u"zero"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s,
                                u"five"_s, u"six"_s, u"seven"_s, u"eight"_s, u"nine"_s};
        const QStringList teens{u"ten"_s, u"eleven"_s, u"twelve"_s, u"thirteen"_s, u"fourteen"_s,
                                u"fifteen"_s, u"sixteen"_s, u"seventeen"_s, u"eighteen"_s, u"nineteen"_s};
        const QStringList tens{u"twenty"_s, u"thirty"_s, u"forty"_s, u"fifty"_s,
                               u"sixty"_s, u"seventy"_s, u"eighty"_s, u"ninety"_s};
        for (qsizetype i = 0; i < units.size(); ++i)
            table.insert(units[i], {NumberKind::unit, i});
        for (qsizetype i = 0; i < teens.size(); ++i)
            table.insert(teens[i], {NumberKind::teen, 10 + i});
        for (qsizetype i = 0; i < tens.size(); ++i)
            table.insert(tens[i], {NumberKind::tens, 20 + 10 * i});
        table.insert(u"hundred"_s, {NumberKind::hundred, 100});
        table.insert(u"thousand"_s, {NumberKind::scale, 1'000});
        table.insert(u"million"_s, {NumberKind::scale, 1'000'000});
        table.insert(u"billion"_s, {NumberKind::scale, 1'000'000'000});
        return table;
    }();
    const auto found = words.constFind(word);
    return found == words.cend() ? std::nullopt : std::optional(*found);
}

// A number spoken in words, read word by word: "two thousand and twenty four" is 2024, while
// "five five" or "nineteen ninety" are two numbers.
class SpokenNumber
{
public:
    bool isEmpty() const { return !m_last; }

    bool continuesWith(NumberWord word) const
    {
        if (!m_last)
            return true;
        switch (word.kind) {
        case NumberKind::unit:
            return *m_last == NumberKind::tens || followsHundredOrScale();
        case NumberKind::teen:
        case NumberKind::tens:
            return followsHundredOrScale();
        case NumberKind::hundred:
            return (*m_last == NumberKind::unit || *m_last == NumberKind::teen)
                && m_group < 100; // "nineteen hundred", "twenty five hundred"
        case NumberKind::scale:
            return *m_last != NumberKind::scale && (m_scale == 0 || word.value < m_scale);
        }
        return false;
    }

    // "one hundred and five": "and" after "hundred" or a scale word, before a smaller number word.
    bool takesAndBefore(NumberWord next) const
    {
        return followsHundredOrScale() && next.kind != NumberKind::hundred && next.kind != NumberKind::scale;
    }

    void add(NumberWord word)
    {
        switch (word.kind) {
        case NumberKind::hundred:
            m_group = (m_last ? m_group : 1) * 100;
            break;
        case NumberKind::scale:
            m_total += (m_last ? m_group : 1) * word.value;
            m_group = 0;
            m_scale = word.value;
            break;
        default:
            m_group += word.value;
        }
        m_last = word.kind;
    }

    QString digits() const { return QString::number(m_total + m_group); }

private:
    bool followsHundredOrScale() const
    {
        return m_last == NumberKind::hundred || m_last == NumberKind::scale;
    }

    std::optional<NumberKind> m_last;
    qint64 m_total = 0;
    qint64 m_group = 0;
    qint64 m_scale = 0; // the last scale word's value; later ones must be smaller
};

bool isDigits(QStringView word)
{
    return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
}

// Neighbouring numbers become one digit string: "1,000", "10:30" and "555-1234" read alike
// whether spoken digit by digit, in groups or as one number.
void appendWord(QStringList &words, const QString &word)
{
    if (isDigits(word) && !words.isEmpty() && isDigits(words.constLast()))
        words.last() += word;
    else
        words.append(word);
}

// prefixDistance() for alignments that stay within `band` words of the diagonal: exact when the
// distance is at most `band`, band + 1 otherwise.
qsizetype bandedPrefixDistance(const QStringList &words, const QStringList &text, qsizetype band)
{
    const qsizetype over = band + 1;
    const qsizetype columns = text.size();
    // Row i, column j: edits that turn the first i words into the first j words of the text.
    std::vector<qsizetype> previous(size_t(columns) + 1, over);
    std::vector<qsizetype> current(size_t(columns) + 1, over);
    for (qsizetype j = 0; j <= std::min(columns, band); ++j)
        previous[size_t(j)] = j;
    for (qsizetype i = 1; i <= words.size(); ++i) {
        const qsizetype first = std::max<qsizetype>(0, i - band);
        const qsizetype last = std::min(columns, i + band);
        if (first > last)
            return over;
        if (first > 0)
            current[size_t(first - 1)] = over; // left of the band; may hold an older row
        qsizetype rowBest = over;
        for (qsizetype j = first; j <= last; ++j) {
            const auto at = size_t(j);
            qsizetype cost = previous[at] + 1;
            if (j > 0) {
                const qsizetype substitution = words[i - 1] == text[j - 1] ? 0 : 1;
                cost = std::min({cost, previous[at - 1] + substitution, current[at - 1] + 1});
            }
            current[at] = std::min(cost, over);
            rowBest = std::min(rowBest, current[at]);
        }
        if (rowBest == over)
            return over;
        std::swap(previous, current);
    }
    const qsizetype first = std::max<qsizetype>(0, words.size() - band);
    const qsizetype last = std::min(columns, words.size() + band);
    return *std::min_element(previous.begin() + first, previous.begin() + last + 1);
}

}

namespace TranscriptWords {

QStringList normalised(QStringView text)
{
    const QStringList list = tokens(text);
    QStringList words;
    SpokenNumber number;
    auto endNumber = [&] {
        if (!number.isEmpty())
            appendWord(words, std::exchange(number, SpokenNumber()).digits());
    };
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (const auto word = numberWord(list[i])) {
            if (!number.continuesWith(*word))
                endNumber();
            number.add(*word);
            continue;
        }
        if (list[i] == u"and"_s && i + 1 < list.size()) {
            const auto next = numberWord(list[i + 1]);
            if (next && number.takesAndBefore(*next))
                continue;
        }
        endNumber();
        appendWord(words, list[i]);
    }
    endNumber();
    return words;
}

qsizetype prefixDistance(const QStringList &words, const QStringList &text, qsizetype limit)
{
    limit = std::max<qsizetype>(limit, 0);
    // Widening the band only when needed keeps nearly equal texts linear in their length.
    for (qsizetype band = std::min<qsizetype>(limit, 4);; band = std::min(limit, band * 4)) {
        const qsizetype distance = bandedPrefixDistance(words, text, band);
        if (distance <= band)
            return distance;
        if (band == limit)
            return limit + 1;
    }
}

}
