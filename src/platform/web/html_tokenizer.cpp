// The tokenizer of the HTML standard ("13.2.5 Tokenization"), run over UTF-8 bytes: every
// character that a state compares against is ASCII, so a byte-wise walk takes the same decisions,
// and bytes of non-ASCII characters fall to the "anything else" entries whole.
//
// Text, attribute values and comments are handed out as views into the input wherever they are
// one unbroken stretch of it; only a character reference, a replaced U+0000 or a lower-cased
// letter makes the tokenizer copy, into buffers that it keeps from token to token.
#include "platform/web/html_tokenizer.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/web/ascii.hpp"
#include "platform/web/html_named_references.hpp"
#include "platform/web/html_text_scan.hpp"
#include "platform/web/utf8.hpp"

namespace qv::web::html {
namespace {

enum class State : std::uint8_t {
  data,
  rcdata,
  rawtext,
  script_data,
  plaintext,
  tag_open,
  end_tag_open,
  tag_name,
  rcdata_less_than,
  rcdata_end_tag_open,
  rcdata_end_tag_name,
  rawtext_less_than,
  rawtext_end_tag_open,
  rawtext_end_tag_name,
  script_less_than,
  script_end_tag_open,
  script_end_tag_name,
  script_escape_start,
  script_escape_start_dash,
  script_escaped,
  script_escaped_dash,
  script_escaped_dash_dash,
  script_escaped_less_than,
  script_escaped_end_tag_open,
  script_escaped_end_tag_name,
  script_double_escape_start,
  script_double_escaped,
  script_double_escaped_dash,
  script_double_escaped_dash_dash,
  script_double_escaped_less_than,
  script_double_escape_end,
  before_attribute_name,
  attribute_name,
  after_attribute_name,
  before_attribute_value,
  attribute_value_double_quoted,
  attribute_value_single_quoted,
  attribute_value_unquoted,
  after_attribute_value_quoted,
  self_closing_start_tag,
  bogus_comment,
  markup_declaration_open,
  comment_start,
  comment_start_dash,
  comment,
  comment_less_than,
  comment_less_than_bang,
  comment_less_than_bang_dash,
  comment_less_than_bang_dash_dash,
  comment_end_dash,
  comment_end,
  comment_end_bang,
  doctype,
  before_doctype_name,
  doctype_name,
  after_doctype_name,
  after_doctype_public_keyword,
  before_doctype_public_identifier,
  doctype_public_identifier_double_quoted,
  doctype_public_identifier_single_quoted,
  after_doctype_public_identifier,
  between_doctype_identifiers,
  after_doctype_system_keyword,
  before_doctype_system_identifier,
  doctype_system_identifier_double_quoted,
  doctype_system_identifier_single_quoted,
  after_doctype_system_identifier,
  bogus_doctype,
  cdata_section,
  cdata_section_bracket,
  cdata_section_end,
  character_reference,
  named_character_reference,
  ambiguous_ampersand,
  numeric_character_reference,
  hexadecimal_character_reference_start,
  decimal_character_reference_start,
  hexadecimal_character_reference,
  decimal_character_reference,
  numeric_character_reference_end,
  // Not a state of the standard: the end-of-file token is due once pending text is out.
  end_of_file,
};

constexpr int kEof = -1;
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kNul{"\0", 1};

constexpr bool is_ascii_whitespace(int c) noexcept {
  // Tokenizer white space: TAB, LF, FF, SPACE (CR never reaches the tokenizer).
  return c == '\t' || c == '\n' || c == '\f' || c == ' ';
}
constexpr bool is_upper(int c) noexcept {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_alpha(int c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_digit(int c) noexcept {
  return c >= '0' && c <= '9';
}
constexpr bool is_alphanumeric(int c) noexcept {
  return is_alpha(c) || is_digit(c);
}
constexpr bool is_hex_digit(int c) noexcept {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char lower(int c) noexcept {
  return ascii_lower(static_cast<char>(c));
}

// A stretch of token text: a view into the input while it is one unbroken stretch of it, copied
// into its own buffer (kept for the next token) from the first piece that is not.
class Piece {
 public:
  void clear() noexcept {
    begin_ = end_ = nullptr;
    owned_ = false;
    buffer_.clear();
  }
  [[nodiscard]] bool empty() const noexcept { return owned_ ? buffer_.empty() : begin_ == end_; }
  // Never a null pointer, even when empty: callers may hand it to memcpy.
  [[nodiscard]] std::string_view view() const noexcept {
    if (owned_) return buffer_;
    if (begin_ == nullptr) return std::string_view("", 0);
    return {begin_, static_cast<std::size_t>(end_ - begin_)};
  }
  // Input bytes [b, e).
  void add_input(const char* b, const char* e) {
    if (!owned_) {
      if (begin_ == end_) {
        begin_ = b;
        end_ = e;
        return;
      }
      if (end_ == b) {
        end_ = e;
        return;
      }
      own();
    }
    buffer_.append(b, e);
  }
  void add(std::string_view text) {
    if (!owned_) own();
    buffer_.append(text);
  }
  void add(char c) {
    if (!owned_) own();
    buffer_ += c;
  }

 private:
  void own() {
    buffer_.assign(begin_, end_);
    owned_ = true;
  }
  const char* begin_ = nullptr;
  const char* end_ = nullptr;
  bool owned_ = false;
  std::string buffer_;
};

struct AttributeSlot {
  Piece name;
  Piece value;
};

// "13.2.3.5 Preprocessing the input stream": ill-formed UTF-8 becomes U+FFFD (the decoder's
// part), and "the user agent must normalize newlines by removing every U+000D CR code point that
// is immediately followed by a U+000A LF code point, and then by replacing every U+000D CR code
// point with a U+000A LF code point". Returns false when the input needs neither.
bool preprocess(std::string_view input, std::string& out) {
  const bool valid = is_valid_utf8(input);
  if (valid && input.find('\r') == std::string_view::npos) return false;
  out = valid ? std::string(input) : replace_invalid_utf8(input);
  std::size_t w = 0;
  for (std::size_t r = 0; r < out.size(); ++r) {
    if (out[r] != '\r') {
      out[w++] = out[r];
      continue;
    }
    out[w++] = '\n';
    if (r + 1 < out.size() && out[r + 1] == '\n') ++r;
  }
  out.resize(w);
  return true;
}

// "If the number is one of the numbers in the first column of the following table, then find the
// row with that number in the first column, and set the character reference code to the number
// in the second column." (0x80 to 0x9F; 0 where the row is missing.)
constexpr char16_t kC1Replacements[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The longest name of the table that the input at `p` (up to `end`) starts with, or nullptr.
// The candidates narrow one character at a time within the sorted table, so a run of letters
// that starts no name ends the search at once.
const NamedReference* longest_named_reference(const char* p, const char* end) noexcept {
  const unsigned char first = static_cast<unsigned char>(*p);
  if (first >= 128) return nullptr;
  auto lo = kNamedReferences.begin() + kNamedReferenceStarts[first];
  auto hi = kNamedReferences.begin() + kNamedReferenceStarts[first + 1];
  const NamedReference* best = nullptr;
  for (std::size_t k = 1; p + k < end && lo != hi; ++k) {
    const char c = p[k];
    if (!is_alphanumeric(static_cast<unsigned char>(c)) && c != ';') break;
    // Entries in [lo, hi) share the first k characters; those of length k sort first.
    auto key = [k](const NamedReference& r) { return r.name.size() > k ? r.name[k] : '\0'; };
    lo = std::partition_point(lo, hi, [&](const NamedReference& r) { return key(r) < c; });
    hi = std::partition_point(lo, hi, [&](const NamedReference& r) { return key(r) == c; });
    if (lo != hi && lo->name.size() == k + 1) best = &*lo;
  }
  return best;
}

bool is_attribute_value_state(State s) noexcept {
  return s == State::attribute_value_double_quoted || s == State::attribute_value_single_quoted ||
         s == State::attribute_value_unquoted;
}

// Whether `letters` (ASCII letters as written) equal `name` once lower-cased.
bool equals_lowered(std::string_view letters, std::string_view name) noexcept {
  if (letters.size() != name.size()) return false;
  for (std::size_t i = 0; i < letters.size(); ++i)
    if (lower(static_cast<unsigned char>(letters[i])) != name[i]) return false;
  return true;
}

}  // namespace

struct Tokenizer::Impl {
  std::string preprocessed;
  const char* in = nullptr;  // the input after preprocessing
  std::size_t size = 0;
  std::size_t pos = 0;

  State state = State::data;
  State return_state = State::data;
  bool cdata_allowed = false;
  bool has_last_start_tag = false;
  std::string last_start_tag;

  Piece text;
  bool text_out = false;  // the last token handed out was `text`
  Token queued;
  bool has_queued = false;

  // The current tag token.
  bool end_tag = false;
  bool self_closing = false;
  Piece tag_name;
  bool tag_name_is_last_start_tag = false;
  std::vector<AttributeSlot> slots;
  std::size_t attribute_count = 0;  // finished attributes in slots
  bool attribute_open = false;      // slots[attribute_count] is being read
  bool attribute_dropped = false;   // ... and repeats an earlier name
  std::vector<Attribute> attributes;

  // Attribute names already on a tag with many attributes, as indices into slots.
  struct SlotHash {
    const Impl* impl;
    std::size_t operator()(std::size_t i) const noexcept {
      return std::hash<std::string_view>{}(impl->slots[i].name.view());
    }
  };
  struct SlotEqual {
    const Impl* impl;
    bool operator()(std::size_t a, std::size_t b) const noexcept {
      return impl->slots[a].name.view() == impl->slots[b].name.view();
    }
  };
  static constexpr std::size_t kLinearNameCheck = 16;
  std::unordered_set<std::size_t, SlotHash, SlotEqual> names{0, SlotHash{this}, SlotEqual{this}};

  Piece comment;

  Piece doctype_name;
  Piece public_id;
  Piece system_id;
  bool has_doctype_name = false;
  bool has_public_id = false;
  bool has_system_id = false;
  bool force_quirks = false;

  // Where the temporary buffer's letters start, for the end-tag and double-escape states: its
  // content is always the input from there to `pos`.
  std::size_t buffer_start = 0;
  // The "&" that began the character reference being read, and its code so far.
  std::size_t reference_start = 0;
  std::uint32_t reference_code = 0;

  explicit Impl(std::string_view input) {
    if (preprocess(input, preprocessed)) {
      in = preprocessed.data();
      size = preprocessed.size();
    } else {
      in = input.data();
      size = input.size();
    }
  }

  // Moving the tokenizer moves Impl's address with the unique_ptr, not Impl itself, so the
  // name set's functors stay right.
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  [[nodiscard]] int current() const noexcept {
    return pos < size ? static_cast<unsigned char>(in[pos]) : kEof;
  }
  [[nodiscard]] const char* at(std::size_t i) const noexcept { return in + i; }

  // --- character tokens -------------------------------------------------------------------

  void emit_input(std::size_t from, std::size_t to) { text.add_input(at(from), at(to)); }
  void emit_current() { emit_input(pos, pos + 1); }
  void emit_replacement() { text.add(kReplacement); }

  Token text_token() {
    Token t;
    t.kind = TokenKind::characters;
    t.data = text.view();
    text_out = true;
    return t;
  }

  // Hands out `t`, after the pending text if there is any.
  Token emit(const Token& t) {
    if (text.empty()) return t;
    queued = t;
    has_queued = true;
    return text_token();
  }

  // --- tags -------------------------------------------------------------------------------

  void begin_tag(bool is_end) {
    end_tag = is_end;
    self_closing = false;
    tag_name.clear();
    tag_name_is_last_start_tag = false;
    attribute_count = 0;
    attribute_open = false;
    names.clear();
  }

  void begin_attribute() {
    finish_attribute();
    if (slots.size() == attribute_count) slots.emplace_back();
    slots[attribute_count].name.clear();
    slots[attribute_count].value.clear();
    attribute_open = true;
    attribute_dropped = false;
  }

  // "When the user agent leaves the attribute name state (and before emitting the tag token, if
  // appropriate), the complete attribute's name must be compared to the other attributes on the
  // same token; if there is already an attribute on the token with the exact same name, then
  // this is a duplicate-attribute parse error and the new attribute must be removed from the
  // token."
  void check_attribute_name() {
    const std::size_t i = attribute_count;
    if (i < kLinearNameCheck) {
      const std::string_view name = slots[i].name.view();
      for (std::size_t k = 0; k < i; ++k)
        if (slots[k].name.view() == name) {
          attribute_dropped = true;
          return;
        }
      return;
    }
    if (names.empty())
      for (std::size_t k = 0; k < i; ++k) names.insert(k);
    if (names.contains(i)) attribute_dropped = true;
  }

  void finish_attribute() {
    if (!attribute_open) return;
    attribute_open = false;
    if (attribute_dropped) return;
    if (!names.empty()) names.insert(attribute_count);
    ++attribute_count;
  }

  Piece& attribute_value() { return slots[attribute_count].value; }

  Token emit_tag() {
    finish_attribute();
    Token t;
    t.kind = end_tag ? TokenKind::end_tag : TokenKind::start_tag;
    t.name = tag_name_is_last_start_tag ? std::string_view(last_start_tag) : tag_name.view();
    t.self_closing = self_closing;
    attributes.clear();
    if (!end_tag) {
      for (std::size_t i = 0; i < attribute_count; ++i)
        attributes.push_back({slots[i].name.view(), slots[i].value.view()});
      t.attributes = attributes;
      last_start_tag.assign(t.name);
      has_last_start_tag = true;
      t.name = last_start_tag;
    }
    return emit(t);
  }

  // "An appropriate end tag token is an end tag token whose tag name matches the tag name of the
  // last start tag to have been emitted from this tokenizer, if any."
  [[nodiscard]] bool appropriate_end_tag() const noexcept {
    return has_last_start_tag &&
           equals_lowered({at(buffer_start), pos - buffer_start}, last_start_tag);
  }

  // --- comments and doctypes ---------------------------------------------------------------

  Token emit_comment() {
    Token t;
    t.kind = TokenKind::comment;
    t.data = comment.view();
    return emit(t);
  }

  void begin_doctype() {
    doctype_name.clear();
    public_id.clear();
    system_id.clear();
    has_doctype_name = has_public_id = has_system_id = force_quirks = false;
  }

  Token emit_doctype() {
    Token t;
    t.kind = TokenKind::doctype;
    t.name = doctype_name.view();
    t.has_name = has_doctype_name;
    t.public_id = public_id.view();
    t.has_public_id = has_public_id;
    t.system_id = system_id.view();
    t.has_system_id = has_system_id;
    t.force_quirks = force_quirks;
    return emit(t);
  }

  // --- character references ----------------------------------------------------------------

  [[nodiscard]] bool in_attribute() const noexcept {
    return is_attribute_value_state(return_state);
  }
  Piece& reference_target() { return in_attribute() ? attribute_value() : text; }

  // "Flush code points consumed as a character reference": the temporary buffer, here always the
  // input from the "&" to `pos`.
  void flush_reference() { reference_target().add_input(at(reference_start), at(pos)); }

  // Appends one code point of a numeric reference.
  void add_code_point(char32_t c) {
    char utf8[4];
    std::size_t n;
    if (c < 0x80) {
      utf8[0] = static_cast<char>(c);
      n = 1;
    } else if (c < 0x800) {
      utf8[0] = static_cast<char>(0xC0 | (c >> 6));
      n = 2;
    } else if (c < 0x10000) {
      utf8[0] = static_cast<char>(0xE0 | (c >> 12));
      n = 3;
    } else {
      utf8[0] = static_cast<char>(0xF0 | (c >> 18));
      n = 4;
    }
    for (std::size_t k = 1; k < n; ++k)
      utf8[k] = static_cast<char>(0x80 | ((c >> (6 * (n - 1 - k))) & 0x3F));
    reference_target().add(std::string_view(utf8, n));
  }

  Token run();
};

Tokenizer::Tokenizer(std::string_view input) : impl_(std::make_unique<Impl>(input)) {}
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

void Tokenizer::set_state(TokenizerState state) {
  switch (state) {
    case TokenizerState::data:
      impl_->state = State::data;
      break;
    case TokenizerState::rcdata:
      impl_->state = State::rcdata;
      break;
    case TokenizerState::rawtext:
      impl_->state = State::rawtext;
      break;
    case TokenizerState::script_data:
      impl_->state = State::script_data;
      break;
    case TokenizerState::plaintext:
      impl_->state = State::plaintext;
      break;
  }
}

void Tokenizer::set_last_start_tag(std::string_view name) {
  impl_->last_start_tag.assign(name);
  impl_->has_last_start_tag = true;
}

void Tokenizer::set_cdata_allowed(bool allowed) {
  impl_->cdata_allowed = allowed;
}

Token Tokenizer::next() {
  Impl& s = *impl_;
  if (s.has_queued) {
    s.has_queued = false;
    return s.queued;
  }
  if (s.text_out) {
    s.text.clear();
    s.text_out = false;
  }
  return s.run();
}

Token Tokenizer::Impl::run() {
  for (;;) {
    switch (state) {
      // "13.2.5.1 Data state"
      case State::data: {
        const std::size_t stop = find_data_stop(in, pos, size);
        if (stop > pos) emit_input(pos, stop);
        pos = stop;
        const int c = current();
        if (c == '&') {
          // "Set the return state to the data state. Switch to the character reference state."
          return_state = State::data;
          reference_start = pos++;
          state = State::character_reference;
        } else if (c == '<') {
          ++pos;
          state = State::tag_open;
        } else if (c == 0) {
          // "Emit the current input character as a character token": a run of its own, so the
          // tree builder sees it apart from the text around it.
          if (!text.empty()) return text_token();
          ++pos;
          Token t;
          t.kind = TokenKind::characters;
          t.data = kNul;
          return t;
        } else {
          state = State::end_of_file;
        }
        break;
      }

      // "13.2.5.2 RCDATA state", "13.2.5.3 RAWTEXT state", "13.2.5.4 Script data state",
      // "13.2.5.5 PLAINTEXT state": text up to "<" (and "&" in RCDATA), U+0000 becomes U+FFFD.
      case State::rcdata:
      case State::rawtext:
      case State::script_data:
      case State::plaintext: {
        const std::size_t stop = state == State::rcdata      ? find_data_stop(in, pos, size)
                                 : state == State::plaintext ? find_nul(in, pos, size)
                                                             : find_raw_stop(in, pos, size);
        if (stop > pos) emit_input(pos, stop);
        pos = stop;
        const int c = current();
        if (c == kEof) {
          state = State::end_of_file;
        } else if (c == 0) {
          ++pos;
          emit_replacement();
        } else if (c == '&') {
          return_state = State::rcdata;
          reference_start = pos++;
          state = State::character_reference;
        } else {
          ++pos;
          state = state == State::rcdata    ? State::rcdata_less_than
                  : state == State::rawtext ? State::rawtext_less_than
                                            : State::script_less_than;
        }
        break;
      }

      // "13.2.5.6 Tag open state"
      case State::tag_open: {
        const int c = current();
        if (c == '!') {
          ++pos;
          state = State::markup_declaration_open;
        } else if (c == '/') {
          ++pos;
          state = State::end_tag_open;
        } else if (is_alpha(c)) {
          // "Create a new start tag token, set its tag name to the empty string. Reconsume in
          // the tag name state."
          begin_tag(false);
          state = State::tag_name;
        } else if (c == '?') {
          // "Create a comment token whose data is the empty string. Reconsume in the bogus
          // comment state."
          comment.clear();
          state = State::bogus_comment;
        } else {
          // EOF: "Emit a U+003C LESS-THAN SIGN character token and an end-of-file token."
          // Anything else: "Emit a U+003C LESS-THAN SIGN character token. Reconsume in the data
          // state."
          emit_input(pos - 1, pos);
          state = c == kEof ? State::end_of_file : State::data;
        }
        break;
      }

      // "13.2.5.7 End tag open state"
      case State::end_tag_open: {
        const int c = current();
        if (is_alpha(c)) {
          begin_tag(true);
          state = State::tag_name;
        } else if (c == '>') {
          ++pos;
          state = State::data;
        } else if (c == kEof) {
          emit_input(pos - 2, pos);
          state = State::end_of_file;
        } else {
          comment.clear();
          state = State::bogus_comment;
        }
        break;
      }

      // "13.2.5.8 Tag name state"
      case State::tag_name: {
        const std::size_t start = pos;
        bool plain = true;
        while (pos < size) {
          const unsigned char c = static_cast<unsigned char>(in[pos]);
          if (is_tag_name_stop(c)) break;
          plain = plain && !is_upper(c) && c != 0;
          ++pos;
        }
        if (plain) {
          tag_name.add_input(at(start), at(pos));
        } else {
          for (std::size_t i = start; i < pos; ++i) {
            const unsigned char c = static_cast<unsigned char>(in[i]);
            if (c == 0)
              tag_name.add(kReplacement);
            else
              tag_name.add(lower(c));
          }
        }
        const int c = current();
        if (c == kEof) {
          state = State::end_of_file;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_tag();
        } else if (c == '/') {
          ++pos;
          state = State::self_closing_start_tag;
        } else {
          ++pos;
          state = State::before_attribute_name;
        }
        break;
      }

      // "13.2.5.9 RCDATA less-than sign state", "13.2.5.12 RAWTEXT less-than sign state"
      case State::rcdata_less_than:
      case State::rawtext_less_than: {
        const bool rcdata = state == State::rcdata_less_than;
        if (current() == '/') {
          ++pos;
          buffer_start = pos;
          state = rcdata ? State::rcdata_end_tag_open : State::rawtext_end_tag_open;
        } else {
          emit_input(pos - 1, pos);
          state = rcdata ? State::rcdata : State::rawtext;
        }
        break;
      }

      // "13.2.5.10 RCDATA end tag open state", "13.2.5.13 RAWTEXT end tag open state",
      // "13.2.5.16 Script data end tag open state", "13.2.5.24 Script data escaped end tag open
      // state": a letter begins an end tag's name; anything else gives back "</" as text.
      case State::rcdata_end_tag_open:
      case State::rawtext_end_tag_open:
      case State::script_end_tag_open:
      case State::script_escaped_end_tag_open: {
        if (is_alpha(current())) {
          begin_tag(true);
          state = state == State::rcdata_end_tag_open    ? State::rcdata_end_tag_name
                  : state == State::rawtext_end_tag_open ? State::rawtext_end_tag_name
                  : state == State::script_end_tag_open  ? State::script_end_tag_name
                                                         : State::script_escaped_end_tag_name;
        } else {
          emit_input(pos - 2, pos);
          state = state == State::rcdata_end_tag_open    ? State::rcdata
                  : state == State::rawtext_end_tag_open ? State::rawtext
                  : state == State::script_end_tag_open  ? State::script_data
                                                         : State::script_escaped;
        }
        break;
      }

      // "13.2.5.11 RCDATA end tag name state" and its RAWTEXT, script data and script data
      // escaped twins: white space, "/" or ">" after an appropriate end tag's name ends the
      // text; anything else gives back "</" and the temporary buffer as text.
      case State::rcdata_end_tag_name:
      case State::rawtext_end_tag_name:
      case State::script_end_tag_name:
      case State::script_escaped_end_tag_name: {
        while (is_alpha(current())) ++pos;
        const int c = current();
        const bool ends = is_ascii_whitespace(c) || c == '/' || c == '>';
        if (ends && appropriate_end_tag()) {
          tag_name_is_last_start_tag = true;
          ++pos;
          if (c == '>') {
            state = State::data;
            return emit_tag();
          }
          state = c == '/' ? State::self_closing_start_tag : State::before_attribute_name;
          break;
        }
        emit_input(buffer_start - 2, pos);
        state = state == State::rcdata_end_tag_name    ? State::rcdata
                : state == State::rawtext_end_tag_name ? State::rawtext
                : state == State::script_end_tag_name  ? State::script_data
                                                       : State::script_escaped;
        break;
      }

      // "13.2.5.15 Script data less-than sign state"
      case State::script_less_than: {
        const int c = current();
        if (c == '/') {
          ++pos;
          buffer_start = pos;
          state = State::script_end_tag_open;
        } else if (c == '!') {
          // "Switch to the script data escape start state. Emit a U+003C LESS-THAN SIGN
          // character token and a U+0021 EXCLAMATION MARK character token."
          ++pos;
          emit_input(pos - 2, pos);
          state = State::script_escape_start;
        } else {
          emit_input(pos - 1, pos);
          state = State::script_data;
        }
        break;
      }

      // "13.2.5.18 Script data escape start state", "13.2.5.19 Script data escape start dash
      // state"
      case State::script_escape_start:
      case State::script_escape_start_dash: {
        if (current() == '-') {
          emit_current();
          ++pos;
          state = state == State::script_escape_start ? State::script_escape_start_dash
                                                      : State::script_escaped_dash_dash;
        } else {
          state = State::script_data;
        }
        break;
      }

      // "13.2.5.20 Script data escaped state", "13.2.5.21 Script data escaped dash state",
      // "13.2.5.22 Script data escaped dash dash state", and their double-escaped twins
      // (13.2.5.27 to 13.2.5.29), which differ only in emitting the "<" at once.
      case State::script_escaped:
      case State::script_escaped_dash:
      case State::script_escaped_dash_dash:
      case State::script_double_escaped:
      case State::script_double_escaped_dash:
      case State::script_double_escaped_dash_dash: {
        const bool twice = state == State::script_double_escaped ||
                           state == State::script_double_escaped_dash ||
                           state == State::script_double_escaped_dash_dash;
        const State plain = twice ? State::script_double_escaped : State::script_escaped;
        const State dash_dash =
            twice ? State::script_double_escaped_dash_dash : State::script_escaped_dash_dash;
        const int c = current();
        if (c == '-') {
          emit_current();
          ++pos;
          state = state == plain
                      ? (twice ? State::script_double_escaped_dash : State::script_escaped_dash)
                      : dash_dash;
        } else if (c == '<') {
          if (twice) emit_current();
          ++pos;
          state = twice ? State::script_double_escaped_less_than : State::script_escaped_less_than;
        } else if (c == '>' && state == dash_dash) {
          emit_current();
          ++pos;
          state = State::script_data;
        } else if (c == 0) {
          ++pos;
          emit_replacement();
          state = plain;
        } else if (c == kEof) {
          state = State::end_of_file;
        } else {
          // In the plain state itself, a whole run of text at once.
          const std::size_t stop = state == plain ? find_escaped_stop(in, pos, size) : pos + 1;
          emit_input(pos, stop);
          pos = stop;
          state = plain;
        }
        break;
      }

      // "13.2.5.23 Script data escaped less-than sign state"
      case State::script_escaped_less_than: {
        const int c = current();
        if (c == '/') {
          ++pos;
          buffer_start = pos;
          state = State::script_escaped_end_tag_open;
        } else if (is_alpha(c)) {
          // "Set the temporary buffer to the empty string. Emit a U+003C LESS-THAN SIGN character
          // token. Reconsume in the script data double escape start state."
          emit_input(pos - 1, pos);
          buffer_start = pos;
          state = State::script_double_escape_start;
        } else {
          emit_input(pos - 1, pos);
          state = State::script_escaped;
        }
        break;
      }

      // "13.2.5.26 Script data double escape start state", "13.2.5.31 Script data double escape
      // end state": the letters are text either way; "script" after them flips the escaping.
      case State::script_double_escape_start:
      case State::script_double_escape_end: {
        const bool start = state == State::script_double_escape_start;
        while (is_alpha(current())) ++pos;
        emit_input(buffer_start, pos);
        const int c = current();
        if (is_ascii_whitespace(c) || c == '/' || c == '>') {
          const bool script = equals_lowered({at(buffer_start), pos - buffer_start}, "script");
          emit_current();
          ++pos;
          if (start)
            state = script ? State::script_double_escaped : State::script_escaped;
          else
            state = script ? State::script_escaped : State::script_double_escaped;
        } else {
          state = start ? State::script_escaped : State::script_double_escaped;
        }
        break;
      }

      // "13.2.5.30 Script data double escaped less-than sign state"
      case State::script_double_escaped_less_than: {
        if (current() == '/') {
          emit_current();
          ++pos;
          buffer_start = pos;
          state = State::script_double_escape_end;
        } else {
          state = State::script_double_escaped;
        }
        break;
      }

      // "13.2.5.32 Before attribute name state"
      case State::before_attribute_name: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        if (c == '/' || c == '>' || c == kEof) {
          state = State::after_attribute_name;
        } else if (c == '=') {
          // "Start a new attribute in the current tag token. Set that attribute's name to the
          // current input character, and its value to the empty string."
          begin_attribute();
          slots[attribute_count].name.add_input(at(pos), at(pos + 1));
          ++pos;
          state = State::attribute_name;
        } else {
          begin_attribute();
          state = State::attribute_name;
        }
        break;
      }

      // "13.2.5.33 Attribute name state"
      case State::attribute_name: {
        Piece& name = slots[attribute_count].name;
        const std::size_t start = pos;
        bool plain = true;
        while (pos < size) {
          const unsigned char c = static_cast<unsigned char>(in[pos]);
          if (is_attribute_name_stop(c)) break;
          plain = plain && !is_upper(c) && c != 0;
          ++pos;
        }
        if (plain) {
          name.add_input(at(start), at(pos));
        } else {
          for (std::size_t i = start; i < pos; ++i) {
            const unsigned char c = static_cast<unsigned char>(in[i]);
            if (c == 0)
              name.add(kReplacement);
            else
              name.add(lower(c));
          }
        }
        check_attribute_name();
        if (current() == '=') {
          ++pos;
          state = State::before_attribute_value;
        } else {
          state = State::after_attribute_name;
        }
        break;
      }

      // "13.2.5.34 After attribute name state"
      case State::after_attribute_name: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        if (c == '/') {
          ++pos;
          state = State::self_closing_start_tag;
        } else if (c == '=') {
          ++pos;
          state = State::before_attribute_value;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_tag();
        } else if (c == kEof) {
          // "This is an eof-in-tag parse error. Emit an end-of-file token." (The tag is lost.)
          state = State::end_of_file;
        } else {
          begin_attribute();
          state = State::attribute_name;
        }
        break;
      }

      // "13.2.5.35 Before attribute value state"
      case State::before_attribute_value: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        if (c == '"') {
          ++pos;
          state = State::attribute_value_double_quoted;
        } else if (c == '\'') {
          ++pos;
          state = State::attribute_value_single_quoted;
        } else if (c == '>') {
          // "This is a missing-attribute-value parse error. Switch to the data state. Emit the
          // current tag token."
          ++pos;
          state = State::data;
          return emit_tag();
        } else {
          state = State::attribute_value_unquoted;
        }
        break;
      }

      // "13.2.5.36 Attribute value (double-quoted) state", "13.2.5.37 Attribute value
      // (single-quoted) state"
      case State::attribute_value_double_quoted:
      case State::attribute_value_single_quoted: {
        const char quote = state == State::attribute_value_double_quoted ? '"' : '\'';
        const std::size_t stop = find_quoted_value_stop(in, pos, size, quote);
        if (stop > pos) attribute_value().add_input(at(pos), at(stop));
        pos = stop;
        const int c = current();
        if (c == quote) {
          ++pos;
          state = State::after_attribute_value_quoted;
        } else if (c == '&') {
          return_state = state;
          reference_start = pos++;
          state = State::character_reference;
        } else if (c == 0) {
          ++pos;
          attribute_value().add(kReplacement);
        } else {
          state = State::end_of_file;
        }
        break;
      }

      // "13.2.5.38 Attribute value (unquoted) state"
      case State::attribute_value_unquoted: {
        const std::size_t start = pos;
        while (pos < size && !is_unquoted_value_stop(static_cast<unsigned char>(in[pos]))) ++pos;
        if (pos > start) attribute_value().add_input(at(start), at(pos));
        const int c = current();
        if (is_ascii_whitespace(c)) {
          ++pos;
          state = State::before_attribute_name;
        } else if (c == '&') {
          return_state = state;
          reference_start = pos++;
          state = State::character_reference;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_tag();
        } else if (c == 0) {
          ++pos;
          attribute_value().add(kReplacement);
        } else {
          state = State::end_of_file;
        }
        break;
      }

      // "13.2.5.39 After attribute value (quoted) state"
      case State::after_attribute_value_quoted: {
        const int c = current();
        if (is_ascii_whitespace(c)) {
          ++pos;
          state = State::before_attribute_name;
        } else if (c == '/') {
          ++pos;
          state = State::self_closing_start_tag;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_tag();
        } else if (c == kEof) {
          state = State::end_of_file;
        } else {
          // "This is a missing-whitespace-between-attributes parse error. Reconsume in the
          // before attribute name state."
          state = State::before_attribute_name;
        }
        break;
      }

      // "13.2.5.40 Self-closing start tag state"
      case State::self_closing_start_tag: {
        const int c = current();
        if (c == '>') {
          // "Set the self-closing flag of the current tag token. Switch to the data state. Emit
          // the current tag token."
          ++pos;
          self_closing = true;
          state = State::data;
          return emit_tag();
        }
        state = c == kEof ? State::end_of_file : State::before_attribute_name;
        break;
      }

      // "13.2.5.41 Bogus comment state"
      case State::bogus_comment: {
        const std::size_t stop = find_bogus_comment_stop(in, pos, size);
        if (stop > pos) comment.add_input(at(pos), at(stop));
        pos = stop;
        const int c = current();
        if (c == 0) {
          ++pos;
          comment.add(kReplacement);
          break;
        }
        if (c == '>') {
          ++pos;
          state = State::data;
        } else {
          state = State::end_of_file;
        }
        return emit_comment();
      }

      // "13.2.5.42 Markup declaration open state"
      case State::markup_declaration_open: {
        const std::string_view rest(at(pos), size - pos);
        auto starts_with_ci = [&](std::string_view word) {
          return rest.size() >= word.size() && equals_lowered(rest.substr(0, word.size()), word);
        };
        if (rest.starts_with("--")) {
          // "Consume those two characters, create a comment token whose data is the empty
          // string, and switch to the comment start state."
          pos += 2;
          comment.clear();
          state = State::comment_start;
        } else if (starts_with_ci("doctype")) {
          pos += 7;
          state = State::doctype;
        } else if (rest.starts_with("[CDATA[")) {
          // "If there is an adjusted current node and it is not an element in the HTML
          // namespace, then switch to the CDATA section state. Otherwise, this is a
          // cdata-in-html-content parse error. Create a comment token whose data is the
          // "[CDATA[" string. Switch to the bogus comment state."
          pos += 7;
          if (cdata_allowed) {
            state = State::cdata_section;
          } else {
            comment.clear();
            comment.add_input(at(pos - 7), at(pos));
            state = State::bogus_comment;
          }
        } else {
          // "This is an incorrectly-opened-comment parse error. Create a comment token whose
          // data is the empty string. Switch to the bogus comment state (don't consume
          // anything in the current state)."
          comment.clear();
          state = State::bogus_comment;
        }
        break;
      }

      // "13.2.5.43 Comment start state"
      case State::comment_start: {
        const int c = current();
        if (c == '-') {
          ++pos;
          state = State::comment_start_dash;
        } else if (c == '>') {
          // "This is an abrupt-closing-of-empty-comment parse error."
          ++pos;
          state = State::data;
          return emit_comment();
        } else {
          state = State::comment;
        }
        break;
      }

      // "13.2.5.44 Comment start dash state"
      case State::comment_start_dash: {
        const int c = current();
        if (c == '-') {
          ++pos;
          state = State::comment_end;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_comment();
        } else if (c == kEof) {
          state = State::end_of_file;
          return emit_comment();
        } else {
          // "Append a U+002D HYPHEN-MINUS character (-) to the comment token's data. Reconsume
          // in the comment state."
          comment.add_input(at(pos - 1), at(pos));
          state = State::comment;
        }
        break;
      }

      // "13.2.5.45 Comment state"
      case State::comment: {
        const std::size_t stop = find_comment_stop(in, pos, size);
        if (stop > pos) comment.add_input(at(pos), at(stop));
        pos = stop;
        const int c = current();
        if (c == '<') {
          comment.add_input(at(pos), at(pos + 1));
          ++pos;
          state = State::comment_less_than;
        } else if (c == '-') {
          ++pos;
          state = State::comment_end_dash;
        } else if (c == 0) {
          ++pos;
          comment.add(kReplacement);
        } else {
          state = State::end_of_file;
          return emit_comment();
        }
        break;
      }

      // "13.2.5.46 Comment less-than sign state" to "13.2.5.49 Comment less-than sign bang dash
      // dash state": "<!--" inside a comment is only a parse error.
      case State::comment_less_than: {
        const int c = current();
        if (c == '!') {
          comment.add_input(at(pos), at(pos + 1));
          ++pos;
          state = State::comment_less_than_bang;
        } else if (c == '<') {
          comment.add_input(at(pos), at(pos + 1));
          ++pos;
        } else {
          state = State::comment;
        }
        break;
      }
      case State::comment_less_than_bang:
        if (current() == '-') {
          ++pos;
          state = State::comment_less_than_bang_dash;
        } else {
          state = State::comment;
        }
        break;
      case State::comment_less_than_bang_dash:
        if (current() == '-') {
          ++pos;
          state = State::comment_less_than_bang_dash_dash;
        } else {
          state = State::comment_end_dash;
        }
        break;
      case State::comment_less_than_bang_dash_dash:
        // ">" or EOF: "Reconsume in the comment end state." Anything else: "This is a
        // nested-comment parse error. Reconsume in the comment end state."
        state = State::comment_end;
        break;

      // "13.2.5.50 Comment end dash state"
      case State::comment_end_dash: {
        const int c = current();
        if (c == '-') {
          ++pos;
          state = State::comment_end;
        } else if (c == kEof) {
          state = State::end_of_file;
          return emit_comment();
        } else {
          comment.add_input(at(pos - 1), at(pos));
          state = State::comment;
        }
        break;
      }

      // "13.2.5.51 Comment end state"
      case State::comment_end: {
        const int c = current();
        if (c == '>') {
          ++pos;
          state = State::data;
          return emit_comment();
        }
        if (c == '!') {
          ++pos;
          state = State::comment_end_bang;
        } else if (c == '-') {
          // "Append a U+002D HYPHEN-MINUS character (-) to the comment token's data": the first
          // of the three dashes, so that the data stays one stretch of the input.
          comment.add_input(at(pos - 2), at(pos - 1));
          ++pos;
        } else if (c == kEof) {
          state = State::end_of_file;
          return emit_comment();
        } else {
          // "Append two U+002D HYPHEN-MINUS characters (-) to the comment token's data.
          // Reconsume in the comment state."
          comment.add_input(at(pos - 2), at(pos));
          state = State::comment;
        }
        break;
      }

      // "13.2.5.52 Comment end bang state"
      case State::comment_end_bang: {
        const int c = current();
        if (c == '-') {
          // "Append two U+002D HYPHEN-MINUS characters (-) and a U+0021 EXCLAMATION MARK
          // character (!) to the comment token's data. Switch to the comment end dash state."
          comment.add_input(at(pos - 3), at(pos));
          ++pos;
          state = State::comment_end_dash;
        } else if (c == '>') {
          // "This is an incorrectly-closed-comment parse error."
          ++pos;
          state = State::data;
          return emit_comment();
        } else if (c == kEof) {
          state = State::end_of_file;
          return emit_comment();
        } else {
          comment.add_input(at(pos - 3), at(pos));
          state = State::comment;
        }
        break;
      }

      // "13.2.5.53 DOCTYPE state"
      case State::doctype: {
        const int c = current();
        if (is_ascii_whitespace(c)) {
          ++pos;
          state = State::before_doctype_name;
        } else if (c == kEof) {
          // "Create a new DOCTYPE token. Set its force-quirks flag to on. Emit the current
          // token. Emit an end-of-file token."
          begin_doctype();
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        } else {
          // ">" and anything else reconsume in the before DOCTYPE name state.
          state = State::before_doctype_name;
        }
        break;
      }

      // "13.2.5.54 Before DOCTYPE name state"
      case State::before_doctype_name: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        begin_doctype();
        if (c == '>') {
          // "This is a missing-doctype-name parse error. Create a new DOCTYPE token. Set its
          // force-quirks flag to on. Switch to the data state. Emit the current token."
          ++pos;
          force_quirks = true;
          state = State::data;
          return emit_doctype();
        }
        if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        }
        has_doctype_name = true;
        state = State::doctype_name;
        break;
      }

      // "13.2.5.55 DOCTYPE name state"
      case State::doctype_name: {
        const int c = current();
        if (is_ascii_whitespace(c)) {
          ++pos;
          state = State::after_doctype_name;
        } else if (c == '>') {
          ++pos;
          state = State::data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        } else if (c == 0) {
          ++pos;
          doctype_name.add(kReplacement);
        } else if (is_upper(c)) {
          ++pos;
          doctype_name.add(lower(c));
        } else {
          doctype_name.add_input(at(pos), at(pos + 1));
          ++pos;
        }
        break;
      }

      // "13.2.5.56 After DOCTYPE name state"
      case State::after_doctype_name: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        const std::string_view rest(at(pos), size - pos);
        if (c == '>') {
          ++pos;
          state = State::data;
          return emit_doctype();
        }
        if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        }
        // "If the six characters starting from the current input character are an ASCII
        // case-insensitive match for the word "PUBLIC", then consume those characters and switch
        // to the after DOCTYPE public keyword state." Likewise "SYSTEM".
        if (rest.size() >= 6 && equals_lowered(rest.substr(0, 6), "public")) {
          pos += 6;
          state = State::after_doctype_public_keyword;
        } else if (rest.size() >= 6 && equals_lowered(rest.substr(0, 6), "system")) {
          pos += 6;
          state = State::after_doctype_system_keyword;
        } else {
          // "This is an invalid-character-sequence-after-doctype-name parse error. Set the
          // current DOCTYPE token's force-quirks flag to on. Reconsume in the bogus DOCTYPE
          // state."
          force_quirks = true;
          state = State::bogus_doctype;
        }
        break;
      }

