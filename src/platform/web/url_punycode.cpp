#include "platform/web/url_punycode.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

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

// Counts marked positions before a given one (a Fenwick tree), and finds the k-th unmarked one.
class Positions {
 public:
  explicit Positions(std::size_t size, std::uint32_t initial) : tree_(size + 1, 0) {
    for (std::size_t i = 1; i <= size; ++i) {
      tree_[i] += initial;
      if (const std::size_t up = i + (i & -i); up <= size) tree_[up] += tree_[i];
    }
  }
  void add(std::size_t pos, std::int32_t value) {
    for (++pos; pos < tree_.size(); pos += pos & -pos)
      tree_[pos] = static_cast<std::uint32_t>(static_cast<std::int32_t>(tree_[pos]) + value);
  }
  // The sum over the positions before `pos`.
  [[nodiscard]] std::uint32_t before(std::size_t pos) const {
    std::uint32_t sum = 0;
    for (; pos > 0; pos -= pos & -pos) sum += tree_[pos];
    return sum;
  }
  // The position at which the sum from the start first reaches `k` (k >= 1).
  [[nodiscard]] std::size_t find(std::uint32_t k) const {
    std::size_t pos = 0, step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2)
      if (pos + step < tree_.size() && tree_[pos + step] < k) pos += step, k -= tree_[pos];
    return pos;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

// Labels up to this many code points take the procedure as written, which loops over the whole
// label once per distinct code point; longer ones count with Positions, so that a long label
// costs O(n log n) instead of O(n²).
constexpr std::size_t kShortLabel = 64;

void encode_delta(std::uint32_t delta, std::uint32_t bias, std::string& output) {
  // "let q = delta; for k = base to infinity in steps of base do begin let t = threshold; if q < t
  // then break; output the code point for digit t + ((q - t) mod (base - t)); let q = (q - t) div
  // (base - t) end; output the code point for digit q"
  std::uint32_t q = delta;
  for (std::uint32_t k = kBase;; k += kBase) {
    const std::uint32_t t = threshold(k, bias);
    if (q < t) break;
    output += encode_digit(t + (q - t) % (kBase - t));
    q = (q - t) / (kBase - t);
  }
  output += encode_digit(q);
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string output;
  if (!punycode_encode_append(input, output)) return std::nullopt;
  return output;
}

// "6.3 Encoding procedure"
bool punycode_encode_append(std::u32string_view input, std::string& output) {
  // "let n = initial_n; let delta = 0; let bias = initial_bias; let h = b = the number of basic
  // code points in the input; copy them to the output in order, followed by a delimiter if
  // b > 0"
  std::uint32_t n = kInitialN, bias = kInitialBias;
  std::uint64_t delta = 0;  // wide, so that "fail on overflow" is a comparison with kMax
  const std::size_t start = output.size();
  for (char32_t c : input)
    if (c < 0x80) output += static_cast<char>(c);
  const auto b = static_cast<std::uint32_t>(output.size() - start);
  std::uint32_t h = b;
  if (b > 0) output += '-';
  if (input.size() > kMax) return false;

  // For a long label: the non-basic code points by value, then position, and the positions of
  // the code points below n.
  std::vector<std::pair<char32_t, std::uint32_t>> order;
  std::optional<Positions> below_n;
  std::size_t next = 0;
  if (input.size() > kShortLabel) {
    below_n.emplace(input.size(), 0);
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (input[i] < 0x80)
        below_n->add(i, 1);
      else
        order.emplace_back(input[i], static_cast<std::uint32_t>(i));
    }
    std::sort(order.begin(), order.end());
  }

  // "while h < length(input) do begin"
  while (h < input.size()) {
    // "let m = the minimum {non-basic} code point >= n in the input; let delta = delta + (m - n)
    // * (h + 1), fail on overflow; let n = m"
    std::uint32_t m = kMax;
    if (below_n) {
      m = order[next].first;
    } else {
      for (char32_t c : input)
        if (c >= n && c < m) m = c;
    }
    delta += std::uint64_t{m - n} * (h + 1);
    if (delta > kMax) return false;
    n = m;
    // "for each code point c in the input (in order) do begin
    //    if c < n {or c is basic} then increment delta, fail on overflow
    //    if c == n then begin [output delta as above]; let bias = adapt(delta, h + 1, test h
    //    equals b?); let delta = 0; increment h end
    //  end"
    if (below_n) {
      // Between two occurrences of n, delta grows by the code points below n between them.
      const std::size_t first = next;
      std::uint32_t counted = 0;
      for (; next < order.size() && order[next].first == n; ++next) {
        const std::uint32_t less = below_n->before(order[next].second);
        delta += less - counted;
        if (delta > kMax) return false;
        counted = less;
        encode_delta(static_cast<std::uint32_t>(delta), bias, output);
        bias = adapt(static_cast<std::uint32_t>(delta), h + 1, h == b);
        delta = 0;
        ++h;
      }
      delta += below_n->before(input.size()) - counted;
      if (delta > kMax) return false;
      for (std::size_t j = first; j < next; ++j) below_n->add(order[j].second, 1);
    } else {
      for (char32_t c : input) {
        if (c < n && ++delta > kMax) return false;
        if (c == n) {
          encode_delta(static_cast<std::uint32_t>(delta), bias, output);
          bias = adapt(static_cast<std::uint32_t>(delta), h + 1, h == b);
          delta = 0;
          ++h;
        }
      }
    }
    // "increment delta and n"
    ++delta;
    ++n;
  }
  return true;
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
  if (input.size() > kMax) return std::nullopt;
  // A long label records its insertions and places them afterwards, instead of moving the rest
  // of the output on every insertion.
  const bool long_label = input.size() - in > kShortLabel;
  std::vector<std::pair<char32_t, std::uint32_t>> insertions;
  std::size_t length = output.size();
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
    const auto size = static_cast<std::uint32_t>(length + 1);
    bias = adapt(i - oldi, size, oldi == 0);
    if (i / size > kMax - n) return std::nullopt;
    n += i / size;
    i %= size;
    if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    if (long_label)
      insertions.emplace_back(static_cast<char32_t>(n), i);
    else
      output.insert(output.begin() + i, static_cast<char32_t>(n));
    ++length;
    ++i;
  }
  if (!long_label) return output;
  // The last insertion took the i-th free place of the final label; going backwards, each
  // earlier one took the i-th place that the later ones left free. The basic code points were
  // there before any insertion, in order.
  std::u32string placed(length, U'\0');
  Positions free(length, 1);
  for (auto it = insertions.rbegin(); it != insertions.rend(); ++it) {
    const std::size_t pos = free.find(it->second + 1);
    placed[pos] = it->first;
    free.add(pos, -1);
  }
  for (char32_t basic : output) {
    const std::size_t pos = free.find(1);
    placed[pos] = basic;
    free.add(pos, -1);
  }
  return placed;
}

}  // namespace qv::web
