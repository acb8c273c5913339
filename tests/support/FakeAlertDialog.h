#pragma once

#include "AlertDialog.h"

#include <QList>

// Remembers every alert and answers with the button the test chose.
class FakeAlertDialog final : public platform::AlertDialog
{
public:
    int answer = 0;
    QList<Alert> shown;

    int run(const Alert &alert) override
    {
        shown.append(alert);
        return answer;
    }
};
