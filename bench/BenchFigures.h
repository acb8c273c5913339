#pragma once

// The few sums the benchmarks report with: medians of samples, durations as milliseconds or
// microseconds, and this process's memory.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// The middle sample (the upper one of an even count); 0 without samples.
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

template<typename Rep, typename Period>
double milliseconds(std::chrono::duration<Rep, Period> duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

template<typename Rep, typename Period>
double microseconds(std::chrono::duration<Rep, Period> duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// A field of /proc/self/status in KiB ("VmRSS" resident now, "VmHWM" the peak); -1 if unreadable.
inline qint64 memoryKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

}
