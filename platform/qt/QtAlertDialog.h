#pragma once

#include "AlertDialog.h"

namespace platform {

// The alert as a QMessageBox over the active window; Escape and the close button choose the
// first (default) button.
class QtAlertDialog final : public AlertDialog
{
public:
    int run(const Alert &alert) override;
    // Qt's standard about box over the active window.
    void about(const QString &name, const QString &version, const QString &summary) override;
};

}
