// C++ side of the component ABI for implementers: objects whose members are dispatched by name,
// and the four entry points of a component library.
// Included by quillo/component.h; include that header instead.
//
//     class Greeter : public quillo::component::Implementation {
//     public:
//         Greeter() {
//             property("Version", [] { return "1.0-0"; });
//             method("Greet", [](Args& a) { a.expect(1); return "Hello " + a.text(0); });
//         }
//     };
//     static const quillo::component::ClassEntry classes[] = {
//         quillo::component::classEntry<Greeter>("Greeter.clsGreeter"),
//     };
//     QUILLO_COMPONENT_LIBRARY(classes)
#pragma once

#include <atomic>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define QC_HIDDEN
#else
#define QC_HIDDEN __attribute__((visibility("hidden")))
#endif

namespace quillo::component {
inline namespace abi1 {

// The arguments of one call as the callee sees them. Replacing one with set() passes the new
// value back to the caller (by reference).
class Args {
public:
    Args(const char* member, qc_value* values, int32_t count) noexcept
        : member_(member), values_(values), count_(count) {}

    int32_t count() const noexcept { return count_; }
    const char* member() const noexcept { return member_; }

    // Throws QC_E_ARGUMENT_COUNT unless min <= count() <= max.
    void expect(int32_t min, int32_t max) const {
        if (count_ < min || count_ > max)
            throw ComponentError(
                QC_E_ARGUMENT_COUNT,
                std::string("wrong number of arguments for ") + member_ + ": " + std::to_string(count_) +
                    " given, " +
                    (min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max)) +
                    " expected");
    }
    void expect(int32_t exactly) const { expect(exactly, exactly); }

    const qc_value& raw(int32_t i) const { return values_[checked(i)]; }
    Value value(int32_t i) const { return at(i); }
    std::string text(int32_t i) const { return at(i).toText(); }
    std::vector<std::string> texts(int32_t i) const { return at(i).toTexts(); }
    Object object(int32_t i) const { return at(i).toObject(); }
    int16_t int16(int32_t i) const { return at(i).toInt16(); }
    int32_t int32(int32_t i) const { return at(i).toInt32(); }
    double real(int32_t i) const { return at(i).toDouble(); }
    bool boolean(int32_t i) const { return at(i).toBool(); }
    Date date(int32_t i) const { return at(i).toDate(); }

    void set(int32_t i, Value v) {
        qc_value& slot = values_[checked(i)];
        qc_value_clear(&slot);
        slot = v.detach();
    }

private:
    int32_t checked(int32_t i) const {
        if (i < 0 || i >= count_)
            throw ComponentError(QC_E_ARGUMENT_COUNT, std::string("argument ") + std::to_string(i + 1) +
                                                          " of " + member_ + " is missing");
        return i;
    }
    Value at(int32_t i) const {
        qc_value copy{};
        detail::throwIfFailed(qc_value_copy(&copy, &values_[checked(i)]));
        return Value::adopt(copy);
    }

    const char* member_;
    qc_value* values_;
    int32_t count_;
};

namespace detail {
// Objects alive in this library, for DllCanUnloadNow; one counter per library, never shared.
QC_HIDDEN inline std::atomic<long> liveObjects{0};

using Handler = std::function<Value(Args&)>;

// Handlers may take (Args&) or nothing, and return a Value, anything a Value is made from, or void.
template <class F> Handler handler(F f) {
    if constexpr (std::is_invocable_v<F&, Args&>) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Args&>>)
            return [f](Args& a) mutable { return f(a), Value(); };
        else
            return [f](Args& a) mutable { return Value(f(a)); };
    } else {
        static_assert(std::is_invocable_v<F&>, "a member handler takes (Args&) or nothing");
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>)
            return [f](Args& a) mutable { return a.expect(0), f(), Value(); };
        else
            return [f](Args& a) mutable { return a.expect(0), Value(f()); };
    }
}

// Property writers may take (Args&), where the new value is the last argument, or (const Value&).
template <class F> Handler writer(F f) {
    if constexpr (std::is_invocable_v<F&, Args&>)
        return handler(std::move(f));
    else
        return [f](Args& a) mutable { return a.expect(1), f(a.value(0)), Value(); };
}

uint32_t addRef(qc_object* self) noexcept;
uint32_t release(qc_object* self) noexcept;
int32_t invoke(qc_object* self, const char* member, int32_t kind, qc_value* args, int32_t argc,
               qc_value* result, qc_error* error) noexcept;