      // "13.2.5.57 After DOCTYPE public keyword state", "13.2.5.58 Before DOCTYPE public
      // identifier state", and their system twins (13.2.5.63, 13.2.5.64).
      case State::after_doctype_public_keyword:
      case State::before_doctype_public_identifier:
      case State::after_doctype_system_keyword:
      case State::before_doctype_system_identifier: {
        const bool is_public = state == State::after_doctype_public_keyword ||
                               state == State::before_doctype_public_identifier;
        const bool after_keyword = state == State::after_doctype_public_keyword ||
                                   state == State::after_doctype_system_keyword;
        int c = current();
        if (is_ascii_whitespace(c)) {
          while (is_ascii_whitespace(current())) ++pos;
          if (after_keyword) {
            state = is_public ? State::before_doctype_public_identifier
                              : State::before_doctype_system_identifier;
            break;
          }
          c = current();
        }
        if (c == '"' || c == '\'') {
          // "Set the current DOCTYPE token's public identifier to the empty string (not
          // missing), then switch to the DOCTYPE public identifier (double-quoted) state."
          ++pos;
          if (is_public) {
            public_id.clear();
            has_public_id = true;
            state = c == '"' ? State::doctype_public_identifier_double_quoted
                             : State::doctype_public_identifier_single_quoted;
          } else {
            system_id.clear();
            has_system_id = true;
            state = c == '"' ? State::doctype_system_identifier_double_quoted
                             : State::doctype_system_identifier_single_quoted;
          }
        } else if (c == '>') {
          ++pos;
          force_quirks = true;
          state = State::data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        } else {
          force_quirks = true;
          state = State::bogus_doctype;
        }
        break;
      }

