#pragma once

#include <glib-object.h>
#include <memory>

namespace quillo::mailstore {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object)
            g_object_unref(object);
    }
};

// Owns one reference of a GObject (GMime's streams, parsers, messages).
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};

// Owns a string that GLib or GMime allocated.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

} // namespace quillo::mailstore
