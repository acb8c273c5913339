#include "TranscriptWords.h"

#include <QHash>

#include <algorithm>
#include <limits>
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
    list.reserve(folded.size() / 4);
    QString token;
    bool tokenStandsAlone = false;
    auto finish = [&] {
        if (!token.isEmpty())
            list.append(std::exchange(token, QString()));
    };
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t c = folded[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < folded.size() && folded[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), folded[++i].unicode());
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

enum class NumberKind {
    none, // what a number has read before its first word
    unit,
    teen,
    tens,
    hundred,
    scale,
};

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
    bool isEmpty() const { return m_last == NumberKind::none; }

    bool continuesWith(NumberWord word) const
    {
        if (isEmpty())
            return true;
        switch (word.kind) {
        case NumberKind::none:
            return false;
        case NumberKind::unit:
            return m_last == NumberKind::tens || followsHundredOrScale();
        case NumberKind::teen:
        case NumberKind::tens:
            return followsHundredOrScale();
        case NumberKind::hundred:
            return (m_last == NumberKind::unit || m_last == NumberKind::teen)
                && m_group < 100; // "nineteen hundred", "twenty five hundred"
        case NumberKind::scale:
            return m_last != NumberKind::scale && (m_scale == 0 || word.value < m_scale);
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
            m_group = (isEmpty() ? 1 : m_group) * 100;
            break;
        case NumberKind::scale:
            m_total += (isEmpty() ? 1 : m_group) * word.value;
            m_group = 0;
            m_scale = word.value;
            break;
        default:
            m_group += word.value;
        }
        m_last = word.kind;
    }

    QString digits() const { return QString::number(m_total + m_group); }

    void clear() { *this = {}; }

private:
    bool followsHundredOrScale() const
    {
        return m_last == NumberKind::hundred || m_last == NumberKind::scale;
    }

    NumberKind m_last = NumberKind::none;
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

}

namespace TranscriptWords {

QStringList normalised(QStringView text)
{
    const QStringList list = tokens(text);
    QStringList words;
    words.reserve(list.size());
    SpokenNumber number;
    auto endNumber = [&] {
        if (!number.isEmpty()) {
            appendWord(words, number.digits());
            number.clear();
        }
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
    // For each number of edits in turn, the furthest word of `words` reached on each diagonal
    // (words[i] against text[i + k]), sliding along equal words for free: time grows with the
    // length plus the square of the distance, so nearly equal texts of any length are cheap.
    const qsizetype n = words.size();
    const qsizetype m = text.size();
    limit = std::max<qsizetype>(limit, 0);
    if (n - m > limit)
        return limit + 1; // every word past the end of the text is an edit
    auto slide = [&](qsizetype i, qsizetype k) {
        while (i < n && i + k < m && words[i] == text[i + k])
            ++i;
        return i;
    };
    constexpr qsizetype unreached = std::numeric_limits<qsizetype>::min() / 2;
    const qsizetype offset = limit + 1; // diagonal k is at index k + offset
    std::vector<qsizetype> previous(size_t(2 * limit + 3), unreached);
    std::vector<qsizetype> current = previous;
    previous[size_t(offset)] = slide(0, 0);
    if (previous[size_t(offset)] == n)
        return 0;
    for (qsizetype d = 1; d <= limit; ++d) {
        for (qsizetype k = std::max(-d, -n); k <= std::min(d, m); ++k) {
            const auto at = size_t(k + offset);
            const qsizetype substituted = previous[at] + 1;
            const qsizetype dropped = previous[at + 1] + 1;   // words[i] left out
            const qsizetype inserted = previous[at - 1];      // text[i + k] left out
            const qsizetype i = std::min({std::max({substituted, dropped, inserted}), n, m - k});
            current[at] = i < std::max<qsizetype>(0, -k) ? unreached : slide(i, k);
            if (current[at] == n)
                return d;
        }
        std::swap(previous, current);
    }
    return limit + 1;
}

}
