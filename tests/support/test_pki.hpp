#pragma once
#include <string>
#include <vector>

namespace support {

// A throw-away certificate authority and one server certificate it signed, made in memory for a
// test run. Names that look like IP addresses go into the certificate as IP entries.
struct TestPki {
  std::string ca_cert_pem;
  std::string server_cert_pem;
  std::string server_key_pem;
};

[[nodiscard]] TestPki make_test_pki(const std::vector<std::string>& server_names);

// The names our note-fetch tests reach through host overrides, plus the loopback names.
[[nodiscard]] const std::vector<std::string>& note_host_names();

}  // namespace support
