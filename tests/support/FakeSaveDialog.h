#pragma once

#include "SaveDialog.h"

#include <QList>

// A save dialog that answers what the test sets and remembers how it was asked.
class FakeSaveDialog final : public platform::SaveDialog
{
public:
    struct Request
    {
        QString proposedName;
        FileType type;
    };

    std::optional<QString> answer; // nothing: the user cancels
    QList<Request> requests;

    std::optional<QString> chooseLocation(const QString &proposedName, const FileType &type) override
    {
        requests.append({proposedName, type});
        return answer;
    }
};
