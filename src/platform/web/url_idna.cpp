#include "platform/web/url_idna.hpp"

#include <vector>

#include "platform/web/ascii.hpp"
#include "platform/web/url_idna_nfc.hpp"
#include "platform/web/url_idna_tables.hpp"
#include "platform/web/url_punycode.hpp"
#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

using idna::Bidi;
using idna::Joining;
using idna::properties_of;
using idna::Status;

constexpr std::u32string_view kAcePrefix = U"xn--";
// The scratch space kept per thread for the next call, in elements.
constexpr std::size_t kKeptScratch = 4096;

bool is_ascii(std::u32string_view s) noexcept {
  for (char32_t c : s)
    if (c >= 0x80) return false;
  return true;
}

bool valid_or_deviation(char32_t c) noexcept {
  if (c < 0x80) return !(c >= 'A' && c <= 'Z');
  const Status s = idna::status_of(c);
  return s == Status::Valid || s == Status::Deviation;
}

Bidi bidi_of(char32_t c) noexcept {
  return static_cast<Bidi>(properties_of(c).bidi);
}
Joining joining_of(char32_t c) noexcept {
  return static_cast<Joining>(properties_of(c).joining);
}

// "1. Map. For each code point in the domain_name string, look up the status value in Section 5,
//  IDNA Mapping Table, and take the following actions:
//  - disallowed: Leave the code point unchanged in the string. [...]
//  - ignored: Remove the code point from the string. [...]
//  - mapped: Replace the code point in the string by the value for the mapping in Section 5.
//  - deviation: If Transitional_Processing (deprecated), replace the code point in the string by
//    the value for the mapping in Section 5. Otherwise, leave the code point unchanged in the
//    string.
//  - valid: Leave the code point unchanged in the string."
// What the processing needs to know of the mapped text besides the text itself.
struct Mapped {
  bool disallowed = false;  // a disallowed code point stays
  bool may_need_nfc = false;
  bool right_to_left = false;  // a code point of Bidi_Class R, AL or AN
};

bool is_right_to_left(const idna::PropertyRange& p) noexcept {
  const auto b = static_cast<Bidi>(p.bidi);
  return b == Bidi::R || b == Bidi::AL || b == Bidi::AN;
}

// Notes what the properties of a code point of the mapped text call for. Below U+0300 nothing
// does: no combining marks, no right-to-left classes, every character NFC_QC=Yes.
void note_properties(char32_t c, Mapped& mapped) noexcept {
  if (c < 0x300) return;
  const idna::PropertyRange& p = properties_of(c);
  mapped.may_need_nfc = mapped.may_need_nfc || (p.flags & idna::kNfcCheck);
  mapped.right_to_left = mapped.right_to_left || is_right_to_left(p);
}

Mapped map(std::string_view domain, std::u32string& out) {
  Mapped mapped;
  out.clear();
  out.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    const auto b = static_cast<unsigned char>(domain[i]);
    if (b < 0x80) {  // ASCII: only the capitals are mapped, to their small letters
      out += static_cast<char32_t>(ascii_lower(static_cast<char>(b)));
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8_at(domain, i);
    i += c.length;
    const idna::MappingRange& range = idna::mapping_of(c.code);
    switch (static_cast<Status>(range.status)) {
      case Status::Mapped:
        for (char32_t m : idna::kMappingValues.subspan(range.offset, range.length)) {
          out += m;
          note_properties(m, mapped);
        }
        break;
      case Status::Ignored:
        break;
      case Status::Disallowed:
        mapped.disallowed = true;
        out += c.code;
        break;
      case Status::Valid:
      case Status::Deviation:
        out += c.code;
        note_properties(c.code, mapped);
        break;
    }
  }
  return mapped;
}

// RFC 5892, Appendix A.1 and A.2 (CONTEXTJ), for the joiner at `label[i]`:
// "ZERO WIDTH NON-JOINER: If Canonical_Combining_Class(Before(cp)) .eq. Virama Then True;
//  If RegExpMatch((Joining_Type:{L,D})(Joining_Type:T)*\u200C(Joining_Type:T)*(Joining_Type:{R,D}))
//  Then True;"
// "ZERO WIDTH JOINER: If Canonical_Combining_Class(Before(cp)) .eq. Virama Then True;"
bool joiner_allowed(std::u32string_view label, std::size_t i) noexcept {
  constexpr std::uint8_t kVirama = 9;
  if (i > 0 && properties_of(label[i - 1]).combining_class == kVirama) return true;
  if (label[i] == 0x200D) return false;
  std::size_t before = i;
  while (before > 0 && joining_of(label[before - 1]) == Joining::T) --before;
  if (before == 0) return false;
  const Joining left = joining_of(label[before - 1]);
  if (left != Joining::L && left != Joining::D) return false;
  std::size_t after = i + 1;
  while (after < label.size() && joining_of(label[after]) == Joining::T) ++after;
  if (after == label.size()) return false;
  const Joining right = joining_of(label[after]);
  return right == Joining::R || right == Joining::D;
}

