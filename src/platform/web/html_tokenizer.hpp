#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// The tokenization stage of the HTML standard's parsing rules ("13.2.5 Tokenization"), with the
// input stream preprocessing of "13.2.3.5 Preprocessing the input stream" done up front.
//
// The tree builder drives it: it asks for one token at a time, and switches the state where the
// standard tells it to (RCDATA for title and textarea, RAWTEXT for style and friends, script data,
// PLAINTEXT), and says whether a CDATA section may start (only when the adjusted current node is
// not an element in the HTML namespace).
namespace qv::web::html {

// The states the tree builder may set; every other state is the tokenizer's own business.
enum class TokenizerState : std::uint8_t { data, rcdata, rawtext, script_data, plaintext };

enum class TokenKind : std::uint8_t {
  doctype,
  start_tag,
  end_tag,
  comment,
  characters,
  end_of_file
};

struct Attribute {
  std::string_view name;  // ASCII upper case folded to lower case, as the tokenizer does
  std::string_view value;
};

// One token. Every view stays valid until the next call of Tokenizer::next().
struct Token {
  TokenKind kind = TokenKind::end_of_file;
  // start_tag, end_tag: the tag name (ASCII lower-cased); doctype: the name (ASCII lower-cased).
  std::string_view name;
  // characters: a non-empty run of text; comment: the comment's text.
  //
  // A U+0000 that the standard emits as a character (data state, CDATA sections) always comes
  // as a token of its own whose data is exactly the one byte "\0", so the tree builder can drop
  // or replace it without looking inside runs. Any other run may mix white space and other text.
  std::string_view data;
  // start_tag: in source order, a repeated name already dropped (the first one wins).
  // end_tag: always empty (the standard drops attributes on end tags).
  std::span<const Attribute> attributes;
  bool self_closing = false;  // start_tag and end_tag

  // doctype only. A missing name, public or system identifier is not the same as an empty one.
  bool has_name = false;
  bool has_public_id = false;
  bool has_system_id = false;
  bool force_quirks = false;
  std::string_view public_id;
  std::string_view system_id;
};

class Tokenizer {
 public:
  // `input` is the page's bytes, meant to be UTF-8. Ill-formed UTF-8 becomes U+FFFD (one per
  // maximal ill-formed subpart, as the Encoding Standard's UTF-8 decoder does), and CR LF pairs
  // and lone CRs become LF, before anything else sees the text. `input` must outlive the tokenizer.
  explicit Tokenizer(std::string_view input);
  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;
  ~Tokenizer();

  // The next token; after the end-of-file token, end-of-file again.
  [[nodiscard]] Token next();

  void set_state(TokenizerState state);
  // The "last start tag" that decides what an appropriate end tag token is. The tokenizer keeps it
  // itself from the start tags it emits; tests that start in a state set it by hand.
  void set_last_start_tag(std::string_view name);
  // Whether "<![CDATA[" opens a CDATA section (true) or a bogus comment (false) at the current
  // point; the tree builder sets it from the adjusted current node before each call of next().
  void set_cdata_allowed(bool allowed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::web::html
