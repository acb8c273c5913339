#pragma once

#include "WindowActivation.h"

#include <QList>
#include <QString>

class QWindow;

// Remembers which windows were brought to the front, and with which tokens.
class FakeWindowActivation final : public platform::WindowActivation
{
public:
    struct Request
    {
        QWindow *window = nullptr;
        QString activationToken;
    };
    QList<Request> requests;

    void activate(QWindow &window, const QString &activationToken) override { requests.append({&window, activationToken}); }
};
