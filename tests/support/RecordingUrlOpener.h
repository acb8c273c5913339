#pragma once

#include "UrlOpener.h"

#include <QList>

// Keeps every address it was asked to open, in order, and opens nothing.
class RecordingUrlOpener final : public platform::UrlOpener
{
public:
    void open(const QUrl &url) override { opened.append(url); }

    QList<QUrl> opened;
};
