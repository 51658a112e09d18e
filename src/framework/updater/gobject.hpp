/*
 * Deleters that let std::unique_ptr release GLib objects, errors and byte buffers through their
 * own unref or free calls.
 */
#pragma once

#include <memory>

#include <glib-object.h>

namespace tessellane::updater {

// The null test is extra care; unique_ptr never calls its deleter for a null pointer.
struct GObjectUnref {
    void operator()(void* object) const {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace tessellane::updater
