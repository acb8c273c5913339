/*
 * Counts how many characters two texts share from their start and from their end; the suffix count
 * is capped so it never overlaps the prefix.
 */
#include "views/kit/TextDiff.h"

#include <algorithm>
#include <cstring>

namespace TextDiff {
qsizetype commonPrefixLength(QStringView a, QStringView b)
{
    constexpr qsizetype block = 256;
    const qsizetype length = std::min(a.size(), b.size());
    qsizetype at = 0;
    // Compares 256 characters at a time with memcmp, then goes one character at a time. With a
    // first difference at 600, two blocks reach 512 and 88 single compares follow.
    while (at + block <= length && std::memcmp(a.data() + at, b.data() + at, block * sizeof(QChar)) == 0)
        at += block;
    while (at < length && a[at] == b[at])
        ++at;
    return at;
}

qsizetype commonSuffixLength(QStringView a, QStringView b, qsizetype prefixLength)
{
    // For "abc" against "abXc" with prefix 2, the limit is 1, so only "c" can be counted as the
    // suffix.
    const qsizetype limit = std::min(a.size(), b.size()) - prefixLength;
    qsizetype length = 0;
    while (length < limit && a[a.size() - 1 - length] == b[b.size() - 1 - length])
        ++length;
    return length;
}
}