QC_HIDDEN inline constexpr qc_object_vtable implementationVtable = {QC_ABI_VERSION, &addRef, &release,
                                                                    &invoke};
} // namespace detail

// Base of component objects: counted, created with one reference (hand it out with make<T>()),
// answering members by name without regard to case. An exception thrown by a handler becomes the
// call's error (ComponentError keeps its number; others give QC_E_CALL_FAILED and what()).
class Implementation : public qc_object {
public:
    Implementation(const Implementation&) = delete;
    Implementation& operator=(const Implementation&) = delete;

    // A new reference to this object, for handing itself out.
    Object self() noexcept { return Object::borrow(this); }

protected:
    Implementation() noexcept : qc_object{&detail::implementationVtable} { ++detail::liveObjects; }
    virtual ~Implementation() { --detail::liveObjects; }

    template <class F> void method(const std::string& name, F f) {
        entry(name).method = detail::handler(std::move(f));
    }
    template <class G> void property(const std::string& name, G get) {
        entry(name).get = detail::handler(std::move(get));
    }
    template <class G, class P> void property(const std::string& name, G get, P put) {
        Member& m = entry(name);
        m.get = detail::handler(std::move(get));
        m.put = detail::writer(std::move(put));
    }

private:
    friend uint32_t detail::addRef(qc_object*) noexcept;
    friend uint32_t detail::release(qc_object*) noexcept;
    friend int32_t detail::invoke(qc_object*, const char*, int32_t, qc_value*, int32_t, qc_value*,
                                  qc_error*) noexcept;

    struct Member {
        std::string name;
        detail::Handler method, get, put;
    };

    Member& entry(const std::string& name) {
        for (Member& m : members_)
            if (qc_names_equal(m.name.c_str(), name.c_str()))
                return m;
        return members_.emplace_back(Member{name, {}, {}, {}});
    }

    Value dispatch(const char* name, int32_t kind, Args& args) {
        for (Member& m : members_) {
            if (!qc_names_equal(m.name.c_str(), name))
                continue;
            if (kind & (QC_CALL_METHOD | QC_CALL_GET)) {
                if (m.method)
                    return m.method(args);
                if (m.get)
                    return m.get(args);
            }
            if ((kind & QC_CALL_PUT) && m.put)
                return m.put(args);
            if (kind & QC_CALL_PUT)
                throw ComponentError(QC_E_READ_ONLY, "the property " + m.name + " cannot be written");
            throw ComponentError(QC_E_UNKNOWN_MEMBER, "the property " + m.name + " can only be written");
        }
        throw ComponentError(QC_E_UNKNOWN_MEMBER,
                             std::string("the object has no property or method named ") + name);
    }

    std::vector<Member> members_;
    std::atomic<uint32_t> refs_{1};
};

// The object behind `object` when it is a T made by this library, else nullptr; for members that
// take objects of their own library as arguments. Each library has its own dispatch table (the
// helpers are hidden per library), so objects of another library are never taken for ours.
template <class T> T* implementationOf(const Object& object) noexcept {
    qc_object* raw = object.raw();
    if (!raw || raw->vtable != &detail::implementationVtable)
        return nullptr;
    return dynamic_cast<T*>(static_cast<Implementation*>(raw));
}

// A new object of class T, handed out as its first reference.
template <class T, class... A> Object make(A&&... args) {
    return Object::adopt(new T(std::forward<A>(args)...));
}

namespace detail {
// The object whose vtable a call came through, so never null. Implementation is polymorphic, so
// its qc_object base sits behind the vptr: a pointer cast would test for null before moving back,
// and GCC 12 then warns about the untaken null branch (-Wstringop-overflow on refs_). A reference
// cast has no null branch.
inline Implementation& implementation(qc_object* self) noexcept {
    return static_cast<Implementation&>(*self);
}

inline uint32_t addRef(qc_object* self) noexcept {
    return ++implementation(self).refs_;
}
inline uint32_t release(qc_object* self) noexcept {
    Implementation& object = implementation(self);
    const uint32_t left = --object.refs_;
    if (left == 0)
        delete &object;
    return left;
}

inline int32_t fail(qc_error* error, int32_t number, const std::string& description) noexcept {
    qc_error_set(error, number, description.c_str());
    return number != 0 ? number : QC_E_CALL_FAILED;
}

inline int32_t invoke(qc_object* self, const char* member, int32_t kind, qc_value* args, int32_t argc,
                      qc_value* result, qc_error* error) noexcept {
    try {
        Args a(member ? member : "", args, argc);
        Value v = implementation(self).dispatch(a.member(), kind, a);
        qc_value_clear(result);
        *result = v.detach();
        return 0;
    } catch (const ComponentError& e) {
        return fail(error, e.number, e.description);
    } catch (const std::bad_alloc&) {
        return fail(error, QC_E_OUT_OF_MEMORY, std::string("out of memory in ") + (member ? member : ""));
    } catch (const std::exception& e) {
        return fail(error, QC_E_CALL_FAILED, e.what());
    } catch (...) {
        return fail(error, QC_E_CALL_FAILED, std::string("unexpected failure in ") + (member ? member : ""));
    }
}
} // namespace detail

