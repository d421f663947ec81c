#include "shell/base64.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QV_BASE64_AVX2 1
#endif

namespace qv::shell {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes whole 3-byte groups and then the padded tail.
void encode_scalar(const unsigned char* in, std::size_t n, char* out) noexcept {
  std::size_t i = 0;
  for (; n - i >= 3; i += 3, out += 4) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8) | unsigned{in[i + 2]};
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
  }
  if (n - i == 1) {
    const unsigned v = unsigned{in[i]} << 16;
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = '=';
    out[3] = '=';
  } else if (n - i == 2) {
    const unsigned v = (unsigned{in[i]} << 16) | (unsigned{in[i + 1]} << 8);
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
}

#ifdef QV_BASE64_AVX2
// 24 input bytes to 32 characters per step, after Muła and Lemire, "Faster Base64 Encoding and
// Decoding Using AVX2 Instructions" (2018): spread each 3-byte group over a 32-bit lane, cut the
// four 6-bit indices out with two multiplies, then map indices to ASCII by adding a per-range
// offset picked with one byte shuffle. Returns how many input bytes it consumed (a multiple of 3).
__attribute__((target("avx2"))) std::size_t encode_avx2(const unsigned char* in, std::size_t n,
                                                        char* out) noexcept {
  // Lane bytes [b1, b0, b2, b1] for every group, so that each 16-bit half holds 12 bits in order.
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i mask_ac = _mm256_set1_epi32(0x0fc0fc00);
  const __m256i mul_ac = _mm256_set1_epi32(0x04000040);
  const __m256i mask_bd = _mm256_set1_epi32(0x003f03f0);
  const __m256i mul_bd = _mm256_set1_epi32(0x01000010);
  // Offsets to add to an index, chosen by: 0 for 26..51, 1..10 for 52..61, 11 for 62, 12 for 63,
  // 13 for 0..25.
  const __m256i offsets =
      _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                       'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                       '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  const __m256i fifty_one = _mm256_set1_epi8(51);
  const __m256i twenty_six = _mm256_set1_epi8(26);
  const __m256i thirteen = _mm256_set1_epi8(13);

  std::size_t i = 0;
  // Each 16-byte load uses 12 bytes, so the second load reads 4 bytes past its group.
  for (; n - i >= 28; i += 24, out += 32) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12));
    __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    v = _mm256_shuffle_epi8(v, spread);
    const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, mask_ac), mul_ac);
    const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, mask_bd), mul_bd);
    const __m256i indices = _mm256_or_si256(ac, bd);
    __m256i select = _mm256_subs_epu8(indices, fifty_one);
    const __m256i below_26 = _mm256_cmpgt_epi8(twenty_six, indices);
    select = _mm256_or_si256(select, _mm256_and_si256(below_26, thirteen));
    const __m256i ascii = _mm256_add_epi8(indices, _mm256_shuffle_epi8(offsets, select));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ascii);
  }
  return i;
}

bool has_avx2() noexcept {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}
#endif

}  // namespace

void base64_encode(const unsigned char* in, std::size_t n, char* out) noexcept {
#ifdef QV_BASE64_AVX2
  if (n >= 28 && has_avx2()) {
    const std::size_t done = encode_avx2(in, n, out);
    in += done;
    out += done / 3 * 4;
    n -= done;
  }
#endif
  encode_scalar(in, n, out);
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  const std::size_t size = base64_encoded_size(bytes.size());
  // The size is ours, not the callback's second argument: libstdc++ 12 passes the grown capacity
  // there when it reallocates.
  out.resize_and_overwrite(size, [&](char* buf, std::size_t) {
    base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), buf);
    return size;
  });
  return out;
}

}  // namespace qv::shell
