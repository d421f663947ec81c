#include "note/note_page.hpp"

#include <unordered_set>

#include "note/unicode_text.hpp"
#include "platform/web/css_selector.hpp"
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

void append_hex4(std::string& out, unsigned value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

// A JSON string (RFC 8259, section 7): quotation mark, reverse solidus and control characters
// escaped, other text copied. Bytes that are not UTF-8 cannot stand in JSON text and become
// U+FFFD.
void append_json_string(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const web::Utf8Char ch = web::decode_utf8_at(s, i);
      if (ch.valid) {
        out.append(s.substr(i, ch.length));
        i += ch.length;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          append_hex4(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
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

std::expected<ExtractedNote, std::string> parse_note_html(std::string_view source_url,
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
  append_json_string(out, note.source_url);
  out += ",\"title\":";
  append_json_string(out, note.title);
  out += ",\"body\":";
  append_json_string(out, note.body);
  out += ",\"hashtags\":[";
  for (std::size_t i = 0; i < note.hashtags.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, note.hashtags[i]);
  }
  out += "]}";
  return out;
}

}  // namespace qv::note
