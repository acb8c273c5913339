#pragma once

#include "Clipboard.h"

// A clipboard in memory that the test can make refuse writes.
class FakeClipboard final : public platform::Clipboard
{
public:
    QString text;
    bool writable = true;
    int clearCount = 0;
    int writeCount = 0;

    void clear() override
    {
        ++clearCount;
        text.clear();
    }
    bool writeText(const QString &value) override
    {
        ++writeCount;
        if (!writable)
            return false;
        text = value;
        return true;
    }
};
