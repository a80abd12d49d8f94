// Value and error memory of the component ABI. Everything here uses malloc/free, so that the
// one allocator that owns ABI memory is this library's, whatever the caller was built with.

#include "quillo/component.h"

#include <cstdlib>
#include <cstring>

namespace {

// A copy of `length` bytes with an extra NUL; NULL only when out of memory.
char* copyText(const char* utf8, int32_t length) {
    // The extra byte makes even an empty text a real allocation, so NULL can stand for out of
    // memory alone.
    auto* out = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!out)
        return nullptr;
    // memcpy must not be given a null pointer, even for zero bytes, and `utf8` may be NULL when
    // the length is 0.
    if (length > 0)
        std::memcpy(out, utf8, size_t(length));
    out[length] = '\0';
    return out;
}

// A negative length means NUL-terminated: "Grüße" with -1 gives 7, since ü and ß take two bytes
// each in UTF-8. An explicit length lets the text contain NULs. A NULL text has length 0 whatever
// was passed.
int32_t textLength(const char* utf8, int32_t length) {
    if (!utf8)
        return 0;
    return length < 0 ? int32_t(std::strlen(utf8)) : length;
}

void clearText(qc_text& text) {
    std::free(text.data);
    text = qc_text{};
}

int32_t setText(qc_text& text, const char* utf8, int32_t length) {
    length = textLength(utf8, length);
    // Copied before the old text is freed, so `utf8` may point into `text` itself, and a failed
    // allocation leaves the old text in place.
    char* data = copyText(utf8, length);
    if (!data)
        return QC_E_OUT_OF_MEMORY;
    clearText(text);
    text = qc_text{data, length};
    return 0;
}

} // namespace

extern "C" {

// Frees what the value owns according to its kind, then zeroes it, so that a second clear finds
// nothing left to free. The value must be initialised beforehand, because kind and pointers are
// trusted as they are.
void qc_value_clear(qc_value* value) {
    if (!value)
        return;
    switch (value->kind) {
    case QC_KIND_TEXT:
        clearText(value->as.text);
        break;
    case QC_KIND_OBJECT:
        if (value->as.object)
            value->as.object->vtable->release(value->as.object);
        break;
    case QC_KIND_TEXT_ARRAY:
        // Items that were never set hold NULL, which free() ignores.
        for (int32_t i = 0; i < value->as.texts.count; ++i)
            clearText(value->as.texts.items[i]);
        std::free(value->as.texts.items);
        break;
    default:
        break;
    }
    *value = qc_value{};
}

int32_t qc_value_set_text(qc_value* value, const char* utf8, int32_t length) {
    if (!value)
        return QC_E_INVALID_CALL;
    qc_text text{};
    // The copy is made before the clear, so `utf8` may be the value's own text. When memory runs
    // out the value still loses its old content and ends up empty.
    const int32_t result = setText(text, utf8, length);
    qc_value_clear(value);
    if (result != 0)
        return result;
    value->kind = QC_KIND_TEXT;
    value->as.text = text;
    return 0;
}

void qc_value_set_object(qc_value* value, qc_object* object) {
    if (!value)
        return;
    // Taken first: the object may be the one the old value releases.
    if (object)
        object->vtable->add_ref(object);
    qc_value_clear(value);
    value->kind = QC_KIND_OBJECT;
    value->as.object = object;
}

int32_t qc_value_set_text_array(qc_value* value, int32_t count) {
    if (!value)
        return QC_E_INVALID_CALL;
    qc_value_clear(value);
    if (count < 0)
        return QC_E_INVALID_CALL;
    // One item more than asked for, because calloc may return NULL for zero bytes and a count of 0
    // would then look like out of memory. The zeroed items are valid empty texts until they are
    // set.
    auto* items = static_cast<qc_text*>(std::calloc(size_t(count) + 1, sizeof(qc_text)));
    if (!items)
        return QC_E_OUT_OF_MEMORY;
    value->kind = QC_KIND_TEXT_ARRAY;
    value->as.texts = qc_text_array{items, count};
    return 0;
}

int32_t qc_value_set_array_text(qc_value* value, int32_t index, const char* utf8, int32_t length) {
    if (!value)
        return QC_E_INVALID_CALL;
    if (value->kind != QC_KIND_TEXT_ARRAY)
        return QC_E_TYPE_MISMATCH;
    if (index < 0 || index >= value->as.texts.count)
        return QC_E_BAD_INDEX;
    // If this fails, the item keeps its former text.
    return setText(value->as.texts.items[index], utf8, length);
}

int32_t qc_value_copy(qc_value* dst, const qc_value* src) {
    if (!dst || !src)
        return QC_E_INVALID_CALL;
    // Copying a value onto itself allocates nothing, so it cannot run out of memory and lose the
    // content.
    if (dst == src)
        return 0;
    qc_value copy{};
    switch (src->kind) {
    case QC_KIND_TEXT:
        if (qc_value_set_text(&copy, src->as.text.data, src->as.text.length) != 0)
            return qc_value_clear(dst), QC_E_OUT_OF_MEMORY;
        break;
    case QC_KIND_OBJECT:
        // Both values then share one object, each with its own reference.
        qc_value_set_object(&copy, src->as.object);
        break;
    case QC_KIND_TEXT_ARRAY:
        if (qc_value_set_text_array(&copy, src->as.texts.count) != 0)
            return qc_value_clear(dst), QC_E_OUT_OF_MEMORY;
        for (int32_t i = 0; i < src->as.texts.count; ++i) {
            const qc_text& item = src->as.texts.items[i];
            if (qc_value_set_array_text(&copy, i, item.data, item.length) != 0) {
                // The items copied so far belong to `copy` and would leak without this.
                qc_value_clear(&copy);
                qc_value_clear(dst);
                return QC_E_OUT_OF_MEMORY;
            }
        }
        break;
    default:
        // The remaining kinds are copied by plain assignment, with no memory to duplicate.
        copy = *src;
        break;
    }
    // The old content goes first; then `dst` takes over the memory of `copy`, which is therefore
    // not cleared.
    qc_value_clear(dst);
    *dst = copy;
    return 0;
}

void qc_error_set(qc_error* error, int32_t number, const char* description) {
    if (!error)
        return;
    // The old description is freed before the new one is copied, so `description` must not be the
    // error's own text, and `error` must be initialised.
    qc_error_clear(error);
    // An error never carries the number 0, which would read as success.
    error->number = number != 0 ? number : QC_E_CALL_FAILED;
    // Out of memory leaves the description NULL; the number still says what failed.
    error->description = description ? copyText(description, int32_t(std::strlen(description))) : nullptr;
}

void qc_error_clear(qc_error* error) {
    if (!error)
        return;
    std::free(error->description);
    *error = qc_error{};
}

} // extern "C"
