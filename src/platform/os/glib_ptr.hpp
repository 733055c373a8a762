#pragma once

// Ownership of GLib-family objects, for the Linux sources that use GLib, GIO, GTK or
// WebKitGTK. Every reference taken is released by one of these; no hand-written unref.
#include <glib-object.h>

#include <memory>

namespace vandel::glib {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
// A GObject of any class (GInputStream, GdkPixbuf, JSCValue, WebKitUserContentManager ...).
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes over a reference that the caller already holds (a *_new or *_ref result).
template <typename T>
ObjectPtr<T> adopt(T* object) {
  return ObjectPtr<T>(object);
}

struct ErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct BytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes) g_bytes_unref(bytes);
  }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// A boxed value (WebKitUserScript, WebKitScriptMessageReply ...), freed through its type.
template <GType (*TypeOf)()>
struct BoxedFree {
  void operator()(gpointer boxed) const {
    if (boxed) g_boxed_free(TypeOf(), boxed);
  }
};
template <typename T, GType (*TypeOf)()>
using BoxedPtr = std::unique_ptr<T, BoxedFree<TypeOf>>;

struct Free {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string GLib allocated and the caller owns.
using CharPtr = std::unique_ptr<char, Free>;

}  // namespace vandel::glib
