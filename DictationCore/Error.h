#pragma once

#include <QString>

// The program's own error: it carries one message, which is also its description.
struct OndrelError
{
    QString message;
};

// Every failure that crosses a module boundary. A user-facing OndrelError keeps its message
// unchanged; the task-cancellation error is one distinct value; anything else comes from a lower
// layer and is shown through its description.
class Error
{
public:
    enum class Kind { ondrel, cancellation, platform };

    Error(const OndrelError &error); // NOLINT(google-explicit-constructor): an OndrelError is an Error
    static Error cancellation();
    static Error platform(const QString &domain, int code, const QString &description);

    Kind kind() const { return m_kind; }
    bool isCancellation() const { return m_kind == Kind::cancellation; }
    bool isOndrel() const { return m_kind == Kind::ondrel; }
    QString description() const { return m_description; }
    // The description ending as a sentence, for messages that put another sentence after it:
    // platform descriptions (Qt's among them) often carry no closing full stop.
    QString descriptionAsSentence() const;
    QString domain() const { return m_domain; }
    int code() const { return m_code; }

    friend bool operator==(const Error &, const Error &) = default;

private:
    Error(Kind kind, QString domain, int code, QString description);

    Kind m_kind;
    QString m_domain;
    int m_code = 0;
    QString m_description;
};
