#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

// Secrets (the API key, the session token) are overwritten with zeros before their memory is let
// go, so that neither the freed heap nor a later dump holds them. Only a buffer that this copy
// alone holds is overwritten: a shared one is still in use elsewhere, and its last holder wipes it.
namespace SecretWipe {

// Zeroes the characters in place where `secret` alone holds them; answers whether it did.
bool overwrite(QString &secret);
bool overwrite(QByteArray &secret);

// Overwrites, then lets go: `secret` is empty afterwards.
void wipe(QString &secret);
void wipe(QByteArray &secret);

// A secret's text, wiped when it ends.
template<typename Text>
class Wiped
{
public:
    explicit Wiped(Text text) : m_text(std::move(text)) {}
    ~Wiped() { wipe(m_text); }
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;

    const Text &get() const { return m_text; }

private:
    Text m_text;
};

}
