#pragma once

#include <QString>

namespace platform {

// The desktop's clipboard, plain text only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    virtual void clear() = 0;
    // Answers whether the text is now on the clipboard.
    virtual bool writeText(const QString &text) = 0;
};

}
