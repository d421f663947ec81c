#pragma once
// Everything that depends on the GTK 3 / WebKitGTK 4.1 versions on the build machine lives here,
// so the rest of the layer reads the same whatever the library versions are.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "The bridge needs script message handlers with replies and evaluate_javascript (2.40)"
#endif

namespace qv::gtk {

// Owns one GObject reference.
template <class T>
class GRef {
 public:
  GRef() = default;
  explicit GRef(T* adopted) : ptr_(adopted) {}
  GRef(const GRef& other)
      : ptr_(other.ptr_ ? static_cast<T*>(g_object_ref(other.ptr_)) : nullptr) {}
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() {
    if (ptr_) g_object_unref(ptr_);
  }
  [[nodiscard]] T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Takes a g_malloc'ed string into a std::string and frees it; null gives an empty string.
[[nodiscard]] inline std::string take_gstring(gchar* text) {
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The signal that carries page messages expecting an answer. Its handler receives the posted
// value and a reply object: gboolean (*)(WebKitUserContentManager*, JSCValue*,
// WebKitScriptMessageReply*, gpointer).
inline constexpr char kReplyMessageSignal[] = "script-message-with-reply-received::";

// Runs a script in one script world of the web view's top frame, ignoring its result.
inline void run_script_in_world(WebKitWebView* view, const std::string& script,
                                const char* world_name) {
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      world_name, nullptr, nullptr, nullptr, nullptr);
}

// The website data manager whose data and cache live in folders named after the application.
[[nodiscard]] inline WebKitWebsiteDataManager* new_data_manager(const std::string& data_dir,
                                                                const std::string& cache_dir) {
  return WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.c_str(),
                   "base-cache-directory", cache_dir.c_str(), nullptr));
}

}  // namespace qv::gtk