// "4.1 Validity Criteria. Each of the following criteria must be satisfied for a non-empty label:
//  1. The label must be in Unicode Normalization Form NFC.
//  2. If CheckHyphens, the label must not contain a U+002D HYPHEN-MINUS character in both the
//     third and fourth positions.
//  3. If CheckHyphens, the label must neither begin nor end with a U+002D HYPHEN-MINUS character.
//  4. If not CheckHyphens, the label must not begin with “xn--”.
//  5. The label must not contain a U+002E ( . ) FULL STOP.
//  6. The label must not begin with a combining mark, that is: General_Category=Mark.
//  7. Each code point in the label must only have certain Status values according to Section 5,
//     IDNA Mapping Table: [...] For Nontransitional Processing, each value must be either valid
//     or deviation.
//  8. If CheckJoiners, the label must satisify the ContextJ rules from Appendix A, in The Unicode
//     Code Points and IDNA [IDNA2008].
//  9. If CheckBidi, and if the domain name is a Bidi domain name, then the label must satisfy all
//     six of the numbered conditions in [IDNA2008] RFC 5893, Section 2."
// Criterion 9 looks at the whole domain name and is checked once all labels are known. A label
// from the mapping step is in NFC, holds no full stop and only valid or deviation code points
// already; one decoded from Punycode (`decoded`) is checked for those too.
bool meets_validity_criteria(std::u32string_view label, bool decoded) {
  if (label.empty()) return true;
  if (decoded) {
    if (label.starts_with(kAcePrefix)) return false;
    for (char32_t c : label)
      if (c == '.' || !valid_or_deviation(c)) return false;
    if (!idna::is_nfc(label)) return false;
  }
  if (label[0] >= 0x300 && (properties_of(label[0]).flags & idna::kMark)) return false;
  for (std::size_t i = 0; i < label.size(); ++i)
    if ((label[i] == 0x200C || label[i] == 0x200D) && !joiner_allowed(label, i)) return false;
  return true;
}

// RFC 5893, Section 1.4: "A "Bidi domain name" is a domain name containing at least one character
// with Bidi_Class R, AL, or AN."
bool is_bidi_label(std::u32string_view label) noexcept {
  Mapped seen;
  for (char32_t c : label) note_properties(c, seen);
  return seen.right_to_left;
}

// RFC 5893, Section 2:
// "1. The first character must be a character with Bidi property L, R, or AL. If it has the R or
//     AL property, it is an RTL label; if it has the L property, it is an LTR label.
//  2. In an RTL label, only characters with the Bidi properties R, AL, AN, EN, ES, CS, ET, ON,
//     BN, or NSM are allowed.
//  3. In an RTL label, the end of the label must be a character with Bidi property R, AL, EN, or
//     AN, followed by zero or more characters with Bidi property NSM.
//  4. In an RTL label, if an EN is present, no AN may be present, and vice versa.
//  5. In an LTR label, only characters with the Bidi properties L, EN, ES, CS, ET, ON, BN, or NSM
//     are allowed.
//  6. In an LTR label, the end of the label must be a character with Bidi property L or EN,
//     followed by zero or more characters with Bidi property NSM."
bool satisfies_bidi_rule(std::u32string_view label) noexcept {
  if (label.empty()) return true;
  const Bidi first = bidi_of(label[0]);
  if (first != Bidi::L && first != Bidi::R && first != Bidi::AL) return false;
  const bool rtl = first != Bidi::L;
  bool en = false, an = false;
  Bidi last = first;  // of the last character that is not NSM
  for (char32_t c : label) {
    const Bidi b = bidi_of(c);
    switch (b) {
      case Bidi::L:
        if (rtl) return false;
        break;
      case Bidi::R:
      case Bidi::AL:
        if (!rtl) return false;
        break;
      case Bidi::AN:
        if (!rtl) return false;
        an = true;
        break;
      case Bidi::EN:
        en = true;
        break;
      case Bidi::ES:
      case Bidi::CS:
      case Bidi::ET:
      case Bidi::ON:
      case Bidi::BN:
      case Bidi::NSM:
        break;
      case Bidi::Other:
        return false;
    }
    if (b != Bidi::NSM) last = b;
  }
  if (rtl)
    return !(en && an) &&
           (last == Bidi::R || last == Bidi::AL || last == Bidi::EN || last == Bidi::AN);
  return last == Bidi::L || last == Bidi::EN;
}

// A label of the processed domain: a piece of the mapped text, or a label decoded from Punycode.
struct Label {
  std::size_t offset, length;
  bool decoded;
};

}  // namespace

