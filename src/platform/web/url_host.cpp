#include "platform/web/url_host.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/web/ascii.hpp"
#include "platform/web/percent_encode.hpp"
#include "platform/web/url_idna.hpp"
#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

// "A forbidden host code point is U+0000 NULL, U+0009 TAB, U+000A LF, U+000D CR, U+0020 SPACE,
// U+0023 (#), U+002F (/), U+003A (:), U+003C (<), U+003E (>), U+003F (?), U+0040 (@), U+005B ([),
// U+005C (\), U+005D (]), U+005E (^), or U+007C (|)."
// "A forbidden domain code point is a forbidden host code point, a C0 control, U+0025 (%), or
// U+007F DELETE."
enum : std::uint8_t { kForbiddenHost = 1, kForbiddenDomain = 2 };

consteval std::array<std::uint8_t, 256> make_forbidden_table() {
  std::array<std::uint8_t, 256> t{};
  for (char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
    t[static_cast<unsigned char>(c)] = kForbiddenHost | kForbiddenDomain;
  for (int b = 0; b < 0x20; ++b) t[static_cast<std::size_t>(b)] |= kForbiddenDomain;
  t['%'] |= kForbiddenDomain;
  t[0x7F] |= kForbiddenDomain;
  return t;
}
constexpr std::array<std::uint8_t, 256> kForbidden = make_forbidden_table();

bool has_forbidden(std::string_view s, std::uint8_t kind) noexcept {
  for (char c : s)
    if (kForbidden[static_cast<unsigned char>(c)] & kind) return true;
  return false;
}

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}
// The IPv4 number parser. Values that do not fit 64 bits saturate: they fail later as too large.
// "1. If input is the empty string, then return failure.
//  2. Let validationError be false. 3. Let R be 10.
//  4. If input contains at least two code points and the first two code points are either "0X"
//     or "0x", then: set validationError to true, remove the first two code points from input,
//     set R to 16.
//  5. Otherwise, if input contains at least two code points and the first code point is U+0030
//     (0), then: set validationError to true, remove the first code point from input, set R to 8.
//  6. If input is the empty string, then return (0, true).
//  7. If input contains a code point that is not a radix-R digit, then return failure.
//  8. Let output be the mathematical integer value that is represented by input in radix-R
//     notation, using ASCII hex digits for digits with values 0 through 15."
bool parse_ipv4_number(std::string_view input, std::uint64_t& out) noexcept {
  if (input.empty()) return false;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  out = 0;
  for (char c : input) {
    const int d = ascii_hex_value(c);
    if (d < 0 || static_cast<unsigned>(d) >= radix) return false;
    if (out > (UINT64_MAX >> 8)) {
      out = UINT64_MAX >> 4;  // already far beyond any valid address; keep it there
      continue;
    }
    out = out * radix + static_cast<unsigned>(d);
  }
  return true;
}

// "The ends in a number checker takes an ASCII string input and then runs these steps:
//  1. Let parts be the result of strictly splitting input on U+002E (.).
//  2. If the last item in parts is the empty string, then: if parts's size is 1, return false;
//     remove the last item from parts.
//  3. Let last be the last item in parts.
//  4. If last is non-empty and contains only ASCII digits, then return true.
//  5. If parsing last as an IPv4 number does not return failure, then return true.
//  6. Return false."
bool ends_in_a_number(std::string_view input) noexcept {
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Every number form (decimal, "0x" hex, "0" octal) starts with a digit.
  if (last.empty() || !is_digit(last[0])) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_digit(c);
  if (all_digits) return true;
  std::uint64_t ignored = 0;
  return parse_ipv4_number(last, ignored);
}

