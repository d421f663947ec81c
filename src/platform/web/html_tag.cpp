/*
 * Turns lower-case tag names into tag numbers, and back, and restores the mixed case of SVG
 * element and attribute names. `kNames` holds each known name at its tag's number. `build_table`
 * hashes those names into a 512-slot open-addressing table at compile time, and `known_tag` probes
 * that table in the same order. The SVG names are found by binary search in two tables, whose sort
 * order is checked at compile time.
 */
#include "platform/web/html_tag.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qv::web::html {
namespace {

// The X-macro lists names in enum order after the entry for Tag::unknown, so `kNames[n]` is the
// name of tag `n`; entry 0 is never hashed, as `build_table` starts at 1.
constexpr std::array<std::string_view, kKnownTagCount> kNames = {
    "",
#define QV_HTML_TAG_NAME(id, text) text,
    QV_HTML_KNOWN_TAGS(QV_HTML_TAG_NAME)
#undef QV_HTML_TAG_NAME
};

// FNV-1a; the table below is sized so that the known names spread well.
constexpr std::uint32_t hash_name(std::string_view s) {
  // The 32-bit FNV-1a offset basis and prime; the cast to unsigned char stops bytes above 127 from
  // sign-extending, and unsigned overflow wraps modulo 2^32.
  std::uint32_t h = 2166136261u;
  for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// Must stay a power of two, since slots are chosen by `hash & (kSlots - 1)`, and above the number
// of known tags, or the probing loops would never meet an empty slot.
constexpr std::size_t kSlots = 512;  // a power of two, about four times the names

struct TagTable {
  // Zero can mark an empty slot because tag 0 is never stored; uint16_t holds every known tag
  // number.
  std::array<std::uint16_t, kSlots> slots{};  // 0: empty, else the tag number
};

// Linear probing: each name goes to its hash's slot or the next free one above, wrapping from 511
// to 0 when the end is reached.
constexpr TagTable build_table() {
  TagTable t;
  for (std::uint32_t tag = 1; tag < kKnownTagCount; ++tag) {
    std::size_t i = hash_name(kNames[tag]) & (kSlots - 1);
    while (t.slots[i] != 0) i = (i + 1) & (kSlots - 1);
    t.slots[i] = static_cast<std::uint16_t>(tag);
  }
  return t;
}

// Being constexpr, the table is built during compilation, and the program holds no start-up code
// for it.
constexpr TagTable kTable = build_table();

using NamePair = std::pair<std::string_view, std::string_view>;

// Sorted by the lower-case name, for binary search.
constexpr auto kSvgTagNames = std::to_array<NamePair>({
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
});

constexpr auto kSvgAttributeNames = std::to_array<NamePair>({
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
    {"viewtarget", "viewTarget"},
    {"xchannelselector", "xChannelSelector"},
    {"ychannelselector", "yChannelSelector"},
    {"zoomandpan", "zoomAndPan"},
});

// `lower_bound` finds the first entry whose lower-case name is not less than `name`. On an exact
// match the mixed-case name is returned: "clippath" gives "clipPath", while "circle" comes back
// unchanged, still viewing the caller's text.
template <std::size_t N>
std::string_view look_up(const std::array<NamePair, N>& table, std::string_view name) {
  const auto it =
      std::lower_bound(table.begin(), table.end(), name,
                       [](const NamePair& p, std::string_view n) { return p.first < n; });
  return it != table.end() && it->first == name ? it->second : name;
}

// Requires strictly increasing names, so a duplicate entry fails the static_assert as surely as a
// misplaced one.
constexpr bool sorted_by_first(const auto& table) {
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (!(table[i - 1].first < table[i].first)) return false;
  }
  return true;
}
static_assert(sorted_by_first(kSvgTagNames));
static_assert(sorted_by_first(kSvgAttributeNames));

}  // namespace

// Probes from the same start slot, in the same order as `build_table`. An empty slot ends the run
// any stored name would occupy, so reaching one means the name is not known.
Tag known_tag(std::string_view lower_name) {
  std::size_t i = hash_name(lower_name) & (kSlots - 1);
  while (const std::uint16_t tag = kTable.slots[i]) {
    if (kNames[tag] == lower_name) return static_cast<Tag>(tag);
    i = (i + 1) & (kSlots - 1);
  }
  return Tag::unknown;
}

// Numbers at or above kKnownTagCount belong to per-document names, which have no entry here, so
// they get an empty view.
std::string_view known_tag_name(Tag tag) {
  const auto n = static_cast<std::uint32_t>(tag);
  return n < kKnownTagCount ? kNames[n] : std::string_view();
}

std::string_view adjusted_svg_tag_name(std::string_view lower_name) {
  return look_up(kSvgTagNames, lower_name);
}

std::string_view adjusted_svg_attribute_name(std::string_view lower_name) {
  return look_up(kSvgAttributeNames, lower_name);
}

}  // namespace qv::web::html