// One class a library offers: its name and how to make an object of it.
struct ClassEntry {
    const char* name;
    qc_object* (*create)();
};

template <class T> qc_object* createInstance() {
    return new T();
}
template <class T> constexpr ClassEntry classEntry(const char* name) noexcept {
    return {name, &createInstance<T>};
}

// Registers (or, with `unregister`, removes) every class of the array for the library that
// holds `anchor`; for a library that writes its own DllRegisterServer. 0 or an error number.
inline int32_t registerClasses(const ClassEntry* classes, size_t count, const void* anchor,
                               bool unregister = false) noexcept {
    try {
        std::vector<const char*> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(classes[i].name);
        return unregister ? qc_unregister_classes(anchor, names.data(), int32_t(names.size()))
                          : qc_register_classes(anchor, names.data(), int32_t(names.size()));
    } catch (...) {
        return QC_E_OUT_OF_MEMORY;
    }
}

namespace detail {
inline int32_t getClassObject(const ClassEntry* classes, size_t count, const char* name, uint32_t abiVersion,
                              qc_object** out, qc_error* error) noexcept {
    if (!out)
        return fail(error, QC_E_INVALID_CALL, "DllGetClassObject needs a place for the object");
    *out = nullptr;
    const std::string wanted = name ? name : "";
    if (abiVersion != QC_ABI_VERSION)
        return fail(error, QC_E_ABI_VERSION,
                    "the library speaks component ABI version " + std::to_string(QC_ABI_VERSION) +
                        ", the caller asked for " + std::to_string(abiVersion) + " (class " + wanted + ")");
    for (size_t i = 0; i < count; ++i) {
        if (!qc_names_equal(classes[i].name, wanted.c_str()))
            continue;
        try {
            *out = classes[i].create();
            return 0;
        } catch (const ComponentError& e) {
            return fail(error, e.number, e.description);
        } catch (const std::exception& e) {
            return fail(error, QC_E_CANNOT_CREATE, "cannot create " + wanted + ": " + e.what());
        } catch (...) {
            return fail(error, QC_E_CANNOT_CREATE, "cannot create " + wanted);
        }
    }
    return fail(error, QC_E_CANNOT_CREATE, "the library has no class named " + wanted);
}
} // namespace detail

} // namespace abi1
} // namespace quillo::component

// Defines the four exported entry points of a component library for an array of ClassEntry.
// Use once per library, at namespace scope in one source file.
#define QUILLO_COMPONENT_LIBRARY(classes)                                                                    \
    QUILLO_COMPONENT_FACTORY(classes)                                                                        \
    extern "C" QC_EXPORT int32_t DllRegisterServer(void) {                                                   \
        return ::quillo::component::registerClasses(classes, std::size(classes), &quilloComponentAnchor);    \
    }                                                                                                        \
    extern "C" QC_EXPORT int32_t DllUnregisterServer(void) {                                                 \
        return ::quillo::component::registerClasses(classes, std::size(classes), &quilloComponentAnchor,     \
                                                    true);                                                   \
    }

// Only the creation entry points (DllGetClassObject, DllCanUnloadNow), for a library that writes
// its own registration entry points; `quilloComponentAnchor` is then an address inside the library
// to pass to registerClasses.
#define QUILLO_COMPONENT_FACTORY(classes)                                                                    \
    namespace {                                                                                              \
    [[maybe_unused]] const char quilloComponentAnchor = 0;                                                   \
    }                                                                                                        \
    extern "C" QC_EXPORT int32_t DllGetClassObject(const char* className, uint32_t abiVersion,               \
                                                   qc_object** out, qc_error* error) {                       \
        return ::quillo::component::detail::getClassObject(classes, std::size(classes), className,           \
                                                           abiVersion, out, error);                          \
    }                                                                                                        \
    extern "C" QC_EXPORT int32_t DllCanUnloadNow(void) {                                                     \
        return ::quillo::component::detail::liveObjects.load() == 0 ? 0 : 1;                                 \
    }
