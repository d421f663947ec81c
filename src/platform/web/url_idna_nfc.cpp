#include "platform/web/url_idna_nfc.hpp"

#include <algorithm>

#include "platform/web/url_idna_tables.hpp"

namespace qv::web::idna {
namespace {

// "3.12 Conjoining Jamo Behavior" of the Unicode Standard: Hangul syllables decompose and compose
// by arithmetic, not by table.
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
constexpr char32_t kLCount = 19, kVCount = 21, kTCount = 28;
constexpr char32_t kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

std::uint8_t combining_class(char32_t c) noexcept {
  return c < 0x300 ? 0 : properties_of(c).combining_class;
}

void append_decomposition(char32_t c, std::u32string& out) {
  if (c - kSBase < kSCount) {
    const char32_t s = c - kSBase;
    out += kLBase + s / kNCount;
    out += kVBase + (s % kNCount) / kTCount;
    if (s % kTCount != 0) out += kTBase + s % kTCount;
    return;
  }
  const auto& table = kCanonicalDecompositions;
  const auto it =
      std::lower_bound(table.begin(), table.end(), c,
                       [](const Decomposition& d, char32_t v) { return d.code_point < v; });
  if (it == table.end() || it->code_point != c) {
    out += c;
    return;
  }
  out.append(kDecompositionValues.data() + it->offset, it->length);
}

// The primary composite of a canonical pair, or 0.
char32_t compose(char32_t first, char32_t second) noexcept {
  if (first - kLBase < kLCount && second - kVBase < kVCount)
    return kSBase + ((first - kLBase) * kVCount + (second - kVBase)) * kTCount;
  if (first - kSBase < kSCount && (first - kSBase) % kTCount == 0 &&
      second - kTBase - 1 < kTCount - 1)
    return first + (second - kTBase);
  const auto& table = kPrimaryCompositions;
  const auto it =
      std::lower_bound(table.begin(), table.end(), Composition{first, second, 0},
                       [](const Composition& a, const Composition& b) {
                         return a.first != b.first ? a.first < b.first : a.second < b.second;
                       });
  return it != table.end() && it->first == first && it->second == second ? it->composite : 0;
}

}  // namespace

bool may_need_nfc(std::u32string_view text) noexcept {
  for (char32_t c : text)
    if (c >= 0x300 && (properties_of(c).flags & kNfcCheck)) return true;
  return false;
}

std::u32string to_nfc(std::u32string_view text) {
  // D68 canonical decomposition, applied to each code point in full.
  std::u32string out;
  out.reserve(text.size() + 8);
  for (char32_t c : text) append_decomposition(c, out);

  // D109 canonical ordering: each run of non-starters sorted by combining class, stably.
  for (std::size_t i = 1; i < out.size(); ++i) {
    const std::uint8_t cc = combining_class(out[i]);
    if (cc == 0) continue;
    for (std::size_t j = i; j > 0; --j) {
      const std::uint8_t before = combining_class(out[j - 1]);
      if (before == 0 || before <= cc) break;
      std::swap(out[j - 1], out[j]);
    }
  }

  // D117 canonical composition: each character that is not blocked from the last starter and
  // forms a primary composite with it replaces that starter.
  if (out.empty()) return out;
  std::size_t starter = 0, kept = 1;
  bool have_starter = combining_class(out[0]) == 0;
  int last_class = 0;  // of the last character kept after the starter; 0 right behind it
  for (std::size_t i = 1; i < out.size(); ++i) {
    const char32_t c = out[i];
    const int cc = combining_class(c);
    if (have_starter && (last_class < cc || last_class == 0)) {
      if (const char32_t composite = compose(out[starter], c)) {
        out[starter] = composite;
        continue;
      }
    }
    if (cc == 0) {
      starter = kept;
      have_starter = true;
    }
    last_class = cc;
    out[kept++] = c;
  }
  out.resize(kept);
  return out;
}

bool is_nfc(std::u32string_view text) {
  return !may_need_nfc(text) || to_nfc(text) == text;
}

}  // namespace qv::web::idna
