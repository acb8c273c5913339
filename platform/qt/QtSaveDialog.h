#pragma once

#include "SaveDialog.h"

namespace platform {

// The desktop's save dialog through QFileDialog, limited to the one file type.
class QtSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> chooseLocation(const QString &proposedName, const FileType &type) override;
};

}
