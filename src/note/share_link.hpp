#pragma once
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/app/command_error.hpp"
#include "platform/net/http_client.hpp"
#include "platform/web/url.hpp"

namespace qv::note {

// The note service's main web domain and its share short-link domain.
inline constexpr std::string_view NOTE_SERVICE_DOMAIN = "xiaohongshu.com";
inline constexpr std::string_view NOTE_SHORT_LINK_DOMAIN = "xhslink.com";

// Closing punctuation that share texts put right behind a link.
inline constexpr std::array<char32_t, 8> LINK_TRIM_CHARS = {
    U'\u0029', U'\u002C', U'\u002E', U'\u005D', U'\u3002', U'\u3011', U'\uFF09', U'\uFF0C'};

// The most redirects that one note request follows.
inline constexpr std::size_t MAX_SHARE_REDIRECTS = 4;

inline constexpr std::string_view ERR_NO_SHARE_LINK = "没有识别到小红书公开分享链接。";
inline constexpr std::string_view ERR_BAD_SHARE_LINK = "分享链接格式不正确。";
inline constexpr std::string_view ERR_SHARE_LINK_NOT_HTTPS = "仅支持 HTTPS 小红书公开分享链接。";
inline constexpr std::string_view ERR_SHARE_LINK_HOST = "只允许读取小红书公开分享链接。";
// Not a page-facing text: the error the redirect rule raises inside the HTTP client.
inline constexpr std::string_view ERR_TOO_MANY_REDIRECTS = "too many redirects";

// Picks the first whitespace-separated piece that begins with "https://" or "http://" (byte for
// byte, case-sensitive) and strips LINK_TRIM_CHARS from both ends. nullopt if no piece qualifies.
[[nodiscard]] std::optional<std::string> find_share_link(std::string_view text);

// Parses the picked link with no base; any parser failure is ERR_BAD_SHARE_LINK.
[[nodiscard]] std::expected<web::Url, app::CommandError> parse_share_link(std::string_view link);

// Accepts only https URLs whose host is one of the two domains or a subdomain of one.
[[nodiscard]] std::expected<void, app::CommandError> validate_share_url(const web::Url& url);

// The redirect rule of the note request. `requested` lists the addresses requested so far,
// oldest first, ending with the one that answered with this redirect; `target` is the redirect's
// address already resolved against it. The status is not looked at. Stateless. Fail ends the
// request with ERR_TOO_MANY_REDIRECTS.
[[nodiscard]] net::RedirectAction share_redirect_policy(const web::Url& target,
                                                        std::span<const web::Url> requested,
                                                        int status = 0) noexcept;

}  // namespace qv::note
