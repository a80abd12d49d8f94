#ifndef QUILLO_COMPONENT_H
#define QUILLO_COMPONENT_H

/*
 * The component ABI: objects created by class name and called by member name.
 *
 * This is the one header a component author includes; it needs no Qt. Link the runtime
 * library (libquillo_component.so) for the qc_* functions below.
 *
 * Memory: every text, text array and error description that crosses the ABI is allocated
 * and freed only by the qc_* functions of the runtime library (qc_value_set_text,
 * qc_value_clear, qc_error_set, qc_error_clear, ...). Never free() or delete such memory,
 * and never hand the runtime memory of your own.
 *
 * Objects are reference counted. A function that hands out an object (qc_create_object,
 * DllGetClassObject, a result or argument value of kind QC_KIND_OBJECT) hands out one
 * reference, which the receiver releases. A value of kind QC_KIND_OBJECT owns one reference.
 *
 * Text is UTF-8. Member names and class names are matched without regard to ASCII letter case.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QC_EXPORT __declspec(dllexport)
#else
#define QC_EXPORT __attribute__((visibility("default")))
#endif

#if defined(QUILLO_COMPONENT_BUILDING_RUNTIME)
#define QC_API QC_EXPORT
#elif defined(_WIN32)
#define QC_API __declspec(dllimport)
#else
#define QC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when the layout of the structures below changes; objects carry the version they speak. */
#define QC_ABI_VERSION 1u

typedef enum qc_kind {
    QC_KIND_EMPTY = 0,
    QC_KIND_INT16 = 1,
    QC_KIND_INT32 = 2,
    QC_KIND_DOUBLE = 3,
    QC_KIND_BOOL = 4,
    /* Days since 1899-12-30 00:00 local time; the fraction is the time of day
       (1.5 = 1899-12-31 12:00). Dates before the epoch: the integer part counts back,
       the fraction still counts forward (-1.25 = 1899-12-29 06:00). */
    QC_KIND_DATE = 5,
    QC_KIND_TEXT = 6,
    QC_KIND_OBJECT = 7,
    /* Elements 0 .. count-1 of text. */
    QC_KIND_TEXT_ARRAY = 8
} qc_kind;

typedef struct qc_object qc_object;

/* UTF-8 text of `length` bytes; `data` is NULL (only when length is 0) or ends in an extra NUL. */
typedef struct qc_text {
    char* data;
    int32_t length;
} qc_text;

typedef struct qc_text_array {
    qc_text* items;
    int32_t count;
} qc_text_array;

/* Zero-initialised is the empty value. */
typedef struct qc_value {
    int32_t kind; /* qc_kind */
    int32_t reserved;
    union {
        int16_t int16;
        int32_t int32;
        double real;
        int32_t boolean; /* 0 false, 1 true */
        double date;     /* see QC_KIND_DATE */
        qc_text text;
        qc_object* object; /* may be NULL: the null object reference */
        qc_text_array texts;
    } as;
} qc_value;

/* Zero-initialised is "no error". */
typedef struct qc_error {
    int32_t number;    /* never 0 once set */
    char* description; /* UTF-8, owned by the error; NULL when there is none */
} qc_error;

/* Call kinds are bit flags; a plain call by name ("obj.Member(args)") asks for
   QC_CALL_METHOD | QC_CALL_GET and reaches either a method or a property read. */
enum { QC_CALL_METHOD = 1, QC_CALL_GET = 2, QC_CALL_PUT = 4 };

/* Error numbers the runtime and the C++ helpers use; components may raise any other non-zero number. */
enum {
    QC_E_INVALID_CALL = 5,
    QC_E_OVERFLOW = 6,
    QC_E_OUT_OF_MEMORY = 7,
    QC_E_BAD_INDEX = 9,
    QC_E_TYPE_MISMATCH = 13,
    QC_E_READ_ONLY = 383,
    QC_E_CANNOT_CREATE = 429,
    QC_E_ABI_VERSION = 430,
    QC_E_UNKNOWN_MEMBER = 438,
    QC_E_CALL_FAILED = 440,
    QC_E_ARGUMENT_COUNT = 450,
    QC_E_NULL_OBJECT = 91
};

/*
 * invoke: calls `member` (NUL-terminated UTF-8, matched without regard to case) with the
 * call kind flags. args[0] is the first parameter; for QC_CALL_PUT the new value is the last
 * element and any elements before it are indices. The caller owns args, initialised result
 * (empty) and error (zeroed), and clears them afterwards. The callee may replace any element of
 * args in place (qc_value_* setters clear the old value first): this is how arguments pass
 * by reference. On success the callee stores the result (or leaves it empty) and returns 0; on
 * failure it sets error (qc_error_set) and returns the error number. invoke never throws or
 * longjmps across the ABI. A callee keeps a reference to an argument object only after add_ref.
 */
typedef struct qc_object_vtable {
    uint32_t abi_version; /* QC_ABI_VERSION of the implementation */
    uint32_t (*add_ref)(qc_object* self);
    uint32_t (*release)(qc_object* self); /* destroys the object when the count reaches 0 */
    int32_t (*invoke)(qc_object* self, const char* member, int32_t call_kind, qc_value* args, int32_t argc,
                      qc_value* result, qc_error* error);
} qc_object_vtable;

