// C++ side of the component ABI: values and object references with ownership handled by RAII.
// Included by quillo/component.h; include that header instead.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::component {
inline namespace abi1 {

// A failure carried across the ABI: the callee's number and description, unchanged.
class ComponentError : public std::runtime_error {
public:
    ComponentError(int32_t number, std::string description)
        : std::runtime_error(description), number(number), description(std::move(description)) {}
    int32_t number;
    std::string description;
};

// A date-time as days since 1899-12-30 00:00 local time (see QC_KIND_DATE).
struct Date {
    double days = 0;
    bool operator==(const Date&) const = default;

    // A calendar date and time of day (proleptic Gregorian), to the millisecond.
    struct Civil {
        int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
        bool operator==(const Civil&) const = default;
    };

    static Date fromCivil(const Civil& c) {
        const long long day = daysFromCivil(c.year, c.month, c.day) - daysFromCivil(1899, 12, 30);
        const double time = ((c.hour * 60.0 + c.minute) * 60.0 + c.second + c.millisecond / 1000.0) / 86400.0;
        // Before the epoch the whole days count back while the time of day still counts forward.
        return {day >= 0 ? double(day) + time : double(day) - time};
    }

    Civil toCivil() const {
        long long day = (long long)std::trunc(days);
        long long ms = std::llround(std::fabs(days - double(day)) * 86400000.0);
        if (ms >= 86400000) { // rounding reached the next day
            ms -= 86400000;
            day += days >= 0 ? 1 : -1;
        }
        Civil c = civilFromDays(day + daysFromCivil(1899, 12, 30));
        c.hour = int(ms / 3600000);
        c.minute = int(ms / 60000 % 60);
        c.second = int(ms / 1000 % 60);
        c.millisecond = int(ms % 1000);
        return c;
    }

private:
    // Days since 1970-01-01 and back (the public-domain era/day-of-era calendar algorithms).
    static long long daysFromCivil(long long y, int m, int d) {
        y -= m <= 2;
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const long long yoe = y - era * 400;
        const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe - 719468;
    }
    static Civil civilFromDays(long long z) {
        z += 719468;
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        Civil c;
        c.day = int(doy - (153 * mp + 2) / 5 + 1);
        c.month = int(mp < 10 ? mp + 3 : mp - 9);
        c.year = int(yoe + era * 400 + (c.month <= 2));
        return c;
    }
};

enum class Kind {
    Empty = QC_KIND_EMPTY,
    Int16 = QC_KIND_INT16,
    Int32 = QC_KIND_INT32,
    Double = QC_KIND_DOUBLE,
    Bool = QC_KIND_BOOL,
    Date = QC_KIND_DATE,
    Text = QC_KIND_TEXT,
    Object = QC_KIND_OBJECT,
    TextArray = QC_KIND_TEXT_ARRAY,
};

namespace detail {
inline void throwIfFailed(int32_t result) {
    if (result == QC_E_OUT_OF_MEMORY)
        throw std::bad_alloc();
    if (result != 0)
        throw ComponentError(result, "invalid value operation");
}
inline std::string_view textOf(const qc_text& t) {
    return {t.data ? t.data : "", size_t(t.length)};
}
} // namespace detail

class Value;

// One counted reference to a component object, or none (the null reference).
class Object {
public:
    Object() noexcept = default;
    // Takes over a reference the caller owns.
    static Object adopt(qc_object* object) noexcept { return Object(object); }
    // Takes a new reference of its own.
    static Object borrow(qc_object* object) noexcept {
        if (object)
            object->vtable->add_ref(object);
        return Object(object);
    }
    Object(const Object& other) noexcept : p_(other.p_) {
        if (p_)
            p_->vtable->add_ref(p_);
    }
    Object(Object&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Object& operator=(Object other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Object() {
        if (p_)
            p_->vtable->release(p_);
    }

    explicit operator bool() const noexcept { return p_ != nullptr; }
    qc_object* raw() const noexcept { return p_; }
    // Hands the reference to the caller.
    qc_object* detach() noexcept { return std::exchange(p_, nullptr); }

    // obj.Member(args...): reaches a method or a property read. Non-const lvalue arguments of
    // type Value, Object or std::vector<std::string> pass by reference: after the call they hold
    // what the callee left in them. Failures throw ComponentError.
    template <class... A> Value call(std::string_view member, A&&... args) const;
    // Property read, optionally indexed (Item(3)).
    template <class... A> Value get(std::string_view member, A&&... args) const;
    // Property write; the last argument is the new value, any before it are indices.
    template <class... A> void put(std::string_view member, A&&... args) const;
    // The general form: args pass by reference, each may be replaced by the callee.
    Value invoke(std::string_view member, int32_t callKind, std::vector<Value>& args) const;

private:
    explicit Object(qc_object* p) noexcept : p_(p) {}
    qc_object* p_ = nullptr;
};

// An owned qc_value. Conversions accept the kinds that convert without loss of meaning and
// throw ComponentError(QC_E_TYPE_MISMATCH or QC_E_OVERFLOW) otherwise; Empty reads as 0, "",
// false, an empty array or the null object.
class Value {
public:
    Value() noexcept : v_{} {}
    Value(int16_t x) noexcept : Value() { qc_value_set_int16(&v_, x); }
    Value(int32_t x) noexcept : Value() { qc_value_set_int32(&v_, x); }
    Value(double x) noexcept : Value() { qc_value_set_double(&v_, x); }
    Value(bool x) noexcept : Value() { qc_value_set_bool(&v_, x); }
    Value(Date x) noexcept : Value() { qc_value_set_date(&v_, x.days); }
    Value(std::string_view text) : Value() {
        if (text.size() > size_t(INT32_MAX))
            throw ComponentError(QC_E_OVERFLOW, "text too long for a component value");
        detail::throwIfFailed(qc_value_set_text(&v_, text.data(), int32_t(text.size())));
    }
    Value(const char* text) : Value(std::string_view(text ? text : "")) {}
    Value(const std::string& text) : Value(std::string_view(text)) {}
    Value(const Object& object) noexcept : Value() { qc_value_set_object(&v_, object.raw()); }
    Value(const std::vector<std::string>& texts) : Value() {
        detail::throwIfFailed(qc_value_set_text_array(&v_, int32_t(texts.size())));
        for (size_t i = 0; i < texts.size(); ++i)
            detail::throwIfFailed(
                qc_value_set_array_text(&v_, int32_t(i), texts[i].data(), int32_t(texts[i].size())));
    }
    Value(const Value& other) : Value() { detail::throwIfFailed(qc_value_copy(&v_, &other.v_)); }
    Value(Value&& other) noexcept : v_(other.v_) { other.v_ = qc_value{}; }
    Value& operator=(Value other) noexcept {
        std::swap(v_, other.v_);
        return *this;
    }
    ~Value() { qc_value_clear(&v_); }

    // Takes over what `raw` owns and leaves it empty.
    static Value adopt(qc_value& raw) noexcept {
        Value v;
        v.v_ = std::exchange(raw, qc_value{});
        return v;
    }
    // Hands what the value owns to the caller (who clears it with qc_value_clear).
    qc_value detach() noexcept { return std::exchange(v_, qc_value{}); }
    const qc_value& raw() const noexcept { return v_; }

    Kind kind() const noexcept { return Kind(v_.kind); }
    bool isEmpty() const noexcept { return v_.kind == QC_KIND_EMPTY; }

    double toDouble() const {
        switch (v_.kind) {
        case QC_KIND_EMPTY:
            return 0;
        case QC_KIND_INT16:
            return v_.as.int16;
        case QC_KIND_INT32:
            return v_.as.int32;
        case QC_KIND_DOUBLE:
            return v_.as.real;
        case QC_KIND_TEXT:
            return parseNumber();
        default:
            throw mismatch("a number");
        }
    }
    // Fractions round to the nearest integer, halves to even.
    int32_t toInt32() const {
        if (v_.kind == QC_KIND_INT32)
            return v_.as.int32;
        const double x = std::nearbyint(toDouble());
        if (!(x >= INT32_MIN && x <= INT32_MAX))
            throw ComponentError(QC_E_OVERFLOW, "overflow: " + toText() + " does not fit a 32-bit integer");
        return int32_t(x);
    }
    int16_t toInt16() const {
        const int32_t x = toInt32();
        if (x < INT16_MIN || x > INT16_MAX)
            throw ComponentError(QC_E_OVERFLOW,
                                 "overflow: " + std::to_string(x) + " does not fit a 16-bit integer");
        return int16_t(x);
    }
    bool toBool() const {
        switch (v_.kind) {
        case QC_KIND_BOOL:
            return v_.as.boolean != 0;
        case QC_KIND_EMPTY:
        case QC_KIND_INT16:
        case QC_KIND_INT32:
        case QC_KIND_DOUBLE:
            return toDouble() != 0;
        default:
            throw mismatch("a boolean");
        }
    }
    Date toDate() const {
        switch (v_.kind) {
        case QC_KIND_DATE:
            return {v_.as.date};
        case QC_KIND_EMPTY:
            return {};
        case QC_KIND_DOUBLE:
            return {v_.as.real};
        default:
            throw mismatch("a date-time");
        }
    }
    // Numbers in the shortest form that reads back exactly ("2.5", "-3"); booleans "True"/"False".
    std::string toText() const {
        switch (v_.kind) {
        case QC_KIND_EMPTY:
            return {};
        case QC_KIND_TEXT:
            return std::string(detail::textOf(v_.as.text));
        case QC_KIND_INT16:
            return std::to_string(v_.as.int16);
        case QC_KIND_INT32:
            return std::to_string(v_.as.int32);
        case QC_KIND_BOOL:
            return v_.as.boolean ? "True" : "False";
        case QC_KIND_DOUBLE: {
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v_.as.real).ptr;
            return std::string(buffer, end);
        }
        default:
            throw mismatch("a text");
        }
    }
    Object toObject() const {
        if (v_.kind == QC_KIND_EMPTY)
            return {};
        if (v_.kind != QC_KIND_OBJECT)
            throw mismatch("an object");
        return Object::borrow(v_.as.object);
    }
    std::vector<std::string> toTexts() const {
        if (v_.kind == QC_KIND_EMPTY)
            return {};
        if (v_.kind != QC_KIND_TEXT_ARRAY)
            throw mismatch("an array of text");
        std::vector<std::string> out;
        out.reserve(size_t(v_.as.texts.count));
        for (int32_t i = 0; i < v_.as.texts.count; ++i)
            out.emplace_back(detail::textOf(v_.as.texts.items[i]));
        return out;
    }

    static const char* kindName(Kind kind) noexcept {
        static const char* const names[] = {"empty",  "16-bit integer", "32-bit integer",
                                            "double", "boolean",        "date-time",
                                            "text",   "object",         "array of text"};
        const auto i = size_t(kind);
        return i < std::size(names) ? names[i] : "unknown kind";
    }

private:
    ComponentError mismatch(const char* wanted) const {
        return ComponentError(QC_E_TYPE_MISMATCH, std::string("type mismatch: ") + kindName(kind()) +
                                                      " given where " + wanted + " is expected");
    }
    // The whole text must be a decimal number (blanks around it allowed).
    double parseNumber() const {
        std::string_view t = detail::textOf(v_.as.text);
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        double x = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
        if (t.empty() || ec != std::errc() || end != t.data() + t.size())
            throw ComponentError(QC_E_TYPE_MISMATCH,
                                 "type mismatch: the text \"" + std::string(t) + "\" is not a number");
        return x;
    }

    qc_value v_;
};

} // namespace abi1
} // namespace quillo::component
