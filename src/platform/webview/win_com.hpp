#pragma once

// Small COM helpers for the WebView2 backend: callbacks made from lambdas, and HRESULTs
// as text. UI thread only, like everything WebView2 calls back into.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace vandel::webview {

// One-line text of a failed HRESULT, for start-up errors.
inline std::string hresult_text(HRESULT result) {
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
  return text;
}

template <class Interface, class Method = decltype(&Interface::Invoke)>
class ComCallback;

// A WebView2 handler interface (one Invoke method) over a std::function.
template <class Interface, class Owner, class... Args>
class ComCallback<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final
    : public Interface {
 public:
  using Fn = std::function<HRESULT(Args...)>;

  // Owned by the caller's one reference: hand it to WebView2, then Release() it.
  static Interface* make(const IID& iid, Fn fn) { return new ComCallback(iid, std::move(fn)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_(args...);
    } catch (...) {
      // Nothing may unwind into the runtime.
      return E_FAIL;
    }
  }

 private:
  ComCallback(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}
  ~ComCallback() = default;

  IID iid_;
  Fn fn_;
  std::atomic<ULONG> references_{1};
};

// Hands a fresh callback to `add` (an add_* or create call taking the handler), keeping
// no reference of ours once it returns.
template <class Interface, class Add, class Fn>
HRESULT with_callback(const IID& iid, Fn fn, Add add) {
  Interface* callback = ComCallback<Interface>::make(iid, std::move(fn));
  const HRESULT result = add(callback);
  callback->Release();
  return result;
}

// Text that WebView2 allocated with CoTaskMemAlloc, freed on scope exit.
class CoText {
 public:
  CoText() = default;
  CoText(const CoText&) = delete;
  CoText& operator=(const CoText&) = delete;
  ~CoText() { CoTaskMemFree(text_); }
  LPWSTR* put() { return &text_; }
  const wchar_t* get() const { return text_ ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace vandel::webview
