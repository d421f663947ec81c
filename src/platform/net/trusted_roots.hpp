#pragma once
#include <expected>
#include <memory>
#include <string>
#include <string_view>

typedef struct x509_store_st X509_STORE;

namespace qv::net {

// The public root certificate authorities the program trusts, as PEM text. They are taken from
// the build machine's Debian bundle when the program is compiled, so the running program never
// reads a certificate store.
[[nodiscard]] std::string_view builtin_trusted_roots_pem();

// A parsed set of root certificates that server certificates must chain to. Parsing a large PEM
// set is far dearer than a TLS handshake, so a set is parsed once and then shared, read-only, by
// every client and connection that uses it.
class TrustedRoots {
 public:
  // The compiled-in roots, parsed on first use and kept for the life of the process; null if
  // they could not be parsed.
  [[nodiscard]] static std::shared_ptr<const TrustedRoots> builtin();
  // Every certificate of `pem`; fails on text that holds none or a malformed one.
  [[nodiscard]] static std::expected<std::shared_ptr<const TrustedRoots>, std::string> from_pem(
      std::string_view pem);

  ~TrustedRoots();
  TrustedRoots(const TrustedRoots&) = delete;
  TrustedRoots& operator=(const TrustedRoots&) = delete;

  [[nodiscard]] X509_STORE* store() const { return store_; }

 private:
  explicit TrustedRoots(X509_STORE* store) : store_(store) {}
  X509_STORE* store_;
};

}  // namespace qv::net
