#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string_view>

// A property every decoded result must have. A violated one ends the run as a finding, so the
// fuzzer keeps the input that caused it.
inline void fuzzCheck(bool holds, std::string_view property, const QString &detail = QString())
{
    if (holds)
        return;
    std::fprintf(stderr, "property violated: %.*s %s\n", int(property.size()), property.data(),
                 detail.toUtf8().constData());
    std::abort();
}
