#include "views/kit/WordCounter.h"

#include "views/kit/TextDiff.h"

int WordCounter::count(QStringView text)
{
    int words = 0;
    bool inWord = false;
    for (QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

int WordCounter::countChanged(const QString &text)
{
    // Split both versions at a white space inside their shared beginning: the words before it
    // are the same in both, so only the two tails need counting.
    qsizetype split = TextDiff::commonPrefixLength(m_text, text);
    while (split > 0 && !text[split - 1].isSpace())
        --split;
    m_count += count(QStringView(text).sliced(split)) - count(QStringView(m_text).sliced(split));
    m_text = text;
    return m_count;
}
