#pragma once

#include <QUrl>

namespace platform {

// Hands an address to the desktop's default handler (the browser for https). Fire and forget:
// the program neither waits for nor learns the outcome.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl &url) = 0;
};

}
