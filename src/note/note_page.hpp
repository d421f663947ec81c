#pragma once
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/command_error.hpp"
#include "platform/web/html_document.hpp"

namespace qv::note {

// The answer of `extract_xiaohongshu_note`, written as JSON in this field order.
struct ExtractedNote {
  std::string source_url;             // the final response's address, unchanged
  std::string title;                  // cleaned; may be empty, but never together with body
  std::string body;                   // cleaned; may be empty
  std::vector<std::string> hashtags;  // distinct, without leading '#', in order of first use
};

// The meta tags that link previews read, in the order they are tried.
inline constexpr std::array<std::string_view, 2> TITLE_SELECTORS = {
    R"(meta[property="og:title"])", R"(meta[name="twitter:title"])"};
inline constexpr std::array<std::string_view, 3> BODY_SELECTORS = {
    R"(meta[property="og:description"])", R"(meta[name="description"])",
    R"(meta[name="twitter:description"])"};

// The service's name as page titles append it, removed from the end in this order.
inline constexpr std::array<std::string_view, 3> TITLE_SUFFIXES = {" - 小红书", "_小红书",
                                                                   " | 小红书"};

// Punctuation stripped from both ends of a hashtag candidate.
inline constexpr std::array<char32_t, 8> HASHTAG_TRIM_CHARS = {U'!',  U',',  U'.',  U'?',
                                                               U'！', U'，', U'？', U'。'};

inline constexpr std::string_view ERR_NOTE_NOT_RECOGNIZED =
    "没有从公开页面识别到标题和正文，请改为粘贴笔记正文。";

// Pulls title, body and hashtags out of a note page; the error is ERR_NOTE_NOT_RECOGNIZED when
// the page yields neither a title nor a body.
[[nodiscard]] std::expected<ExtractedNote, app::CommandError> parse_note_html(
    std::string_view source_url, std::string_view page);

// The "content" attribute of the first element matching the first selector (in list order) whose
// first match has one, even when it is empty. Selectors that fail to parse are passed over.
[[nodiscard]] std::optional<std::string> first_meta_content(
    const web::HtmlDocument& document, std::span<const std::string_view> selectors);

// Whitespace runs become one space; none is left at either end.
[[nodiscard]] std::string collapse_whitespace(std::string_view text);

// Compact JSON: {"source_url":…,"title":…,"body":…,"hashtags":[…]}.
[[nodiscard]] std::string serialize_extracted_note(ExtractedNote note);

}  // namespace qv::note
