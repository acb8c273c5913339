#include "TranscriptWords.h"

#include "NumberWords.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <limits>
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
        if (NumberWords::isSign(c)) {
            finish();
            list.append(QString::fromUcs4(&c, 1));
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

using NumberWords::Role;

// Each run of number words, digits and their units becomes one `number`: the service formats a
// number as it likes ("zwei Komma fünf Prozent", "2,5 %"), and which number it is does not tell
// two renderings apart. A unit belongs to a run beside a number, a joiner only between two
// numbers ("und" in "drei und vier", not in "drei und Uhr").
QStringList collapseNumbers(const QStringList &list)
{
    QStringList words;
    words.reserve(list.size());
    // A dictation repeats its words: each is looked up once.
    QHash<QString, Role> known;
    std::vector<Role> roles(size_t(list.size()));
    std::transform(list.begin(), list.end(), roles.begin(), [&known](const QString &word) {
        auto found = known.constFind(word);
        if (found == known.cend())
            found = known.insert(word, NumberWords::role(word));
        return *found;
    });
    auto roleAt = [&](qsizetype i) { return i < list.size() ? roles[size_t(i)] : Role::none; };
    // "a.m." and "p.m." arrive as two words
    auto timeOfDayAt = [&](qsizetype i) {
        return i + 1 < list.size() && (list[i] == u"a"_s || list[i] == u"p"_s) && list[i + 1] == u"m"_s;
    };
    for (qsizetype i = 0; i < list.size();) {
        const Role role = roles[size_t(i)];
        const bool startsNumber = role == Role::number || (role == Role::unit && roleAt(i + 1) == Role::number);
        if (!startsNumber) {
            if (list[i].front().isLetterOrNumber()) // a sign by itself is punctuation
                words.append(list[i]);
            ++i;
            continue;
        }
        ++i;
        while (i < list.size()) {
            if (roles[size_t(i)] == Role::number || roles[size_t(i)] == Role::unit)
                ++i;
            else if (roles[size_t(i)] == Role::joiner && roleAt(i + 1) == Role::number)
                i += 2;
            else if (timeOfDayAt(i))
                i += 2;
            else
                break;
        }
        words.append(TranscriptWords::number.toString());
    }
    return words;
}

}

namespace TranscriptWords {

QStringList normalised(QStringView text)
{
    return collapseNumbers(tokens(text));
}

qsizetype distance(const QStringList &words, const QStringList &text, qsizetype limit)
{
    // For each number of edits in turn, the furthest word of `words` reached on each diagonal
    // (words[i] against text[i + k]), sliding along equal words for free: time grows with the
    // length plus the square of the distance, so nearly equal texts of any length are cheap, and
    // a length difference beyond the limit costs nothing at all.
    limit = std::max<qsizetype>(limit, 0);
    if (std::abs(words.size() - text.size()) > limit)
        return limit + 1; // every word of the difference is an edit
    // Equal beginnings and endings take no edits and need no search.
    qsizetype head = 0;
    while (head < words.size() && head < text.size() && words[head] == text[head])
        ++head;
    qsizetype tail = 0;
    while (tail < words.size() - head && tail < text.size() - head
           && words[words.size() - 1 - tail] == text[text.size() - 1 - tail])
        ++tail;
    // The search compares the words between many times: as numbers, not as texts.
    QHash<QString, int> ids;
    auto numbered = [&](const QStringList &list) {
        std::vector<int> numbers;
        numbers.reserve(size_t(list.size() - head - tail));
        for (qsizetype i = head; i < list.size() - tail; ++i) {
            auto found = ids.constFind(list[i]);
            if (found == ids.cend())
                found = ids.insert(list[i], int(ids.size()));
            numbers.push_back(*found);
        }
        return numbers;
    };
    const std::vector<int> a = numbered(words);
    const std::vector<int> b = numbered(text);
    const auto n = qsizetype(a.size());
    const auto m = qsizetype(b.size());
    auto slide = [&](qsizetype i, qsizetype k) {
        while (i < n && i + k < m && a[size_t(i)] == b[size_t(i + k)])
            ++i;
        return i;
    };
    const qsizetype end = m - n; // the diagonal through the last words of both
    const qsizetype bound = std::min(limit, std::max(n, m)); // no distance is larger
    constexpr qsizetype unreached = std::numeric_limits<qsizetype>::min() / 2;
    const qsizetype offset = bound + 1; // diagonal k is at index k + offset
    std::vector<qsizetype> previous(size_t(2 * bound + 3), unreached);
    std::vector<qsizetype> current = previous;
    previous[size_t(offset)] = slide(0, 0);
    if (end == 0 && previous[size_t(offset)] == n)
        return 0;
    for (qsizetype d = 1; d <= bound; ++d) {
        for (qsizetype k = std::max(-d, -n); k <= std::min(d, m); ++k) {
            const auto at = size_t(k + offset);
            const qsizetype substituted = previous[at] + 1;
            const qsizetype dropped = previous[at + 1] + 1;   // words[i] left out
            const qsizetype inserted = previous[at - 1];      // text[i + k] left out
            const qsizetype i = std::min({std::max({substituted, dropped, inserted}), n, m - k});
            current[at] = i < std::max<qsizetype>(0, -k) ? unreached : slide(i, k);
            if (k == end && current[at] == n)
                return d;
        }
        std::swap(previous, current);
    }
    return limit + 1;
}

}