bool is_ascii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Per byte, for the one-pass domain check below.
enum : std::uint8_t { kUpper = 1, kNeedsFullPath = 2, kForbiddenInDomain = 4 };
consteval std::array<std::uint8_t, 256> make_domain_table() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 'A'; b <= 'Z'; ++b) t[static_cast<std::size_t>(b)] = kUpper;
  for (int b = 0x80; b < 0x100; ++b) t[static_cast<std::size_t>(b)] = kNeedsFullPath;
  t['%'] = kNeedsFullPath;
  for (int b = 0; b < 0x80; ++b)
    if (b != '%' && (kForbidden[static_cast<std::size_t>(b)] & kForbiddenDomain))
      t[static_cast<std::size_t>(b)] |= kForbiddenInDomain;
  return t;
}
constexpr std::array<std::uint8_t, 256> kDomainByte = make_domain_table();

// The common case in one pass: an ASCII domain without percent-escapes, for which decoding is the
// identity and domain to ASCII is ASCII lower-casing. The error is true for a forbidden domain
// code point, false when the input needs the full path.
std::expected<std::string, bool> lowered_simple_domain(std::string_view input) {
  std::uint8_t seen = 0;
  std::string out(input.size(), '\0');
  char* data = out.data();
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto b = static_cast<unsigned char>(input[i]);
    const std::uint8_t kind = kDomainByte[b];
    seen |= kind;
    data[i] = static_cast<char>(b | ((kind & kUpper) << 5));
  }
  if (seen & kNeedsFullPath) return std::unexpected(false);
  if ((seen & kForbiddenInDomain) || out.empty()) return std::unexpected(true);
  return out;
}

}  // namespace

// The domain parser of the URL Standard ("domain to ASCII" in its earlier editions), given a
// domain and beStrict false:
// "1. Let strictResult be the result of running domain parser ToASCII with domain and true.
//  2. If strictResult is a failure value, domain-to-ASCII validation error. [...]
//  4. Let result be null.
//  5. If domain is an ASCII string, then set result to domain, lowercased.
//  6. Otherwise: set result to the result of running domain parser ToASCII with domain and
//     false; if result is a failure value, then return failure.
//  7. If result is the empty string, then return failure.
//  8. If result contains a forbidden domain code point, then return failure.
//  9. Return result."
// "When beStrict is false and domain is an ASCII string, the algorithm returns domain lowercased
// regardless of Unicode ToASCII's outcome, due to web compatibility." Validation errors are not
// reported, so the strict run of step 1 is left out.
// Domain parser ToASCII with beStrict false: "Unicode ToASCII with domain_name set to domain,
// CheckHyphens set to beStrict, CheckBidi set to true, CheckJoiners set to true,
// UseSTD3ASCIIRules set to beStrict, Transitional_Processing set to false, VerifyDnsLength set to
// beStrict, and IgnoreInvalidPunycode set to false."
std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    result.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) result[i] = ascii_lower(domain[i]);
  } else {
    auto converted = uts46_to_ascii(domain);
    if (!converted) return std::unexpected(UrlError::InvalidDomain);
    result = *std::move(converted);
  }
  if (result.empty()) return std::unexpected(UrlError::InvalidDomain);
  if (has_forbidden(result, kForbiddenDomain)) return std::unexpected(UrlError::InvalidDomain);
  return result;
}

