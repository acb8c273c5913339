#pragma once

#include "AlertDialog.h"

#include <QList>

// Remembers every alert and about panel, and answers with the button the test chose.
class FakeAlertDialog final : public platform::AlertDialog
{
public:
    int answer = 0;
    QList<Alert> shown;
    // Name, version and summary of each about panel.
    QList<QStringList> abouts;

    int run(const Alert &alert) override
    {
        shown.append(alert);
        return answer;
    }

    void about(const QString &name, const QString &version, const QString &summary) override
    {
        abouts.append({name, version, summary});
    }
};
