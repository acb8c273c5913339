#pragma once

#include "UrlOpener.h"

namespace platform {

// Opens addresses with the desktop's default handler (xdg-open and friends, through Qt).
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url) override;
};

}
