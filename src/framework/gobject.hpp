#pragma once

// Owners for the handles GLib and the libraries over it hand out: each releases its handle with
// the object, so no path of a function can forget it.

#include <memory>

#include <glib-object.h>

namespace tessellane::framework {

// Calls one release function; nothing for a null handle.
template <auto release>
struct Release {
    template <class T>
    void operator()(T* handle) const {
        if (handle != nullptr) release(handle);
    }
};

// Owns a handle that `release` gives back.
template <class T, auto release>
using Owned = std::unique_ptr<T, Release<release>>;

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = Owned<T, g_object_unref>;
using GErrorPtr = Owned<GError, g_error_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GVariantPtr = Owned<GVariant, g_variant_unref>;
// A string GLib allocated.
using GCharsPtr = Owned<gchar, g_free>;

// A new reference to an object that someone else owns.
template <class T>
GObjectPtr<T> share(T* object) {
    return GObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

}  // namespace tessellane::framework
