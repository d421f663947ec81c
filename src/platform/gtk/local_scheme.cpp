/*
 * Serves embedded assets to the web view under the local scheme. register_local_scheme installs
 * serve as the scheme's handler; serve maps the request path to an asset key, looks it up in the
 * table and answers with its body and a content type chosen by suffix, or with a 404 text. The
 * table is reached through the handler's user data pointer on each request.
 */
#include "platform/gtk/local_scheme.hpp"

#include <array>
#include <utility>

#include "context/application_context.hpp"

namespace qv::gtk {
namespace {

std::string_view content_type_of(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // The first matching suffix wins and matching is case-sensitive, so /app.JS gets
  // application/octet-stream.
  for (const auto& [suffix, type] : kTypes)
    if (key.ends_with(suffix)) return type;
  return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, std::string body, guint status, const char* reason,
            std::string_view content_type) {
  // The body moves to the heap and the GBytes free function deletes it when the last reference
  // drops, so the bytes stay valid while WebKit reads the stream.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  // Drops only this function's reference; the memory stream holds its own.
  g_bytes_unref(bytes);
  GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, reason);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const context::EmbeddedAssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::string key = asset_key(path ? path : "");
  // A found asset is served with 200 even when its body is empty.
  if (auto body = assets.get(key)) {
    finish(request, std::move(*body), 200, "OK", content_type_of(key));
    return;
  }
  // A missing asset must not look like an empty page to the web view.
  finish(request, "Not Found", 404, "Not Found", "text/plain; charset=utf-8");
}

}  // namespace

std::string asset_key(std::string_view request_path) {
  // "" and "/" both give /index.html; any other path, such as /app.js, is kept as it is.
  if (request_path.empty() || request_path == "/") return "/index.html";
  return std::string(request_path);
}

void register_local_scheme(WebKitWebContext* context, const context::EmbeddedAssetTable& assets) {
  // The table's address is passed as user data with no destroy notify, so it is neither copied nor
  // freed here.
  webkit_web_context_register_uri_scheme(context, kLocalScheme, serve,
                                         const_cast<gpointer>(static_cast<const void*>(&assets)),
                                         nullptr);
}

}  // namespace qv::gtk
