#pragma once

#include <QStringList>
#include <QStringView>

// Compares transcripts by their words, so that two renderings of the same speech match although
// one is formatted ("So, the total is 25.") and the other is not ("so the total is twenty five").
namespace TranscriptWords {

// The words of `text` in a form that leaves out formatting: case-folded; punctuation, symbols and
// spacing dropped (apostrophes join, other marks separate); spelled-out English numbers written as
// digits; neighbouring numbers joined into one digit string ("nineteen ninety-nine", "19 99" and
// "1999" all give "1999"). Letters of scripts written without spaces (Han, kana, Thai, Lao,
// Khmer, Myanmar) count as one word each.
QStringList normalised(QStringView text);

// The fewest word insertions, deletions and substitutions that turn `words` into a beginning of
// `text` (whatever follows that beginning is free), or `limit` + 1 when it takes more than `limit`.
qsizetype prefixDistance(const QStringList &words, const QStringList &text, qsizetype limit);

}
