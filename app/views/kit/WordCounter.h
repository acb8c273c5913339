#pragma once

#include <QString>

// Counts the maximal runs of characters that are not white space (line breaks count as white
// space). Remembers the last text it counted, so a text that changed only at its end is counted
// again only from the last white space before the change.
class WordCounter
{
public:
    static int count(QStringView text);

    int countChanged(const QString &text);

private:
    QString m_text;
    int m_count = 0;
};