// "4.2 ToASCII
//  1. To the input domain_name, apply the Processing Steps in Section 4, Processing, using the
//     input boolean flags Transitional_Processing, CheckHyphens, CheckBidi, CheckJoiners,
//     UseSTD3ASCIIRules and IgnoreInvalidPunycode. This may record an error.
//  2. Break the result into labels at U+002E FULL STOP.
//  3. Convert each label with non-ASCII characters into Punycode [RFC3492], and prefix by “xn--”.
//     This may record an error.
//  4. If the VerifyDnsLength flag is true, then verify DNS length restrictions. [...]
//  5. If an error was recorded in steps 1-4, then the operation has failed and a failure value is
//     returned. No DNS lookup should be done.
//  6. Otherwise join the labels using U+002E FULL STOP as a separator, and return the result."
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // The mapped text and the label list are kept per thread between calls, so that converting a
  // domain allocates only its result.
  thread_local std::u32string text;
  thread_local std::vector<Label> labels;
  if (text.capacity() > kKeptScratch) std::u32string().swap(text);  // after a huge domain
  if (labels.capacity() > kKeptScratch) std::vector<Label>().swap(labels);
  labels.clear();

  // Processing, "1. Map."
  Mapped mapped = map(domain, text);

  // "2. Normalize. Normalize the domain_name string to Unicode Normalization Form C."
  if (mapped.may_need_nfc) {
    std::u32string normalized = idna::to_nfc(text);
    if (normalized != text) {
      // What composition made is looked at afresh; ASCII neither comes nor goes.
      text = std::move(normalized);
      mapped = Mapped{};
      for (char32_t c : text) {
        if (c >= 0x80 && !valid_or_deviation(c)) mapped.disallowed = true;
        note_properties(c, mapped);
      }
    }
  }
  // A code point that is not valid or deviation fails criterion 7 in whichever label holds it,
  // or, in an "xn--" label, the check for non-ASCII code points: the whole domain fails.
  if (mapped.disallowed) return std::nullopt;

  // "3. Break. Break the string into labels at U+002E ( . ) FULL STOP.
  //  4. Convert/Validate. For each label in the domain_name string:"
  std::u32string decoded_text;
  bool bidi_domain = mapped.right_to_left;
  for (std::size_t start = 0;;) {
    const std::size_t dot = std::min(text.find(U'.', start), text.size());
    const std::u32string_view label(text.data() + start, dot - start);
    // "If the label starts with “xn--”:
    //  1. If the label contains any non-ASCII code point (i.e., a code point greater than
    //     U+007F), record that there was an error, and continue with the next label.
    //  2. Attempt to convert the rest of the label to Unicode according to Punycode [RFC3492].
    //     If that conversion fails and if not IgnoreInvalidPunycode, record that there was an
    //     error, and continue with the next label. Otherwise replace the original label in the
    //     string by the results of the conversion.
    //  3. If the label is empty, or if the label contains only ASCII code points, record that
    //     there was an error.
    //  4. Verify that the label meets the validity criteria in Section 4.1, Validity Criteria for
    //     Nontransitional Processing. If any of the validity criteria are not satisfied, record
    //     that there was an error."
    if (label.starts_with(kAcePrefix)) {
      if (!is_ascii(label)) return std::nullopt;
      std::string ascii(label.begin() + kAcePrefix.size(), label.end());
      const auto unicode = punycode_decode(ascii);
      if (!unicode || unicode->empty() || is_ascii(*unicode)) return std::nullopt;
      if (!meets_validity_criteria(*unicode, true)) return std::nullopt;
      bidi_domain = bidi_domain || is_bidi_label(*unicode);
      labels.push_back({decoded_text.size(), unicode->size(), true});
      decoded_text += *unicode;
    } else {
      // "If the label does not start with “xn--”: Verify that the label meets the validity
      //  criteria in Section 4.1, Validity Criteria for the input Processing choice (Transitional
      //  or Nontransitional). If any of the validity criteria are not satisfied, record that
      //  there was an error."
      if (!meets_validity_criteria(label, false)) return std::nullopt;
      labels.push_back({start, label.size(), false});
    }
    if (dot == text.size()) break;
    start = dot + 1;
  }

  std::string result;
  result.reserve(domain.size() + 8 * labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Label& l = labels[i];
    const std::u32string_view label((l.decoded ? decoded_text : text).data() + l.offset, l.length);
    // Criterion 9, now that the whole domain name is known.
    if (bidi_domain && !satisfies_bidi_rule(label)) return std::nullopt;
    if (i > 0) result += '.';
    if (is_ascii(label)) {
      for (char32_t c : label) result += static_cast<char>(c);
      continue;
    }
    result += "xn--";
    if (!punycode_encode_append(label, result)) return std::nullopt;
  }
  return result;
}

}  // namespace qv::web
