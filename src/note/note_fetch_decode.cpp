#include "note/note_fetch_decode.hpp"

#include <cstdint>

namespace qv::note {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence a lead byte starts (Unicode Table 3-7), 0 for a byte that
// cannot start one, and the range allowed for the second byte; later bytes are always 80..BF.
struct Lead {
  std::uint8_t length;
  std::uint8_t second_lo;
  std::uint8_t second_hi;
};

constexpr Lead classify(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t run_start = 0;  // start of the well-formed bytes not yet copied
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const Lead lead = classify(p[i]);
    // Count how many bytes, from the lead on, still form the prefix of a well-formed sequence.
    std::size_t good = lead.length == 0 ? 0 : 1;
    if (good == 1 && i + 1 < n && p[i + 1] >= lead.second_lo && p[i + 1] <= lead.second_hi) {
      good = 2;
      while (good < lead.length && i + good < n && p[i + good] >= 0x80 && p[i + good] <= 0xBF)
        ++good;
    }
    if (lead.length != 0 && good == lead.length) {
      i += good;
      continue;
    }
    // Ill-formed: the maximal subpart (at least the one byte) becomes one U+FFFD.
    out.append(bytes.substr(run_start, i - run_start));
    out.append(kReplacement);
    i += good == 0 ? 1 : good;
    run_start = i;
  }
  out.append(bytes.substr(run_start));
  return out;
}

}  // namespace qv::note
