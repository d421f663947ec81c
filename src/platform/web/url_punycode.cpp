#include "platform/web/url_punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv::web {
namespace {

// "5. Parameter values for Punycode": base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700,
// initial_bias = 72, initial_n = 128 = 0x80.
constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 0x80;
constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// "6.1 Bias adaptation function"
std::uint32_t adapt(std::uint32_t delta, std::uint32_t numpoints, bool firsttime) {
  // "let delta = delta div damp if firsttime, else delta div 2; let delta = delta + (delta div
  // numpoints); let k = 0; while delta > ((base - tmin) * tmax) div 2 do let delta = delta div
  // (base - tmin) and let k = k + base; return k + (((base - tmin + 1) * delta) div (delta +
  // skew))"
  delta = firsttime ? delta / kDamp : delta / 2;
  delta += delta / numpoints;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (((kBase - kTmin + 1) * delta) / (delta + kSkew));
}

// "the threshold t: tmin if k <= bias, tmax if k >= bias + tmax, k - bias otherwise"
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTmin;
  if (k >= bias + kTmax) return kTmax;
  return k - bias;
}

char encode_digit(std::uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<std::uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 26);
  return std::nullopt;
}

}  // namespace

// "6.3 Encoding procedure"
std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  // "let n = initial_n; let delta = 0; let bias = initial_bias; let h = b = the number of basic
  // code points in the input; copy them to the output in order, followed by a delimiter if
  // b > 0"
  std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  for (char32_t c : input)
    if (c < 0x80) output += static_cast<char>(c);
  const auto b = static_cast<std::uint32_t>(output.size());
  std::uint32_t h = b;
  if (b > 0) output += '-';
  // "while h < length(input) do begin"
  while (h < input.size()) {
    // "let m = the minimum {non-basic} code point >= n in the input; let delta = delta + (m - n)
    // * (h + 1), fail on overflow; let n = m"
    std::uint32_t m = kMax;
    for (char32_t c : input)
      if (c >= n && c < m) m = c;
    if (m - n > (kMax - delta) / (h + 1)) return std::nullopt;
    delta += (m - n) * (h + 1);
    n = m;
    // "for each code point c in the input (in order) do begin"
    for (char32_t c : input) {
      // "if c < n {or c is basic} then increment delta, fail on overflow"
      if (c < n && ++delta == 0) return std::nullopt;
      // "if c == n then begin let q = delta; for k = base to infinity in steps of base do begin
      // let t = threshold; if q < t then break; output the code point for digit t + ((q - t) mod
      // (base - t)); let q = (q - t) div (base - t) end; output the code point for digit q; let
      // bias = adapt(delta, h + 1, test h equals b?); let delta = 0; increment h end"
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = kBase;; k += kBase) {
          const std::uint32_t t = threshold(k, bias);
          if (q < t) break;
          output += encode_digit(t + (q - t) % (kBase - t));
          q = (q - t) / (kBase - t);
        }
        output += encode_digit(q);
        bias = adapt(delta, h + 1, h == b);
        delta = 0;
        ++h;
      }
    }
    // "increment delta and n"
    ++delta;
    ++n;
  }
  return output;
}

// "6.2 Decoding procedure"
std::optional<std::u32string> punycode_decode(std::string_view input) {
  // "let n = initial_n; let i = 0; let bias = initial_bias; let output = an empty string;
  // consume all code points before the last delimiter (if there is one) and copy them to
  // output, fail on any non-basic code point; if more than zero code points were consumed then
  // consume one more (which will be the last delimiter)"
  std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  std::u32string output;
  std::size_t in = 0;
  const std::size_t delimiter = input.rfind('-');
  if (delimiter != std::string_view::npos) {
    for (std::size_t j = 0; j < delimiter; ++j) {
      if (static_cast<unsigned char>(input[j]) >= 0x80) return std::nullopt;
      output += static_cast<char32_t>(input[j]);
    }
    in = delimiter + 1;
  }
  // "while the input is not exhausted do begin"
  while (in < input.size()) {
    // "let oldi = i; let w = 1; for k = base to infinity in steps of base do begin consume a
    // code point, or fail if there was none to consume; let digit = the code point's digit-value,
    // fail if it has none; let i = i + digit * w, fail on overflow; let t = threshold; if digit
    // < t then break; let w = w * (base - t), fail on overflow end"
    const std::uint32_t oldi = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const auto digit = decode_digit(input[in++]);
      if (!digit) return std::nullopt;
      if (*digit > (kMax - i) / w) return std::nullopt;
      i += *digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (w > kMax / (kBase - t)) return std::nullopt;
      w *= kBase - t;
    }
    // "let bias = adapt(i - oldi, length(output) + 1, test oldi is 0?); let n = n + i div
    // (length(output) + 1), fail on overflow; let i = i mod (length(output) + 1); {if n is a
    // basic code point then fail}; insert n into output at position i; increment i"
    const auto length = static_cast<std::uint32_t>(output.size() + 1);
    bias = adapt(i - oldi, length, oldi == 0);
    if (i / length > kMax - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return output;
}

}  // namespace qv::web
