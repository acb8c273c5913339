#include "NumberWords.h"

#include <QChar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

template<size_t size>
bool isIn(QStringView word, const QStringView (&list)[size])
{
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Case-folded ("ß" as "ss"), as the words arrive here.
constexpr QStringView englishNumbers[] = {
    u"zero", u"one", u"two", u"three", u"four", u"five", u"six", u"seven", u"eight", u"nine",
    u"ten", u"eleven", u"twelve", u"thirteen", u"fourteen", u"fifteen", u"sixteen", u"seventeen",
    u"eighteen", u"nineteen", u"twenty", u"thirty", u"forty", u"fifty", u"sixty", u"seventy",
    u"eighty", u"ninety", u"hundred", u"thousand", u"million", u"billion", u"trillion",
    u"hundreds", u"thousands", u"millions", u"billions", u"first", u"second", u"third", u"fifth",
    u"eighth", u"ninth", u"twelfth", u"twentieth", u"thirtieth", u"fortieth", u"fiftieth",
    u"sixtieth", u"seventieth", u"eightieth", u"ninetieth",
};

bool isEnglishNumber(QStringView word)
{
    // "fourth", "sixteenth", "hundredth", "millionth"
    return isIn(word, englishNumbers) || (word.endsWith(u"th") && isIn(word.chopped(2), englishNumbers));
}

// German writes a number up to a million as one word: "zweihundertsiebenundzwanzig".
constexpr QStringView germanParts[] = {
    u"null", u"eins", u"ein", u"zwei", u"zwo", u"drei", u"vier", u"fünf", u"sechs", u"sieben", u"acht",
    u"neun", u"zehn", u"elf", u"zwölf", u"dreizehn", u"vierzehn", u"fünfzehn", u"sechzehn", u"siebzehn",
    u"achtzehn", u"neunzehn", u"zwanzig", u"dreissig", u"vierzig", u"fünfzig", u"sechzig", u"siebzig",
    u"achtzig", u"neunzig", u"hundert", u"tausend", u"million", u"millionen", u"milliarde",
    u"milliarden", u"billion", u"billionen",
};
// Stems that occur only before an ordinal ending: "erste", "dritte", "siebte".
constexpr QStringView germanOrdinalStems[] = {u"erst", u"dritt", u"sieb"};

// Whether `word` is a sequence of number parts, "und" only between two of them; `ordinal`
// allows an ordinal stem as the last part.
bool isGermanParts(QStringView word, bool ordinal)
{
    if (word.isEmpty())
        return false;
    for (QStringView part : germanParts) {
        if (!word.startsWith(part))
            continue;
        QStringView rest = word.sliced(part.size());
        if (rest.isEmpty())
            return true;
        if (rest.startsWith(u"und") && isGermanParts(rest.sliced(3), ordinal))
            return true;
        if (isGermanParts(rest, ordinal))
            return true;
    }
    return ordinal && isIn(word, germanOrdinalStems);
}

bool isGermanNumber(QStringView word)
{
    // Most words end the search here, before any ending is tried.
    const auto startsWord = [word](QStringView part) { return word.startsWith(part); };
    if (std::none_of(std::begin(germanParts), std::end(germanParts), startsWord)
        && std::none_of(std::begin(germanOrdinalStems), std::end(germanOrdinalStems), startsWord))
        return false;
    if (isGermanParts(word, false))
        return true;
    // "zweite", "zwanzigsten", "hundertster"; after a stem ending in t the ending starts with
    // its vowel: "achte", "erste", "dritten".
    constexpr QStringView endings[] = {u"e", u"en", u"er", u"es", u"em"};
    for (QStringView ending : endings) {
        if (!word.endsWith(ending))
            continue;
        const QStringView stem = word.chopped(ending.size());
        if (stem.endsWith(u't') && isGermanParts(stem, true))
            return true;
        if (stem.endsWith(u"st") && isGermanParts(stem.chopped(2), true))
            return true;
        if (stem.endsWith(u't') && isGermanParts(stem.chopped(1), true))
            return true;
    }
    return false;
}

// "12", "21st", "3rd", "3pm", "20er"
bool isDigitNumber(QStringView word)
{
    const auto letters = std::find_if(word.begin(), word.end(), [](QChar c) { return !c.isDigit(); });
    if (letters == word.begin())
        return false;
    const QStringView suffix = word.sliced(letters - word.begin());
    return suffix.isEmpty() || isIn(suffix, {u"st", u"nd", u"rd", u"th", u"am", u"pm", u"er", u"te", u"ten", u"ter"});
}

}

namespace NumberWords {

bool isSign(char32_t c)
{
    return QChar::category(c) == QChar::Symbol_Currency || c == U'%' || c == U'‰' || c == U'°' || c == U'+'
        || c == U'-' || c == U'±' || c == U'\u2212' || c == U'\u2013';
}

Role role(QStringView word)
{
    if (isDigitNumber(word) || isEnglishNumber(word) || isGermanNumber(word) || isIn(word, {u"mio", u"mrd", u"tsd"}))
        return Role::number;
    if ((word.size() == 1 && isSign(word.front().unicode()))
        || isIn(word, {u"percent", u"prozent", u"euro", u"euros", u"cent", u"cents", u"dollar", u"dollars",
                       u"pound", u"pounds", u"degree", u"degrees", u"grad", u"uhr", u"oclock", u"am", u"pm",
                       u"minus", u"plus"}))
        return Role::unit;
    if (isIn(word, {u"and", u"und", u"point", u"komma", u"oh", u"to", u"bis"}))
        return Role::joiner;
    return Role::none;
}

}
