#pragma once

#include <QStringList>
#include <QStringView>

// Compares transcripts by their words, so that two renderings of the same speech match although
// one is formatted ("So, the total is 25 %.") and the other is not ("so the total is twenty five percent").
namespace TranscriptWords {

// Stands in `normalised` words for a number, however it was written.
inline constexpr QStringView number = u"#";

// The words of `text` in a form that leaves out formatting: case-folded; punctuation, symbols and
// spacing dropped (apostrophes join, other marks separate); each number, in words or digits, in
// German or English, with its units and signs ("twenty-five percent", "25 %", "fünfundzwanzig
// Prozent", "3 p.m.", "drei Uhr"), one `number`. Letters of scripts written without spaces (Han,
// kana, Thai, Lao, Khmer, Myanmar) count as one word each.
QStringList normalised(QStringView text);

// The fewest word insertions, deletions and substitutions that turn `words` into `text`, or
// `limit` + 1 when it takes more than `limit`.
qsizetype distance(const QStringList &words, const QStringList &text, qsizetype limit);

}