// "The IPv4 parser takes an ASCII string input and then runs these steps:
//  1. Let parts be the result of strictly splitting input on U+002E (.).
//  2. If the last item in parts is the empty string, then: IPv4-empty-part validation error; if
//     parts's size is greater than 1, then remove the last item from parts.
//  3. If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure.
//  4. Let numbers be an empty list.
//  5. For each part of parts: let result be the result of parsing part; if result is failure,
//     IPv4-non-numeric-part validation error, return failure; append result[0] to numbers.
//  6. If any item in numbers is greater than 255, IPv4-out-of-range-part validation error.
//  7. If any but the last item in numbers is greater than 255, then return failure.
//  8. If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
//     return failure.
//  9. Let ipv4 be the last item in numbers. 10. Remove the last item from numbers.
// 11. Let counter be 0. 12. For each n of numbers: increment ipv4 by n × 256^(3 − counter);
//     increment counter by 1.
// 13. Return ipv4."
std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
  if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return std::unexpected(UrlError::InvalidIpv4);
    if (!parse_ipv4_number(part, numbers[count])) return std::unexpected(UrlError::InvalidIpv4);
    ++count;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::unexpected(UrlError::InvalidIpv4);
  const std::uint64_t last = numbers[count - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - count))))
    return std::unexpected(UrlError::InvalidIpv4);
  std::uint64_t ipv4 = last;
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// "The IPv6 parser takes a scalar value string input and then runs these steps:"
std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view input) {
  // "1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
  //  2. Let pieceIndex be 0. 3. Let compress be null. 4. Let pointer be a pointer for input."
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) -> char { return i < n ? input[i] : '\0'; };
  const auto fail = std::unexpected(UrlError::InvalidIpv6);
  // "5. If c is U+003A (:), then: if remaining does not start with U+003A (:), return failure;
  //     increase pointer by 2; increase pieceIndex by 1 and then set compress to pieceIndex."
  if (at(p) == ':' && p < n) {
    if (at(p + 1) != ':' || p + 1 >= n) return fail;
    p += 2;
    compress = ++piece_index;
  }
  // "6. While c is not the EOF code point:"
  while (p < n) {
    // "1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure."
    if (piece_index == 8) return fail;
    // "2. If c is U+003A (:), then: if compress is non-null, return failure; increase pointer
    //     and pieceIndex by 1, set compress to pieceIndex, and then continue."
    if (input[p] == ':') {
      if (compress) return fail;
      ++p;
      compress = ++piece_index;
      continue;
    }
    // "3. Let value and length be 0.
    //  4. While length is less than 4 and c is an ASCII hex digit, set value to value × 0x10 + c
    //     interpreted as hexadecimal number, and increase pointer and length by 1."
    unsigned value = 0, length = 0;
    while (length < 4 && p < n && ascii_hex_value(input[p]) >= 0) {
      value = value * 0x10 + static_cast<unsigned>(ascii_hex_value(input[p]));
      ++p, ++length;
    }
    // "5. If c is U+002E (.), then:"
    if (p < n && input[p] == '.') {
      // "1. If length is 0, return failure. 2. Decrease pointer by length.
      //  3. If pieceIndex is greater than 6, return failure. 4. Let numbersSeen be 0."
      if (length == 0) return fail;
      p -= length;
      if (piece_index > 6) return fail;
      unsigned numbers_seen = 0;
      // "5. While c is not the EOF code point:"
      while (p < n) {
        // "1. Let ipv4Piece be null.
        //  2. If numbersSeen is greater than 0, then: if c is a U+002E (.) and numbersSeen is
        //     less than 4, then increase pointer by 1; otherwise, return failure."
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4)
            ++p;
          else
            return fail;
        }
        // "3. If c is not an ASCII digit, return failure."
        if (p >= n || !is_digit(input[p])) return fail;
        // "4. While c is an ASCII digit: let number be c interpreted as decimal number; if
        //     ipv4Piece is null, set it to number; otherwise, if ipv4Piece is 0, return failure;
        //     otherwise, set ipv4Piece to ipv4Piece × 10 + number; if ipv4Piece is greater than
        //     255, return failure; increase pointer by 1."
        while (p < n && is_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return fail;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        // "5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
        //  6. Increase numbersSeen by 1. 7. If numbersSeen is 2 or 4, then increase pieceIndex
        //     by 1."
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // "6. If numbersSeen is not 4, return failure. 7. Break."
      if (numbers_seen != 4) return fail;
      break;
    }
    // "6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the EOF code point,
    //     return failure.
    //  7. Otherwise, if c is not the EOF code point, return failure."
    if (p < n && input[p] == ':') {
      ++p;
      if (p >= n) return fail;
    } else if (p < n) {
      return fail;
    }
    // "8. Set address[pieceIndex] to value. 9. Increase pieceIndex by 1."
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // "7. If compress is non-null, then: let swaps be pieceIndex − compress; set pieceIndex to 7;
  //     while pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex] with
  //     address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1.
  //  8. Otherwise, if compress is null and pieceIndex is not 8, return failure."
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index, --swaps;
    }
  } else if (piece_index != 8) {
    return fail;
  }
  return address;
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
  // "1. Let output be the empty string. 2. Let n be the value of address.
  //  3. For each i in the range 1 to 4, inclusive: prepend n % 256, serialized, to output; if i
  //     is not 4, then prepend U+002E (.) to output; set n to floor(n / 256)."
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
}

