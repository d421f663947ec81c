// The nesting pre-scan against the JSON library's own parser: on every text the library
// accepts, the scan must find exactly the depth the parser's events show, and never less.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.hpp"
#include "platform/web/json_nesting.hpp"

namespace {

// Counts the deepest nesting of arrays and objects from the parser's events; accepts everything.
struct DepthProbe : nlohmann::json_sax<nlohmann::json> {
  std::size_t depth = 0;
  std::size_t deepest = 0;

  bool open() {
    if (++depth > deepest) deepest = depth;
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  // Any text, valid or not, is scanned without fault.
  (void)qv::web::json_nests_deeper_than(text, qv::web::kMaxJsonNesting);

  // The library's reader takes a NUL byte for the end of the input; the scan reads on, so past a
  // NUL it may only find more depth, never less.
  const std::string_view read = text.substr(0, text.find('\0'));
  DepthProbe probe;
  if (!nlohmann::json::sax_parse(read, &probe, nlohmann::json::input_format_t::json)) return 0;
  QV_FUZZ_CHECK(!qv::web::json_nests_deeper_than(read, probe.deepest));
  if (probe.deepest > 0) QV_FUZZ_CHECK(qv::web::json_nests_deeper_than(text, probe.deepest - 1));
  return 0;
}
