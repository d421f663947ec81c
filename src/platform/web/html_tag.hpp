#pragma once
#include <cstdint>
#include <string_view>

// Tag names as small integers. The names the tree builder and the selector engine look at are
// known at compile time; any other name gets a number of its own per document, from
// `kKnownTagCount` up, so the parser compares numbers, never texts.
namespace qv::web::html {

// One entry per known tag: X(enumerator, "name"). Add a tag by adding a line; the order is free.
// clang-format off
#define QV_HTML_KNOWN_TAGS(X)            \
  X(a, "a")                              \
  X(address, "address")                  \
  X(annotation_xml, "annotation-xml")    \
  X(applet, "applet")                    \
  X(area, "area")                        \
  X(article, "article")                  \
  X(aside, "aside")                      \
  X(b, "b")                              \
  X(base, "base")                        \
  X(basefont, "basefont")                \
  X(bgsound, "bgsound")                  \
  X(big, "big")                          \
  X(blockquote, "blockquote")            \
  X(body, "body")                        \
  X(br, "br")                            \
  X(button, "button")                    \
  X(caption, "caption")                  \
  X(center, "center")                    \
  X(code, "code")                        \
  X(col, "col")                          \
  X(colgroup, "colgroup")                \
  X(dd, "dd")                            \
  X(desc, "desc")                        \
  X(details, "details")                  \
  X(dialog, "dialog")                    \
  X(dir, "dir")                          \
  X(div, "div")                          \
  X(dl, "dl")                            \
  X(dt, "dt")                            \
  X(em, "em")                            \
  X(embed, "embed")                      \
  X(fieldset, "fieldset")                \
  X(figcaption, "figcaption")            \
  X(figure, "figure")                    \
  X(font, "font")                        \
  X(footer, "footer")                    \
  X(foreignobject, "foreignobject")      \
  X(form, "form")                        \
  X(frame, "frame")                      \
  X(frameset, "frameset")                \
  X(h1, "h1")                            \
  X(h2, "h2")                            \
  X(h3, "h3")                            \
  X(h4, "h4")                            \
  X(h5, "h5")                            \
  X(h6, "h6")                            \
  X(head, "head")                        \
  X(header, "header")                    \
  X(hgroup, "hgroup")                    \
  X(hr, "hr")                            \
  X(html, "html")                        \
  X(i, "i")                              \
  X(iframe, "iframe")                    \
  X(image, "image")                      \
  X(img, "img")                          \
  X(input, "input")                      \
  X(keygen, "keygen")                    \
  X(li, "li")                            \
  X(link, "link")                        \
  X(listing, "listing")                  \
  X(main, "main")                        \
  X(malignmark, "malignmark")            \
  X(marquee, "marquee")                  \
  X(math, "math")                        \
  X(menu, "menu")                        \
  X(meta, "meta")                        \
  X(mglyph, "mglyph")                    \
  X(mi, "mi")                            \
  X(mn, "mn")                            \
  X(mo, "mo")                            \
  X(ms, "ms")                            \
  X(mtext, "mtext")                      \
  X(nav, "nav")                          \
  X(nobr, "nobr")                        \
  X(noembed, "noembed")                  \
  X(noframes, "noframes")                \
  X(noscript, "noscript")                \
  X(object, "object")                    \
  X(ol, "ol")                            \
  X(optgroup, "optgroup")                \
  X(option, "option")                    \
  X(p, "p")                              \
  X(param, "param")                      \
  X(plaintext, "plaintext")              \
  X(pre, "pre")                          \
  X(rb, "rb")                            \
  X(rp, "rp")                            \
  X(rt, "rt")                            \
  X(rtc, "rtc")                          \
  X(ruby, "ruby")                        \
  X(s, "s")                              \
  X(script, "script")                    \
  X(search, "search")                    \
  X(section, "section")                  \
  X(select, "select")                    \
  X(selectedcontent, "selectedcontent")  \
  X(small, "small")                      \
  X(source, "source")                    \
  X(span, "span")                        \
  X(strike, "strike")                    \
  X(strong, "strong")                    \
  X(style, "style")                      \
  X(sub, "sub")                          \
  X(summary, "summary")                  \
  X(sup, "sup")                          \
  X(svg, "svg")                          \
  X(table, "table")                      \
  X(tbody, "tbody")                      \
  X(td, "td")                            \
  X(template_, "template")               \
  X(textarea, "textarea")                \
  X(tfoot, "tfoot")                      \
  X(th, "th")                            \
  X(thead, "thead")                      \
  X(title, "title")                      \
  X(tr, "tr")                            \
  X(track, "track")                      \
  X(tt, "tt")                            \
  X(u, "u")                              \
  X(ul, "ul")                            \
  X(var, "var")                          \
  X(wbr, "wbr")                          \
  X(xmp, "xmp")

enum class Tag : std::uint32_t {
  unknown = 0,  // never stored in a node: unknown names get numbers from kKnownTagCount up
#define QV_HTML_TAG_ENUM(id, text) id,
  QV_HTML_KNOWN_TAGS(QV_HTML_TAG_ENUM)
#undef QV_HTML_TAG_ENUM
  known_count
};
// clang-format on

inline constexpr std::uint32_t kKnownTagCount = static_cast<std::uint32_t>(Tag::known_count);

// The number of a known tag name (ASCII lower case, as the tokenizer gives it); Tag::unknown
// for any other text.
[[nodiscard]] Tag known_tag(std::string_view lower_name);

// The name of a known tag; empty for Tag::unknown and for per-document numbers.
[[nodiscard]] std::string_view known_tag_name(Tag tag);

// HTML "13.2.6.5 The rules for parsing tokens in foreign content": the names of SVG elements
// whose case the parser restores ("foreignobject" becomes "foreignObject"); the name unchanged
// when it is not one of them.
[[nodiscard]] std::string_view adjusted_svg_tag_name(std::string_view lower_name);

// "adjust SVG attributes": the mixed-case name of an attribute of an SVG element, or the name
// unchanged.
[[nodiscard]] std::string_view adjusted_svg_attribute_name(std::string_view lower_name);

}  // namespace qv::web::html
