#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/command_error.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/trusted_roots.hpp"

namespace qv::note {

inline constexpr std::chrono::seconds NOTE_CONNECT_TIMEOUT{8};
inline constexpr std::chrono::seconds NOTE_REQUEST_TIMEOUT{20};
inline constexpr std::size_t MAX_NOTE_PAGE_BYTES = 3'145'728;

inline constexpr std::string_view NOTE_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/126.0.0.0 Safari/537.36";
inline constexpr std::string_view NOTE_ACCEPT = "text/html,application/xhtml+xml";

inline constexpr std::string_view ERR_CLIENT_INIT = "客户端网络组件初始化失败。";
inline constexpr std::string_view ERR_NOTE_FETCH =
    "公开笔记读取失败，请检查网络或改为粘贴笔记正文。";
inline constexpr std::string_view ERR_NOTE_PAGE_TOO_LARGE = "笔记页面过大，已停止读取。";
inline constexpr std::string_view ERR_NOTE_PAGE_INCOMPLETE = "笔记页面读取不完整，请重试。";

// The status error; "{}" stands for the status code in decimal.
inline constexpr std::string_view ERR_NOTE_HTTP_STATUS =
    "公开笔记读取失败（HTTP {}），请改为粘贴笔记正文。";

// ERR_NOTE_HTTP_STATUS with `status` in place of "{}": "公开笔记读取失败（HTTP
// 404），请改为粘贴笔记正文。".
[[nodiscard]] std::string note_http_status_error(int status);

// How a note fetch reaches the network. The defaults are the program's own; only tests change
// them, to use short time-outs, their own root and a loopback server.
struct NoteFetchSettings {
  std::chrono::milliseconds connect_timeout = NOTE_CONNECT_TIMEOUT;
  std::chrono::milliseconds request_timeout = NOTE_REQUEST_TIMEOUT;
  std::shared_ptr<const net::TrustedRoots> trusted_roots = net::TrustedRoots::builtin();
  std::vector<net::ConnectOverride> connect_overrides;
};

// A fetched page: the address that finally answered, and the body exactly as sent.
struct FetchedPage {
  std::string source_url;
  std::string body;
};

// Fetches an accepted share address under the note limits: redirects within the two domains,
// a 2xx status from an accepted address, at most MAX_NOTE_PAGE_BYTES of body. The error is the
// user's text. The client and its connection are gone when this returns.
[[nodiscard]] std::expected<FetchedPage, app::CommandError> fetch_note_page(
    const web::Url& url, const NoteFetchSettings& settings);

// Turns pasted share text into the note's JSON answer, or the one error text for the user.
// Blocks until the page is fetched and parsed or the fetch fails.
[[nodiscard]] std::expected<std::string, app::CommandError> extract_note(
    std::string_view input, const NoteFetchSettings& settings = {});

}  // namespace qv::note
