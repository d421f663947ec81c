// Writes the C++ source that holds the program's embedded constants: the placeholder page,
// Brotli-compressed, and the update-signing public key, Base64-encoded as a whole.
//
//   qv_embed_assets <output.cpp> <index.html> <public-key-file>
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool read_file(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// RFC 4648 Base64, standard alphabet, "=" padding.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16) |
                   (std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8) |
                   std::uint32_t{static_cast<std::uint8_t>(bytes[i + 2])};
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(n >> shift) & 63];
  }
  if (const auto rest = bytes.size() - i; rest > 0) {
    std::uint32_t n = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data())) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qv_embed_assets <output.cpp> <index.html> <public-key-file>\n";
    return 2;
  }
  std::string page, key;
  if (!read_file(argv[2], page) || !read_file(argv[3], key)) {
    std::cerr << "qv_embed_assets: cannot read an input file\n";
    return 1;
  }
  const auto compressed = brotli(page);
  if (compressed.empty()) {
    std::cerr << "qv_embed_assets: Brotli compression failed\n";
    return 1;
  }

  std::string src =
      "// Generated at build time by qv_embed_assets; do not edit.\n"
      "#include \"context/embedded_constants.hpp\"\n\n"
      "namespace qv::context {\nnamespace {\n"
      "constexpr std::uint8_t kIndexHtml[] = {";
  for (std::size_t i = 0; i < compressed.size(); ++i) {
    src += (i % 16 == 0) ? "\n    " : " ";
    src += std::to_string(compressed[i]) + ",";
  }
  src +=
      "\n};\n}  // namespace\n\n"
      "const std::span<const std::uint8_t> kIndexHtmlBrotli{kIndexHtml};\n"
      "const std::string_view kUpdateSigningKeyBase64 = \"" +
      base64(key) + "\";\n\n}  // namespace qv::context\n";

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << src;
  out.close();
  if (!out) {
    std::cerr << "qv_embed_assets: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
