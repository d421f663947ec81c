// The HTML tokenizer on outside bytes, started in each state the tree builder can set. Whatever
// the input, the tokens must be well-formed: UTF-8 text, names folded to lower case, no U+0000
// but as a character token of its own, no repeated attribute, and an end within a bounded number
// of tokens.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/web/html_tokenizer.hpp"
#include "platform/web/utf8.hpp"

namespace {

using qv::web::html::Token;
using qv::web::html::TokenizerState;
using qv::web::html::TokenKind;

bool has_upper_or_nul(std::string_view s) {
  for (char c : s)
    if ((c >= 'A' && c <= 'Z') || c == '\0') return true;
  return false;
}

// (A CR can come from "&#13;", which the standard leaves as it is.)
bool well_formed_text(std::string_view s) {
  return qv::web::is_valid_utf8(s) && s.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the starting state and whether CDATA sections may open.
  const std::uint8_t setup = data[0];
  const std::string_view input = qv::fuzz::as_text(data + 1, size - 1);
  qv::web::html::Tokenizer tokenizer(input);
  constexpr TokenizerState kStates[] = {TokenizerState::data, TokenizerState::rcdata,
                                        TokenizerState::rawtext, TokenizerState::script_data,
                                        TokenizerState::plaintext};
  tokenizer.set_state(kStates[setup % 5]);
  if (setup & 0x10) tokenizer.set_last_start_tag("title");
  tokenizer.set_cdata_allowed((setup & 0x20) != 0);

  // Every token but the last consumes at least one byte, and the input grows by at most three
  // bytes per byte (U+FFFD for one ill-formed byte).
  std::size_t tokens = 0;
  for (;;) {
    const Token t = tokenizer.next();
    QV_FUZZ_CHECK(++tokens <= 3 * input.size() + 2);
    if (t.kind == TokenKind::end_of_file) break;
    switch (t.kind) {
      case TokenKind::characters:
        QV_FUZZ_CHECK(!t.data.empty());
        QV_FUZZ_CHECK(t.data == std::string_view("\0", 1) || well_formed_text(t.data));
        break;
      case TokenKind::comment:
        QV_FUZZ_CHECK(well_formed_text(t.data));
        break;
      case TokenKind::doctype:
        QV_FUZZ_CHECK(!has_upper_or_nul(t.name) && qv::web::is_valid_utf8(t.name));
        QV_FUZZ_CHECK(t.has_name || t.name.empty());
        QV_FUZZ_CHECK(well_formed_text(t.public_id) && well_formed_text(t.system_id));
        break;
      case TokenKind::start_tag:
      case TokenKind::end_tag:
        QV_FUZZ_CHECK(!t.name.empty() && !has_upper_or_nul(t.name));
        QV_FUZZ_CHECK(qv::web::is_valid_utf8(t.name));
        QV_FUZZ_CHECK(t.kind == TokenKind::start_tag || t.attributes.empty());
        for (std::size_t i = 0; i < t.attributes.size(); ++i) {
          QV_FUZZ_CHECK(!t.attributes[i].name.empty() && !has_upper_or_nul(t.attributes[i].name));
          QV_FUZZ_CHECK(well_formed_text(t.attributes[i].value));
          for (std::size_t k = 0; k < i; ++k)
            QV_FUZZ_CHECK(t.attributes[k].name != t.attributes[i].name);
        }
        break;
      case TokenKind::end_of_file:
        break;
    }
  }
  QV_FUZZ_CHECK(tokenizer.next().kind == TokenKind::end_of_file);
  return 0;
}
