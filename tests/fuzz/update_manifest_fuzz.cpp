// The update manifest parser on a server's answer, then the download pick on what it accepts.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/plugins/update_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = qv::fuzz::as_text(data, size);
  (void)qv::plugins::is_rfc3339_date_time(body);

  const auto manifest = qv::plugins::parse_update_manifest(body);
  if (!manifest) {
    QV_FUZZ_CHECK(!manifest.error().empty());
    return 0;
  }
  if (manifest->pub_date) QV_FUZZ_CHECK(qv::plugins::is_rfc3339_date_time(*manifest->pub_date));

  // The page receives the manifest as JSON text again: writing it must not throw.
  try {
    (void)manifest->raw.dump();
  } catch (const std::exception&) {
    qv::fuzz::property_failed("the accepted manifest writes back as JSON", __FILE__, __LINE__);
  }

  for (const auto& choice :
       {qv::plugins::platform_keys("linux", "x86_64", "deb", std::nullopt),
        qv::plugins::platform_keys("linux", "x86_64", "deb", std::string("windows-x86_64"))}) {
    const auto download = qv::plugins::pick_download(*manifest, choice);
    if (download && !manifest->platforms) QV_FUZZ_CHECK(manifest->url && manifest->signature);
    if (!download) QV_FUZZ_CHECK(!download.error().empty());
  }
  return 0;
}
