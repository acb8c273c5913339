#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The seven selectable global shortcuts. Modifier flags use the 64-bit layout of the
// desktop-independent flag set (per-key bits 0x207F, family bits 0x20000..0x800000).
class DictationShortcut
{
public:
    enum Case { rightCommand, leftCommand, rightOption, leftOption, rightControl, commandShiftSpace, controlOptionSpace };

    struct ModifierState
    {
        bool selected = false;
        bool other = false;
        friend bool operator==(const ModifierState &, const ModifierState &) = default;
    };

    constexpr DictationShortcut(Case value = rightCommand) : m_case(value) {} // NOLINT(google-explicit-constructor)

    static const std::array<DictationShortcut, 7> &allCases();
    static std::optional<DictationShortcut> fromRawValue(QStringView rawValue);
    static DictationShortcut restored(const std::optional<QString> &rawValue);

    constexpr Case value() const { return m_case; }
    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;
    bool isModifierTap() const;
    quint64 deviceMask() const;
    quint32 carbonModifiers() const;
    ModifierState modifierState(quint64 flags) const;

    friend constexpr bool operator==(DictationShortcut a, DictationShortcut b) { return a.m_case == b.m_case; }

private:
    quint64 familyMask() const;
    Case m_case;
};

size_t qHash(DictationShortcut shortcut, size_t seed = 0);

// Tells a lone tap of the chosen modifier key from a chord.
class CommandTap
{
public:
    // Returns true exactly when a tap has just been completed.
    bool flagsChanged(bool rightCommandDown, bool otherModifierDown, double time);
    void cancelChord();
    void reset();

    std::optional<double> pressedAt() const { return m_pressedAt; }
    bool cancelled() const { return m_cancelled; }

private:
    std::optional<double> m_pressedAt;
    bool m_cancelled = false;
};
