// C++ side of the component ABI for callers: calls by member name and creation by class name.
// Included by quillo/component.h; include that header instead.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillo::component {
inline namespace abi1 {

namespace detail {

// Arguments that are not by-reference lvalues keep nothing of what the callee left.
template <class T> void writeBack(T&&, Value&) {}
inline void writeBack(Value& target, Value& passed) {
    target = std::move(passed);
}
inline void writeBack(Object& target, Value& passed) {
    target = passed.toObject();
}
inline void writeBack(std::vector<std::string>& target, Value& passed) {
    target = passed.toTexts();
}

template <class... A>
Value invokeWith(const Object& object, std::string_view member, int32_t kind, A&&... args) {
    std::vector<Value> passed;
    passed.reserve(sizeof...(A));
    (passed.emplace_back(std::as_const(args)), ...);
    // By-reference arguments take the callee's replacements even when the call fails, as a
    // callee that writes through a reference before failing would leave them.
    Value result;
    std::exception_ptr failure;
    try {
        result = object.invoke(member, kind, passed);
    } catch (...) {
        failure = std::current_exception();
    }
    [[maybe_unused]] size_t i = 0;
    (writeBack(std::forward<A>(args), passed[i++]), ...);
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace detail

inline Value Object::invoke(std::string_view member, int32_t callKind, std::vector<Value>& args) const {
    const std::string name(member);
    if (!p_)
        throw ComponentError(QC_E_NULL_OBJECT, "object reference not set: cannot call " + name);
    if (args.size() > size_t(INT32_MAX))
        throw ComponentError(QC_E_ARGUMENT_COUNT, "too many arguments for " + name);
    std::vector<qc_value> raw;
    raw.reserve(args.size());
    for (Value& a : args)
        raw.push_back(a.detach());
    qc_value result{};
    qc_error error{};
    const int32_t returned =
        p_->vtable->invoke(p_, name.c_str(), callKind, raw.data(), int32_t(raw.size()), &result, &error);
    for (size_t i = 0; i < raw.size(); ++i)
        args[i] = Value::adopt(raw[i]);
    Value out = Value::adopt(result);
    if (returned != 0 || error.number != 0) {
        // A callee that reports failure only one way still failed.
        const int32_t number = error.number != 0 ? error.number : returned;
        ComponentError failure(number, error.description
                                           ? std::string(error.description)
                                           : name + " failed with error " + std::to_string(number));
        qc_error_clear(&error);
        throw failure;
    }
    qc_error_clear(&error);
    return out;
}

template <class... A> Value Object::call(std::string_view member, A&&... args) const {
    return detail::invokeWith(*this, member, QC_CALL_METHOD | QC_CALL_GET, std::forward<A>(args)...);
}

template <class... A> Value Object::get(std::string_view member, A&&... args) const {
    return detail::invokeWith(*this, member, QC_CALL_GET, std::forward<A>(args)...);
}

template <class... A> void Object::put(std::string_view member, A&&... args) const {
    static_assert(sizeof...(A) >= 1, "put needs the new value");
    detail::invokeWith(*this, member, QC_CALL_PUT, std::forward<A>(args)...);
}

// A new object of a registered class; throws ComponentError saying why it cannot be made.
inline Object createObject(std::string_view className) {
    const std::string name(className);
    qc_object* out = nullptr;
    qc_error error{};
    if (qc_create_object(name.c_str(), &out, &error) != 0 || !out) {
        ComponentError failure(error.number ? error.number : QC_E_CANNOT_CREATE,
                               error.description ? error.description : "cannot create " + name);
        qc_error_clear(&error);
        throw failure;
    }
    return Object::adopt(out);
}

} // namespace abi1
} // namespace quillo::component
