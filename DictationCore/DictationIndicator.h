/*
 * A small value type over one enum case; its texts and symbol come from a table in its source
 * file.
 */
#pragma once

#include <QString>

// What the tray icon tells about dictation.
class DictationIndicator
{
public:
    // The order of these cases is the row order of that table.
    enum Case { hidden, connecting, recording, transcribing, delivering, delivered, copied, failed, cancelled, empty, preview };

    // Implicit so a Case can be passed wherever an indicator is expected; the default is hidden.
    constexpr DictationIndicator(Case value = hidden) : m_case(value) {} // NOLINT(google-explicit-constructor)

    constexpr Case value() const { return m_case; }
    QString title() const;
    QString detail() const;
    QString symbol() const;
    bool isWorking() const;

    friend constexpr bool operator==(DictationIndicator a, DictationIndicator b) { return a.m_case == b.m_case; }

private:
    Case m_case;
};

size_t qHash(DictationIndicator indicator, size_t seed = 0);
