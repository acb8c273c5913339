#pragma once

#include <QObject>

#include <tuple>
#include <utility>

// How an observable object announces its properties: a property's signal is emitted only when its
// value changes, followed by the signals of the values computed from it that moved with it.
namespace ObservableProperty {

// A value computed from properties, with a signal of its own.
template<typename Owner, typename Value>
struct Derived
{
    Value (Owner::*read)() const;
    void (Owner::*changed)();
};

template<typename Owner, typename Value>
void announceIfMoved(Owner &owner, const Derived<Owner, Value> &derived, const Value &before)
{
    if ((owner.*derived.read)() != before)
        Q_EMIT(owner.*derived.changed)();
}

// Sets `field` of `owner` to `value`. Only when that changes it: emits `changed`, then, in the
// order given, the signal of each derived value that now reads differently. Answers whether the
// field changed.
template<typename Owner, typename Field, typename Value, typename... DerivedValues>
bool update(Owner &owner, Field &field, Value &&value, void (Owner::*changed)(),
            const Derived<Owner, DerivedValues> &...derived)
{
    if (field == value)
        return false;
    const std::tuple<DerivedValues...> before{(owner.*derived.read)()...};
    field = std::forward<Value>(value);
    Q_EMIT(owner.*changed)();
    std::apply([&](const DerivedValues &...old) { (announceIfMoved(owner, derived, old), ...); }, before);
    return true;
}

}
