/*
 * Describes each selectable shortcut by one row of a constant catalogue indexed by its case. From
 * those rows it answers lookups, restoration from a stored raw value and modifier-flag tests.
 * CommandTap is a small state machine fed with each modifier change; it reports a completed lone
 * tap on release.
 */
#include "DictationShortcut.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace {
constexpr quint64 perKeyBits = 0x207F;

// Modifier-tap rows have a device mask and no Carbon modifiers; key-chord rows have device mask 0
// and Carbon modifiers set.
struct Properties
{
    QStringView rawValue;
    QStringView title;
    quint64 deviceMask;
    quint64 familyMask;
    quint32 carbonModifiers;
};

// Carbon modifier encoding: Command 0x100, Shift 0x200, Option 0x800, Control 0x1000.
constexpr std::array<Properties, 7> catalogue{{
    {u"rightCommand", u"Right Super", 0x10, 0x8E0000, 0},
    {u"leftCommand", u"Left Super", 0x8, 0x8E0000, 0},
    {u"rightOption", u"Right Alt", 0x40, 0x960000, 0},
    {u"leftOption", u"Left Alt", 0x20, 0x960000, 0},
    {u"rightControl", u"Right Ctrl", 0x2000, 0x9A0000, 0},
    {u"commandShiftSpace", u"Super+Shift+Space", 0, 0x9E0000, 0x100 | 0x200},
    {u"controlOptionSpace", u"Ctrl+Alt+Space", 0, 0x9E0000, 0x800 | 0x1000},
}};

const Properties &properties(DictationShortcut shortcut)
{
    return catalogue[static_cast<size_t>(shortcut.value())];
}
}

// Same order as the catalogue, which also fixes the order in which fromRawValue tries the cases.
const std::array<DictationShortcut, 7> &DictationShortcut::allCases()
{
    static constexpr std::array<DictationShortcut, 7> cases{
        rightCommand, leftCommand, rightOption, leftOption, rightControl, commandShiftSpace, controlOptionSpace,
    };
    return cases;
}

// Exact, case-sensitive match against the raw values; anything else gives nullopt.
std::optional<DictationShortcut> DictationShortcut::fromRawValue(QStringView rawValue)
{
    for (DictationShortcut shortcut : allCases()) {
        if (properties(shortcut).rawValue == rawValue)
            return shortcut;
    }
    return std::nullopt;
}

DictationShortcut DictationShortcut::restored(const std::optional<QString> &rawValue)
{
    // An absent stored value and an unknown one both fall back to rightCommand.
    if (!rawValue)
        return rightCommand;
    return fromRawValue(*rawValue).value_or(rightCommand);
}

QString DictationShortcut::rawValue() const { return properties(*this).rawValue.toString(); }
QString DictationShortcut::title() const { return properties(*this).title.toString(); }
bool DictationShortcut::isModifierTap() const { return properties(*this).deviceMask != 0; }
quint64 DictationShortcut::deviceMask() const { return properties(*this).deviceMask; }
quint64 DictationShortcut::familyMask() const { return properties(*this).familyMask; }
quint32 DictationShortcut::carbonModifiers() const { return properties(*this).carbonModifiers; }

DictationShortcut::ModifierState DictationShortcut::modifierState(quint64 flags) const
{
    // Every per-key bit but the chosen key's own counts as another modifier, together with the
    // other families; Caps Lock, numeric pad and help are in neither mask.
    const quint64 others = (familyMask() | deviceMask()) ^ perKeyBits;
    // For rightCommand, (0x8E0000 | 0x10) ^ 0x207F is 0x8E206F: its own bit 0x10 is cleared and
    // every other per-key bit is set. A key chord has device mask 0, so selected is always false
    // and every per-key bit counts as other.
    return {(flags & deviceMask()) != 0, (flags & others) != 0};
}

size_t qHash(DictationShortcut shortcut, size_t seed)
{
    return qHash(static_cast<int>(shortcut.value()), seed);
}

bool CommandTap::flagsChanged(bool rightCommandDown, bool otherModifierDown, double time)
{
    if (rightCommandDown) {
        // The first down event records the press time; later down events keep it.
        if (!m_pressedAt) {
            m_pressedAt = time;
            m_cancelled = otherModifierDown; // a press that begins inside a chord is spoiled
        } else if (otherModifierDown) {
            m_cancelled = true;
        }
        return false;
    }
    if (!m_pressedAt)
        return false;
    const double held = time - *m_pressedAt;
    // A tap must be released alone, within 1.0 time unit of the press and not before it. Pressed
    // at 10.0, a release at 10.4 gives true and one at 11.5 gives false.
    const bool tapped = !m_cancelled && !otherModifierDown && time >= *m_pressedAt && held <= 1.0;
    // Every release ends the press, tap or not, so the next down event starts fresh.
    reset();
    return tapped;
}

void CommandTap::cancelChord()
{
    if (m_pressedAt)
        m_cancelled = true;
}

void CommandTap::reset()
{
    m_pressedAt.reset();
    m_cancelled = false;
}
