/*
 * Holds either a value or an Error in a std::variant; implicit constructors from T, Error and the
 * other error type let a function return any of them directly. Result<void> keeps only an optional
 * Error and is ok when that is empty.
 */
#pragma once

#include "Error.h"

#include <optional>
#include <utility>
#include <variant>

// A value or the Error that prevented it.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::move(value)) {} // NOLINT(google-explicit-constructor)
    Result(Error error) : m_state(std::move(error)) {} // NOLINT(google-explicit-constructor)
    // The other error type is wrapped into Error, so callers only ever read Error back.
    Result(const OndrelError &error) : m_state(Error(error)) {} // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return std::get<T>(m_state); }
    // On an rvalue result the value is moved out of the variant instead of copied.
    T &&value() && { return std::get<T>(std::move(m_state)); }
    const Error &error() const { return std::get<Error>(m_state); }

private:
    std::variant<T, Error> m_state;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {} // NOLINT(google-explicit-constructor)
    Result(const OndrelError &error) : m_error(Error(error)) {} // NOLINT(google-explicit-constructor)

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};
