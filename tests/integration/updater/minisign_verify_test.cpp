// Signature checks against signatures made by the minisign tool itself.
#include "platform/plugins/minisign_verify.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/update_minisign.hpp"

namespace qv::plugins {
namespace {

using support::update_base64;

// A function-local static, so one key pair is made on first use and shared by every test; tests
// that need an unrelated pair build their own MinisignKeys.
const support::MinisignKeys& keys() {
  static const support::MinisignKeys instance;
  return instance;
}

// Folds a verification result into one string, "verified" or the error text itself, so a success
// and each refusal are checked with a single EXPECT_EQ.
std::string outcome(const std::expected<void, std::string>& verified) {
  return verified ? "verified" : verified.error();
}

// The payload every test signs; the tests below flip one of its bits or drop its first byte to get
// data that its signatures must not cover.
const std::string kInstaller =
    "an installer's bytes\n\0 with a NUL and more" + std::string(5000, 'x');

TEST(MinisignVerify, BothSignatureFormsOfTheToolVerify) {
  // Runs once with the prehashed form (legacy false) and once with the legacy form. The substr
  // skips the first line, the untrusted comment, and takes the first two Base64 characters of the
  // signature line.
  for (const bool legacy : {false, true}) {
    const std::string signature = keys().sign(kInstaller, legacy);
    // Base64 of "Ed" begins "RW", of "ED" "RU".
    EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU")
        << "the tool made the other form";
    // The data goes in raw, but the signature and key texts are wrapped in update_base64 first,
    // because verify_minisign_base64 takes both in Base64.
    EXPECT_EQ(outcome(verify_minisign_base64(kInstaller, update_base64(signature),
                                             update_base64(keys().public_key()))),
              "verified")
        << (legacy ? "legacy" : "prehashed");
  }
}

TEST(MinisignVerify, RefusesAnotherKeyAnotherFileAndAnEditedTrustedComment) {
  // A second, independent pair: its signature is well formed, yet checked against keys()'s public
  // key it must give kOtherKeyText, not a mismatch.
  const support::MinisignKeys other;
  const std::string key = update_base64(keys().public_key());
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    EXPECT_EQ(outcome(verify_minisign_base64(kInstaller,
                                             update_base64(other.sign(kInstaller, legacy)), key)),
              kOtherKeyText);

    // Signed with a trusted comment so that the comment can be edited below.
    const std::string signature = keys().sign(kInstaller, legacy, "timestamp:1 file:setup.deb");
    std::string tampered = kInstaller;
    // Flips the low bit of the middle byte, so the data differs from the signed data by a single
    // bit.
    tampered[tampered.size() / 2] ^= 1;
    EXPECT_EQ(outcome(verify_minisign_base64(tampered, update_base64(signature), key)),
              kSignatureMismatchText);
    // Dropping the first byte gives a shorter but otherwise equal text, which must also count as a
    // mismatch.
    EXPECT_EQ(outcome(verify_minisign_base64(kInstaller.substr(1), update_base64(signature), key)),
              kSignatureMismatchText);

    std::string edited = signature;
    // The trusted comment is covered by the signature; "other.deb" has the same nine characters as
    // "setup.deb", so the text stays well formed and only the signature check can catch it.
    edited.replace(edited.find("setup.deb"), 9, "other.deb");
    EXPECT_EQ(outcome(verify_minisign_base64(kInstaller, update_base64(edited), key)),
              kSignatureMismatchText);
  }
}

TEST(MinisignVerify, RefusesMalformedTexts) {
  const std::string key = update_base64(keys().public_key());
  const std::string signature = keys().sign(kInstaller);
  const std::string good = update_base64(signature);
  std::string algorithm = signature;  // "RU" begins "ED"; "RV" makes it "E" and 0x5?
  algorithm.replace(algorithm.find("\nRU") + 1, 2, "RV");
  // Each case breaks one input and names the exact error text expected for it.
  const struct {
    const char* name;
    std::string signature_b64;
    std::string key_b64;
    std::string expected;
  } cases[] = {
      {"signature not Base64", "@@@@", key, "Invalid encoding in the signature"},
      {"signature Base64 without padding", good.substr(0, good.find_last_not_of('=') + 1), key,
       "Invalid encoding in the signature"},
      {"key not Base64", good, "not base64!", "Invalid encoding in the public key"},
      {"signature lines missing", update_base64(signature.substr(0, signature.find("trusted"))),
       key, "The signature is not in the minisign format"},
      {"signature is a key", update_base64(keys().public_key()), key,
       "The signature is not in the minisign format"},
      {"key is a signature", good, good, "The public key is not in the minisign format"},
      {"unknown algorithm", update_base64(algorithm), key, "Unsupported signature algorithm"},
  };
  // Every case verifies kInstaller, so only the broken input differs from a passing call.
  for (const auto& c : cases)
    EXPECT_EQ(outcome(verify_minisign_base64(kInstaller, c.signature_b64, c.key_b64)), c.expected)
        << c.name;
}

TEST(MinisignVerify, AcceptsCarriageReturnLineEnds) {
  std::string signature = keys().sign(kInstaller);
  std::string key = keys().public_key();
  // After inserting "\r" at `at`, the '\n' has moved to at + 1, so the next search starts at at +
  // 2; for "a\nb" the insert at 1 gives "a\r\nb" and the search resumes at 3, so each line end
  // gets exactly one "\r".
  for (std::string* text : {&signature, &key})
    for (auto at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 2))
      text->insert(at, "\r");
  EXPECT_EQ(
      outcome(verify_minisign_base64(kInstaller, update_base64(signature), update_base64(key))),
      "verified");
}

TEST(MinisignVerify, ReadsTheProgramsSigningKey) {
  // QV_SOURCE_DIR locates the source tree, so this reads the key file shipped in it rather than
  // one the test makes.
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/src/context/update_signing_key.pub");
  std::stringstream text;
  text << in.rdbuf();
  auto key = parse_minisign_public_key(text.str());
  // ASSERT stops the test here, so the length check never runs on a key that failed to parse.
  ASSERT_TRUE(key) << key.error();
  // Pins the Base64 form of the shipped file at 152 characters, so any edit or re-wrap of that
  // file fails here.
  EXPECT_EQ(update_base64(text.str()).size(), 152u);
}

}  // namespace
}  // namespace qv::plugins
