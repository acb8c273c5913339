#pragma once

#include <QStringView>

// Where two versions of a text start to differ, found with block compares so that a long
// transcript that changed only at its end is cheap to compare.
namespace TextDiff {
qsizetype commonPrefixLength(QStringView a, QStringView b);
// Never reaches into the common prefix of either text.
qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype prefixLength);
}