struct qc_object {
    const qc_object_vtable* vtable;
};

/* ---- The four entry points a component library exports (extern "C", default visibility). ---- */

/* Registers every class of the library (class name -> library path in the user's hive).
   Runs without arguments, possibly on a thread of its own. 0 on success, else an error number;
   qc_registration_error() then tells what failed. */
typedef int32_t (*qc_register_server_fn)(void);   /* "DllRegisterServer" */
typedef int32_t (*qc_unregister_server_fn)(void); /* "DllUnregisterServer" */
/* Creates a new object of the class. The library answers for the ABI versions it speaks and
   refuses others with QC_E_ABI_VERSION. 0 and *out set (one reference), or an error number with
   *error set and *out NULL. */
typedef int32_t (*qc_get_class_object_fn)(const char* class_name, uint32_t abi_version, qc_object** out,
                                          qc_error* error); /* "DllGetClassObject" */
/* 0 when no object of the library is alive any more, 1 otherwise. */
typedef int32_t (*qc_can_unload_now_fn)(void); /* "DllCanUnloadNow" */

/* ---- Values (runtime library). A NULL value pointer gives QC_E_INVALID_CALL (or nothing). ---- */

/* Frees what the value owns, releases its object, and leaves it empty. */
QC_API void qc_value_clear(qc_value* value);
/* Deep copy; dst is cleared first. 0, or QC_E_OUT_OF_MEMORY with dst empty. */
QC_API int32_t qc_value_copy(qc_value* dst, const qc_value* src);
/* Copies `length` bytes of UTF-8 (length < 0: up to the NUL). 0 or QC_E_OUT_OF_MEMORY (value empty). */
QC_API int32_t qc_value_set_text(qc_value* value, const char* utf8, int32_t length);
/* Takes a new reference to `object` (may be NULL). */
QC_API void qc_value_set_object(qc_value* value, qc_object* object);
/* `count` empty texts (count >= 0). 0 or QC_E_OUT_OF_MEMORY / QC_E_INVALID_CALL (value empty). */
QC_API int32_t qc_value_set_text_array(qc_value* value, int32_t count);
/* Replaces element `index` of a text array value. 0, QC_E_BAD_INDEX, QC_E_TYPE_MISMATCH or
 * QC_E_OUT_OF_MEMORY. */
QC_API int32_t qc_value_set_array_text(qc_value* value, int32_t index, const char* utf8, int32_t length);

/* Scalars own nothing, so they are set inline. */
static inline void qc_value_set_int16(qc_value* v, int16_t x) {
    qc_value_clear(v);
    v->kind = QC_KIND_INT16;
    v->as.int16 = x;
}
static inline void qc_value_set_int32(qc_value* v, int32_t x) {
    qc_value_clear(v);
    v->kind = QC_KIND_INT32;
    v->as.int32 = x;
}
static inline void qc_value_set_double(qc_value* v, double x) {
    qc_value_clear(v);
    v->kind = QC_KIND_DOUBLE;
    v->as.real = x;
}
static inline void qc_value_set_bool(qc_value* v, int x) {
    qc_value_clear(v);
    v->kind = QC_KIND_BOOL;
    v->as.boolean = x ? 1 : 0;
}
static inline void qc_value_set_date(qc_value* v, double days) {
    qc_value_clear(v);
    v->kind = QC_KIND_DATE;
    v->as.date = days;
}

/* ---- Errors (runtime library). ---- */

/* Clears the error, then sets the number (0 becomes QC_E_CALL_FAILED) and a copy of the description. */
QC_API void qc_error_set(qc_error* error, int32_t number, const char* description);
QC_API void qc_error_clear(qc_error* error);

/* ---- Creation and registration (runtime library). ---- */

/* Looks the class up in the user's hive, loads its library once (it stays loaded) and asks its
   DllGetClassObject for a new object. 0 and *out set, or an error number and *error set. */
QC_API int32_t qc_create_object(const char* class_name, qc_object** out, qc_error* error);

/* For a library's DllRegisterServer / DllUnregisterServer: `anchor` is the address of anything
   inside the library, which the runtime uses to find the library's own path. Registration
   writes, for every class name, the key Software\Classes\<class name>\InprocServer32 with the
   library's absolute path as its default value; unregistration removes the class keys that
   name this library. 0 or an error number; qc_registration_error() then says what failed. */
QC_API int32_t qc_register_classes(const void* anchor, const char* const* class_names, int32_t count);
QC_API int32_t qc_unregister_classes(const void* anchor, const char* const* class_names, int32_t count);
/* What the last failing qc_register_classes / qc_unregister_classes of this thread reported
   (UTF-8, valid until the next such call on this thread); "" when nothing failed. */
QC_API const char* qc_registration_error(void);

/* ---- Names. ---- */

/* Non-zero when the NUL-terminated names are equal without regard to ASCII letter case. */
static inline int qc_names_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
        if (x >= 'A' && x <= 'Z')
            x = (unsigned char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = (unsigned char)(y - 'A' + 'a');
        if (x != y)
            return 0;
        if (x == 0)
            return 1;
    }
}

#ifdef __cplusplus
} /* extern "C" */

#include "quillo/component_value.hpp"

#include "quillo/component_host.hpp"

#include "quillo/component_impl.hpp"
#endif

#endif /* QUILLO_COMPONENT_H */
