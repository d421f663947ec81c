/*
 * Makes minisign keys and signatures for tests by running the minisign tool through std::system on
 * files in a per-object temporary folder and reading the results back as text, and Base64-encodes
 * bytes with OpenSSL.
 */
#include "update_minisign.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every argument is single-quoted: paths are our own, and trusted comments may hold no quote.
void run(const std::string& command) {
  // Input comes from /dev/null and all output is discarded; any non-zero result throws with the
  // command text.
  if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("minisign failed: " + command);
}

std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

MinisignKeys::MinisignKeys() {
  // The process id and a counter shared by all instances give each object its own folder;
  // remove_all clears one left by an earlier process with the same id.
  static std::atomic<int> counter{0};
  dir_ = fs::temp_directory_path() /
         ("qv-minisign-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  run("minisign -G -W -p " + quoted(dir_ / "key.pub") + " -s " + quoted(dir_ / "key.sec"));
  public_key_ = read_file(dir_ / "key.pub");
}

MinisignKeys::~MinisignKeys() {
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

// Each call rewrites the same two files in dir_, so calls on one object must not overlap.
std::string MinisignKeys::sign(std::string_view data, bool legacy,
                               std::string_view trusted_comment) const {
  // The comment is placed inside single quotes on the command line, where a quote would end that
  // argument.
  if (trusted_comment.find('\'') != std::string_view::npos)
    throw std::invalid_argument("no quotes in trusted comments");
  const fs::path file = dir_ / "data";
  const fs::path signature = dir_ / "data.minisig";
  write_file(file, data);
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(dir_ / "key.sec") +
      " -m " + quoted(file) + " -x " + quoted(signature) + " -t '" + std::string(trusted_comment) +
      "'");
  return read_file(signature);
}

std::string update_base64(std::string_view bytes) {
  // Room for the text plus the NUL EVP_EncodeBlock writes: 5 bytes give 4*((5+2)/3)+1 = 9, written
  // is 8, and the string is cut to that.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace support
