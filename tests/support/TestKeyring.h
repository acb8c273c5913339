#pragma once

#include <QString>

// Control over the private GNOME Keyring that scripts/test.sh starts (scripts/services/
// secret-service.sh). Outside that script there is no such keyring, and tests that need it skip
// rather than touch the user's own.
class TestKeyring
{
public:
    // True under scripts/test.sh; the Secret Service variables must then be there too.
    static bool isRunning();
    // The address of a session bus on which no Secret Service runs.
    static QString bareBusAddress();

    // Each returns an empty text on success, else what went wrong.
    static QString lockDefaultCollection();
    static QString unlockDefaultCollection();

    // The labels of the items with these attributes, in no particular order.
    static QStringList itemLabels(const QString &service, const QString &account);
};
