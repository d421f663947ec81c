#include "note/note_page.hpp"

#include <unordered_set>

#include "note/unicode_text.hpp"
#include "platform/web/css_selector.hpp"
#include "platform/web/json_string.hpp"
#include "platform/web/utf8.hpp"

namespace qv::note {
namespace {

// The title element's text, when the page has one.
std::optional<std::string> title_element_text(const web::HtmlDocument& document) {
  const auto selector = web::parse_selector("title");
  if (!selector) return std::nullopt;
  const auto element = web::select_first(document, *selector);
  if (!element) return std::nullopt;
  return element->text();
}

// Each suffix in turn, as often as the title still ends with it; an earlier suffix is not
// looked at again once a later one has been removed.
std::string_view strip_title_suffixes(std::string_view title) {
  for (const std::string_view suffix : TITLE_SUFFIXES) {
    while (title.ends_with(suffix)) title.remove_suffix(suffix.size());
  }
  return title;
}

std::vector<std::string> collect_hashtags(const std::string& title, const std::string& body) {
  // The line feed keeps the title's last word and the body's first word apart.
  const std::string text = title + '\n' + body;
  std::vector<std::string> tags;
  std::unordered_set<std::string_view> seen;  // views into `text`
  for (const std::string_view piece : split_at_white_space(text)) {
    if (piece.front() != '#') continue;
    std::string_view tag = trim_chars(piece, HASHTAG_TRIM_CHARS);
    while (tag.starts_with('#')) tag.remove_prefix(1);
    if (tag.empty() || !seen.insert(tag).second) continue;
    tags.emplace_back(tag);
  }
  return tags;
}

}  // namespace

std::optional<std::string> first_meta_content(const web::HtmlDocument& document,
                                              std::span<const std::string_view> selectors) {
  for (const std::string_view text : selectors) {
    const auto selector = web::parse_selector(text);
    if (!selector) continue;
    const auto element = web::select_first(document, *selector);
    if (!element) continue;
    if (const auto content = element->attribute("content")) return std::string(*content);
  }
  return std::nullopt;
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const std::string_view piece : split_at_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += piece;
  }
  return out;
}

std::expected<ExtractedNote, app::CommandError> parse_note_html(std::string_view source_url,
                                                                std::string_view page) {
  // Only meta tags and the title element are read, so script contents need not be parsed.
  const auto document = web::HtmlDocument::parse(page, {.keep_script_text = false});

  auto title_source = first_meta_content(document, TITLE_SELECTORS);
  if (!title_source) title_source = title_element_text(document);
  // Suffixes go before whitespace is touched, so a suffix followed by a space stays.
  std::string title =
      title_source ? collapse_whitespace(strip_title_suffixes(*title_source)) : std::string();

  const auto body_source = first_meta_content(document, BODY_SELECTORS);
  std::string body = body_source ? collapse_whitespace(*body_source) : std::string();

  if (title.empty() && body.empty()) return std::unexpected(std::string(ERR_NOTE_NOT_RECOGNIZED));

  std::vector<std::string> hashtags = collect_hashtags(title, body);
  return ExtractedNote{std::string(source_url), std::move(title), std::move(body),
                       std::move(hashtags)};
}

std::string serialize_extracted_note(ExtractedNote note) {
  std::string out;
  out.reserve(64 + note.source_url.size() + note.title.size() + note.body.size());
  out += "{\"source_url\":";
  web::append_json_string(out, note.source_url);
  out += ",\"title\":";
  web::append_json_string(out, note.title);
  out += ",\"body\":";
  web::append_json_string(out, note.body);
  out += ",\"hashtags\":[";
  for (std::size_t i = 0; i < note.hashtags.size(); ++i) {
    if (i > 0) out += ',';
    web::append_json_string(out, note.hashtags[i]);
  }
  out += "]}";
  return out;
}

}  // namespace qv::note
