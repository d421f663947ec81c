/*
 * Turns PEM text, by default the bundle assembled into this binary's read-only data, into an
 * OpenSSL X509_STORE that server chains are checked against. builtin() parses the embedded text
 * once through from_pem and hands the same shared store to every caller, and the destructor frees
 * it.
 */
#include "platform/net/trusted_roots.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

// The assembler copies the bundle into read-only data at compile time; no generated source and
// no file access at run time.
asm(R"(
  .pushsection .rodata.qv_trusted_roots, "a"
  .balign 16
  .hidden qv_trusted_roots_begin
  .hidden qv_trusted_roots_end
qv_trusted_roots_begin:
  .incbin "/etc/ssl/certs/ca-certificates.crt"
qv_trusted_roots_end:
  .popsection
)");

// The two labels bracket the embedded bundle, so their difference is its length in bytes.
extern "C" const char qv_trusted_roots_begin[];
extern "C" const char qv_trusted_roots_end[];

namespace qv::net {

std::string_view builtin_trusted_roots_pem() {
  return {qv_trusted_roots_begin,
          static_cast<std::size_t>(qv_trusted_roots_end - qv_trusted_roots_begin)};
}

std::expected<std::shared_ptr<const TrustedRoots>, std::string> TrustedRoots::from_pem(
    std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return std::unexpected(std::string("out of memory"));
  // Reads every PEM block in the buffer; entries that carry no certificate are skipped in the loop
  // below.
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!infos) {
    ERR_clear_error();
    return std::unexpected(std::string("malformed PEM certificates"));
  }
  X509_STORE* store = X509_STORE_new();
  int added = 0;
  bool ok = store != nullptr;
  for (int i = 0; ok && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (!info->x509) continue;
    ok = X509_STORE_add_cert(store, info->x509) == 1;
    ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  // Clears queued OpenSSL errors so they do not surface in a later, unrelated call on this thread.
  ERR_clear_error();
  if (!ok || added == 0) {
    X509_STORE_free(store);
    return std::unexpected(std::string("no usable certificates"));
  }
  return std::shared_ptr<const TrustedRoots>(new TrustedRoots(store));
}

std::shared_ptr<const TrustedRoots> TrustedRoots::builtin() {
  // A function-local static, so parsing runs once even under concurrent first calls, and a failed
  // parse stays null for the rest of the process.
  static const std::shared_ptr<const TrustedRoots> roots =
      from_pem(builtin_trusted_roots_pem()).value_or(nullptr);
  return roots;
}

TrustedRoots::~TrustedRoots() {
  X509_STORE_free(store_);
}

}  // namespace qv::net
