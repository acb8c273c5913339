/*
 * Zeroes a secret's bytes in place when its buffer is not shared, then wipe replaces it with an
 * empty value, dropping this copy's reference either way.
 */
#include "SecretWipe.h"

namespace SecretWipe {

namespace {
// Stores the compiler may not leave out, though the memory is about to be freed.
void zero(void *memory, size_t size)
{
    volatile auto *bytes = static_cast<volatile unsigned char *>(memory);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

template<typename Text>
bool overwriteText(Text &secret, size_t unit)
{
    if (secret.isEmpty() || !secret.isDetached())
        return false;
    // For a QString, size() counts UTF-16 units, so five units clear ten bytes.
    zero(secret.data(), size_t(secret.size()) * unit);
    return true;
}
}

bool overwrite(QString &secret)
{
    return overwriteText(secret, sizeof(QChar));
}

bool overwrite(QByteArray &secret)
{
    return overwriteText(secret, 1);
}

void wipe(QString &secret)
{
    overwrite(secret);
    secret = QString();
}

void wipe(QByteArray &secret)
{
    overwrite(secret);
    secret = QByteArray();
}

}