      // "13.2.5.59 DOCTYPE public identifier (double-quoted) state" and the single-quoted and
      // system twins.
      case State::doctype_public_identifier_double_quoted:
      case State::doctype_public_identifier_single_quoted:
      case State::doctype_system_identifier_double_quoted:
      case State::doctype_system_identifier_single_quoted: {
        const bool is_public = state == State::doctype_public_identifier_double_quoted ||
                               state == State::doctype_public_identifier_single_quoted;
        const char quote = state == State::doctype_public_identifier_double_quoted ||
                                   state == State::doctype_system_identifier_double_quoted
                               ? '"'
                               : '\'';
        Piece& id = is_public ? public_id : system_id;
        const int c = current();
        if (c == quote) {
          ++pos;
          state = is_public ? State::after_doctype_public_identifier
                            : State::after_doctype_system_identifier;
        } else if (c == 0) {
          ++pos;
          id.add(kReplacement);
        } else if (c == '>') {
          // "This is an abrupt-doctype-public-identifier parse error. Set the current DOCTYPE
          // token's force-quirks flag to on. Switch to the data state. Emit the current DOCTYPE
          // token."
          ++pos;
          force_quirks = true;
          state = State::data;
          return emit_doctype();
        } else if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        } else {
          id.add_input(at(pos), at(pos + 1));
          ++pos;
        }
        break;
      }

      // "13.2.5.61 After DOCTYPE public identifier state", "13.2.5.62 Between DOCTYPE public
      // and system identifiers state"
      case State::after_doctype_public_identifier:
      case State::between_doctype_identifiers: {
        int c = current();
        if (is_ascii_whitespace(c)) {
          while (is_ascii_whitespace(current())) ++pos;
          if (state == State::after_doctype_public_identifier) {
            state = State::between_doctype_identifiers;
            break;
          }
          c = current();
        }
        if (c == '>') {
          ++pos;
          state = State::data;
          return emit_doctype();
        }
        if (c == '"' || c == '\'') {
          ++pos;
          system_id.clear();
          has_system_id = true;
          state = c == '"' ? State::doctype_system_identifier_double_quoted
                           : State::doctype_system_identifier_single_quoted;
        } else if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        } else {
          force_quirks = true;
          state = State::bogus_doctype;
        }
        break;
      }

      // "13.2.5.67 After DOCTYPE system identifier state"
      case State::after_doctype_system_identifier: {
        while (is_ascii_whitespace(current())) ++pos;
        const int c = current();
        if (c == '>') {
          ++pos;
          state = State::data;
          return emit_doctype();
        }
        if (c == kEof) {
          force_quirks = true;
          state = State::end_of_file;
          return emit_doctype();
        }
        // "This is an unexpected-character-after-doctype-system-identifier parse error.
        // Reconsume in the bogus DOCTYPE state. (This does not set the current DOCTYPE token's
        // force-quirks flag to on.)"
        state = State::bogus_doctype;
        break;
      }

      // "13.2.5.68 Bogus DOCTYPE state"
      case State::bogus_doctype: {
        const char* gt = static_cast<const char*>(std::memchr(at(pos), '>', size - pos));
        if (gt == nullptr) {
          pos = size;
          state = State::end_of_file;
        } else {
          pos = static_cast<std::size_t>(gt - in) + 1;
          state = State::data;
        }
        return emit_doctype();
      }

      // "13.2.5.69 CDATA section state"
      case State::cdata_section: {
        const char* bracket = static_cast<const char*>(std::memchr(at(pos), ']', size - pos));
        const std::size_t stop = bracket ? static_cast<std::size_t>(bracket - in) : size;
        // U+0000 is emitted as it stands, and as a token of its own.
        const char* nul = static_cast<const char*>(std::memchr(at(pos), 0, stop - pos));
        if (nul != nullptr) {
          const std::size_t at_nul = static_cast<std::size_t>(nul - in);
          if (at_nul > pos) emit_input(pos, at_nul);
          pos = at_nul;
          if (!text.empty()) return text_token();
          ++pos;
          Token t;
          t.kind = TokenKind::characters;
          t.data = kNul;
          return t;
        }
        if (stop > pos) emit_input(pos, stop);
        pos = stop;
        if (pos == size) {
          state = State::end_of_file;
        } else {
          ++pos;
          state = State::cdata_section_bracket;
        }
        break;
      }

      // "13.2.5.70 CDATA section bracket state"
      case State::cdata_section_bracket:
        if (current() == ']') {
          ++pos;
          state = State::cdata_section_end;
        } else {
          emit_input(pos - 1, pos);
          state = State::cdata_section;
        }
        break;

      // "13.2.5.71 CDATA section end state"
      case State::cdata_section_end: {
        const int c = current();
        if (c == ']') {
          // "Emit a U+005D RIGHT SQUARE BRACKET character token."
          emit_input(pos - 2, pos - 1);
          ++pos;
        } else if (c == '>') {
          ++pos;
          state = State::data;
        } else {
          emit_input(pos - 2, pos);
          state = State::cdata_section;
        }
        break;
      }

      // "13.2.5.72 Character reference state"
      case State::character_reference: {
        // "Set the temporary buffer to the empty string. Append a U+0026 AMPERSAND (&)
        // character to the temporary buffer."
        const int c = current();
        if (is_alphanumeric(c)) {
          state = State::named_character_reference;
        } else if (c == '#') {
          ++pos;
          state = State::numeric_character_reference;
        } else {
          flush_reference();
          state = return_state;
        }
        break;
      }

      // "13.2.5.73 Named character reference state"
      case State::named_character_reference: {
        // "Consume the maximum number of characters possible, where the consumed characters are
        // one of the identifiers in the first column of the named character references table."
        const NamedReference* match = longest_named_reference(at(pos), at(size));
        if (match == nullptr) {
          // "Otherwise: Flush code points consumed as a character reference. Switch to the
          // ambiguous ampersand state."
          flush_reference();
          state = State::ambiguous_ampersand;
          break;
        }
        pos += match->name.size();
        const int next = current();
        if (in_attribute() && match->name.back() != ';' && (next == '=' || is_alphanumeric(next))) {
          // "If the character reference was consumed as part of an attribute, and the last
          // character matched is not a U+003B SEMICOLON character (;), and the next input
          // character is either a U+003D EQUALS SIGN character (=) or an ASCII alphanumeric,
          // then, for historical reasons, flush code points consumed as a character reference
          // and switch to the return state."
          flush_reference();
        } else {
          // "Set the temporary buffer to the empty string. Append one or two characters
          // corresponding to the character reference name ... Flush code points consumed as a
          // character reference. Switch to the return state."
          reference_target().add(match->characters);
        }
        state = return_state;
        break;
      }

      // "13.2.5.74 Ambiguous ampersand state"
      case State::ambiguous_ampersand: {
        // "ASCII alphanumeric: If the character reference was consumed as part of an attribute,
        // then append the current input character to the current attribute's value. Otherwise,
        // emit the current input character as a character token." Anything else, ";" included:
        // "Reconsume in the return state."
        const std::size_t start = pos;
        while (is_alphanumeric(current())) ++pos;
        if (pos > start) reference_target().add_input(at(start), at(pos));
        state = return_state;
        break;
      }

      // "13.2.5.75 Numeric character reference state"
      case State::numeric_character_reference: {
        // "Set the character reference code to zero (0)."
        reference_code = 0;
        const int c = current();
        if (c == 'x' || c == 'X') {
          ++pos;
          state = State::hexadecimal_character_reference_start;
        } else {
          state = State::decimal_character_reference_start;
        }
        break;
      }

      // "13.2.5.76 Hexadecimal character reference start state", "13.2.5.77 Decimal character
      // reference start state"
      case State::hexadecimal_character_reference_start:
      case State::decimal_character_reference_start: {
        const bool hex = state == State::hexadecimal_character_reference_start;
        const int c = current();
        if (hex ? is_hex_digit(c) : is_digit(c)) {
          state = hex ? State::hexadecimal_character_reference : State::decimal_character_reference;
        } else {
          // "This is an absence-of-digits-in-numeric-character-reference parse error. Flush code
          // points consumed as a character reference. Reconsume in the return state."
          flush_reference();
          state = return_state;
        }
        break;
      }

      // "13.2.5.78 Hexadecimal character reference state", "13.2.5.79 Decimal character
      // reference state"
      case State::hexadecimal_character_reference:
      case State::decimal_character_reference: {
        const bool hex = state == State::hexadecimal_character_reference;
        for (;;) {
          const int c = current();
          std::uint32_t digit;
          if (is_digit(c))
            digit = static_cast<std::uint32_t>(c - '0');
          else if (hex && is_hex_digit(c))
            digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
          else
            break;
          // "Multiply the character reference code by 16 (10)" and add the digit; any value past
          // U+10FFFF ends the same way, so the code stops growing there instead of overflowing.
          reference_code =
              std::min<std::uint32_t>(reference_code * (hex ? 16 : 10) + digit, 0x110000);
          ++pos;
        }
        // ";": "Switch to the numeric character reference end state." Anything else: "This is a
        // missing-semicolon-after-character-reference parse error. Reconsume in the numeric
        // character reference end state."
        if (current() == ';') ++pos;
        state = State::numeric_character_reference_end;
        break;
      }

      // "13.2.5.80 Numeric character reference end state"
      case State::numeric_character_reference_end: {
        char32_t code = reference_code;
        // "If the number is 0x00 ... set the character reference code to 0xFFFD. If the number
        // is greater than 0x10FFFF ... set the character reference code to 0xFFFD. If the number
        // is a surrogate ... set the character reference code to 0xFFFD." Noncharacters and
        // controls are parse errors only, except for the C1 table below.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
          code = 0xFFFD;
        } else if (code >= 0x80 && code <= 0x9F && kC1Replacements[code - 0x80] != 0) {
          code = kC1Replacements[code - 0x80];
        }
        add_code_point(code);
        state = return_state;
        break;
      }

      case State::end_of_file: {
        if (!text.empty()) return text_token();
        pos = size;
        Token t;
        t.kind = TokenKind::end_of_file;
        return t;
      }
    }
  }
}

}  // namespace qv::web::html