void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
  // "2. Let compress be an index to the first IPv6 piece in the first longest sequences of
  //     address's IPv6 pieces that are 0. 3. If there is no sequence of address's IPv6 pieces
  //     that are 0 that is longer than 1, then set compress to null."
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && address[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best) best = j - i, compress = i;
    i = j == i ? i + 1 : j;
  }
  // "4. Let ignore0 be false. 5. For each pieceIndex in the range 0 to 7, inclusive:
  //     1. If ignore0 is true and address[pieceIndex] is 0, then continue.
  //     2. Otherwise, if ignore0 is true, set ignore0 to false.
  //     3. If compress is pieceIndex, then: let separator be "::" if pieceIndex is 0, and U+003A
  //        (:) otherwise; append separator to output; set ignore0 to true and continue.
  //     4. Append address[pieceIndex], represented as the shortest possible lowercase
  //        hexadecimal number, to output.
  //     5. If pieceIndex is not 7, then append U+003A (:) to output."
  static constexpr char kHex[] = "0123456789abcdef";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    const unsigned v = address[static_cast<std::size_t>(i)];
    if (ignore0 && v == 0) continue;
    ignore0 = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xF;
      if (d || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
}

// "The host parser takes a scalar value string input with an optional boolean isOpaque (default
// false), and then runs these steps:"
std::expected<ParsedHost, UrlError> parse_host(std::string_view input, bool is_opaque) {
  ParsedHost host;
  // "1. If input starts with U+005B ([), then: if input does not end with U+005D (]),
  //     IPv6-unclosed validation error, return failure; return the result of IPv6 parsing input
  //     with its leading U+005B ([) and trailing U+005D (]) removed."
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected(UrlError::InvalidIpv6);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    host.kind = HostKind::Ipv6;
    host.text.reserve(41);
    host.text += '[';
    serialize_ipv6(*address, host.text);
    host.text += ']';
    return host;
  }
  // "2. If isOpaque is true, then return the result of opaque-host parsing input."
  // The opaque-host parser: "1. If input contains a forbidden host code point, host-invalid-code-
  // point validation error, return failure. ... 4. Return the result of running UTF-8
  // percent-encode on input using the C0 control percent-encode set."
  if (is_opaque) {
    if (has_forbidden(input, kForbiddenHost)) return std::unexpected(UrlError::InvalidHost);
    host.kind = input.empty() ? HostKind::Empty : HostKind::Opaque;
    percent_encode_append(host.text, input, EncodeSet::C0Control);
    return host;
  }
  // "3. Assert: input is not the empty string.
  //  4. Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  //     input.
  //  5. Let asciiDomain be the result of running domain to ASCII with domain and false.
  //  6. If asciiDomain is failure, then return failure."
  std::expected<std::string, UrlError> ascii_domain;
  if (auto simple = lowered_simple_domain(input)) {
    ascii_domain = *std::move(simple);
  } else if (simple.error()) {
    return std::unexpected(UrlError::InvalidDomain);
  } else {
    const std::string decoded = percent_decode(input);
    ascii_domain =
        domain_to_ascii(is_valid_utf8(decoded) ? decoded : replace_invalid_utf8(decoded));
  }
  if (!ascii_domain) return std::unexpected(ascii_domain.error());
  // "7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  //  8. Return asciiDomain."
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    host.kind = HostKind::Ipv4;
    host.text.reserve(15);
    serialize_ipv4(*address, host.text);
    return host;
  }
  host.kind = HostKind::Domain;
  host.text = *std::move(ascii_domain);
  return host;
}

}  // namespace qv::web
