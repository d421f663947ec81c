#include "platform/web/html_open_elements.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace qv::web::html {
namespace {

using TagSet = std::array<bool, kKnownTagCount>;

constexpr TagSet tag_set(std::initializer_list<Tag> tags) {
  TagSet set{};
  for (const Tag t : tags) set[static_cast<std::uint32_t>(t)] = true;
  return set;
}

bool in_set(const TagSet& set, std::uint32_t tag) {
  return tag < kKnownTagCount && set[tag];
}

// HTML "13.2.4.3 The stack of open elements": "The following elements have varying levels of
// special parsing rules".
constexpr TagSet kSpecialHtml = tag_set({
    Tag::address,    Tag::applet,   Tag::area,       Tag::article,  Tag::aside,   Tag::base,
    Tag::basefont,   Tag::bgsound,  Tag::blockquote, Tag::body,     Tag::br,      Tag::button,
    Tag::caption,    Tag::center,   Tag::col,        Tag::colgroup, Tag::dd,      Tag::details,
    Tag::dir,        Tag::div,      Tag::dl,         Tag::dt,       Tag::embed,   Tag::fieldset,
    Tag::figcaption, Tag::figure,   Tag::footer,     Tag::form,     Tag::frame,   Tag::frameset,
    Tag::h1,         Tag::h2,       Tag::h3,         Tag::h4,       Tag::h5,      Tag::h6,
    Tag::head,       Tag::header,   Tag::hgroup,     Tag::hr,       Tag::html,    Tag::iframe,
    Tag::img,        Tag::input,    Tag::keygen,     Tag::li,       Tag::link,    Tag::listing,
    Tag::main,       Tag::marquee,  Tag::menu,       Tag::meta,     Tag::nav,     Tag::noembed,
    Tag::noframes,   Tag::noscript, Tag::object,     Tag::ol,       Tag::p,       Tag::param,
    Tag::plaintext,  Tag::pre,      Tag::script,     Tag::search,   Tag::section, Tag::source,
    Tag::style,      Tag::summary,  Tag::table,      Tag::tbody,    Tag::td,      Tag::template_,
    Tag::textarea,   Tag::tfoot,    Tag::th,         Tag::thead,    Tag::title,   Tag::tr,
    Tag::track,      Tag::ul,       Tag::wbr,        Tag::xmp,
});
// "MathML mi, MathML mo, MathML mn, MathML ms, MathML mtext, and MathML annotation-xml; and SVG
// foreignObject, SVG desc, and SVG title": special, and boundaries of every scope but table scope.
constexpr TagSet kForeignMathml =
    tag_set({Tag::mi, Tag::mo, Tag::mn, Tag::ms, Tag::mtext, Tag::annotation_xml});
constexpr TagSet kForeignSvg = tag_set({Tag::foreignobject, Tag::desc, Tag::title});

// "has an element in scope": "applet, caption, html, table, td, th, marquee, object, template",
// plus the foreign elements above.
constexpr TagSet kScopeHtml = tag_set({Tag::applet, Tag::caption, Tag::html, Tag::table, Tag::td,
                                       Tag::th, Tag::marquee, Tag::object, Tag::template_});

bool foreign_boundary(const Node& node) {
  return (node.ns == Namespace::mathml && in_set(kForeignMathml, node.tag)) ||
         (node.ns == Namespace::svg && in_set(kForeignSvg, node.tag));
}

void ensure_size(std::vector<std::vector<std::uint32_t>>& v, std::uint32_t tag) {
  if (tag >= v.size()) v.resize(std::max<std::size_t>(tag + 1, v.size() * 2));
}

std::ptrdiff_t back_or_npos(const std::vector<std::uint32_t>& v) {
  return v.empty() ? OpenElements::npos : static_cast<std::ptrdiff_t>(v.back());
}

}  // namespace

bool is_special(const Node& node) {
  return node.ns == Namespace::html ? in_set(kSpecialHtml, node.tag) : foreign_boundary(node);
}

bool is_scope_boundary(const Node& node) {
  return node.ns == Namespace::html ? in_set(kScopeHtml, node.tag) : foreign_boundary(node);
}

// Calls `f` with every index the element belongs in.
template <typename F>
void OpenElements::for_each_index(const Node& n, F f) {
  if (n.ns == Namespace::html) {
    ensure_size(html_by_tag_, n.tag);
    f(html_by_tag_[n.tag]);
    f(html_elements_);
  } else {
    ensure_size(foreign_by_tag_, n.tag);
    f(foreign_by_tag_[n.tag]);
  }
  if (is_scope_boundary(n)) f(element_boundaries_);
  if (is_special(n)) {
    f(special_);
    if (!n.is_html(Tag::address) && !n.is_html(Tag::div) && !n.is_html(Tag::p)) {
      f(special_not_adp_);
    }
  }
}

void OpenElements::index(std::size_t i) {
  const auto pos = static_cast<std::uint32_t>(i);
  for_each_index(*nodes_[i], [pos](std::vector<std::uint32_t>& v) { v.push_back(pos); });
}

void OpenElements::unindex(std::size_t i) {
  for_each_index(*nodes_[i], [i](std::vector<std::uint32_t>& v) {
    if (!v.empty() && v.back() == i) v.pop_back();
  });
}

void OpenElements::unwind(std::size_t i) {
  for (std::size_t k = nodes_.size(); k > i; --k) unindex(k - 1);
}

void OpenElements::rewind(std::size_t i) {
  for (std::size_t k = i; k < nodes_.size(); ++k) index(k);
}

void OpenElements::push(Node* node) {
  node->flags |= kOnOpenStack;
  nodes_.push_back(node);
  index(nodes_.size() - 1);
}

void OpenElements::pop() {
  unindex(nodes_.size() - 1);
  Node* node = nodes_.back();
  node->flags &= ~kOnOpenStack;
  nodes_.pop_back();
  left(node);
}

void OpenElements::pop_until(Tag tag) {
  const std::ptrdiff_t at = top_html(tag);
  if (at == npos) return;
  while (nodes_.size() > static_cast<std::size_t>(at)) pop();
}

void OpenElements::pop_until_one_of(std::span<const Tag> tags) {
  std::ptrdiff_t at = npos;
  for (const Tag t : tags) at = std::max(at, top_html(t));
  if (at == npos) return;
  while (nodes_.size() > static_cast<std::size_t>(at)) pop();
}

void OpenElements::pop_until_node(const Node* node) {
  const std::ptrdiff_t at = find(node);
  if (at == npos) return;
  while (nodes_.size() > static_cast<std::size_t>(at)) pop();
}

void OpenElements::replace(std::size_t i, Node* node) {
  Node* old = nodes_[i];
  old->flags &= ~kOnOpenStack;
  node->flags |= kOnOpenStack;
  if (old->ns == node->ns && old->tag == node->tag) {
    nodes_[i] = node;  // same name, same place in every index
    return;
  }
  unwind(i);
  nodes_[i] = node;
  rewind(i);
}

void OpenElements::remove(std::size_t i) {
  unwind(i);
  Node* node = nodes_[i];
  node->flags &= ~kOnOpenStack;
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
  rewind(i);
  left(node);
}

void OpenElements::insert(std::size_t i, Node* node) {
  unwind(i);
  node->flags |= kOnOpenStack;
  nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(i), node);
  rewind(i);
}

void OpenElements::move_replacing(std::size_t from, std::size_t to, Node* node) {
  Node* old = nodes_[from];
  old->flags &= ~kOnOpenStack;
  node->flags |= kOnOpenStack;
  std::copy(nodes_.begin() + static_cast<std::ptrdiff_t>(from) + 1,
            nodes_.begin() + static_cast<std::ptrdiff_t>(to) + 1,
            nodes_.begin() + static_cast<std::ptrdiff_t>(from));
  nodes_[to] = node;
  // Every index holds as many positions in [from, to] as before, since `node` belongs where
  // `old` did: rewrite each index's entries in that range with the new positions, in order.
  std::vector<std::pair<std::vector<std::uint32_t>*, std::uint32_t>> entries;
  for (std::size_t k = from; k <= to; ++k) {
    const auto pos = static_cast<std::uint32_t>(k);
    for_each_index(*nodes_[k],
                   [&](std::vector<std::uint32_t>& v) { entries.emplace_back(&v, pos); });
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < entries.size();) {
    std::vector<std::uint32_t>& v = *entries[i].first;
    auto it = std::lower_bound(v.begin(), v.end(), static_cast<std::uint32_t>(from));
    for (; i < entries.size() && entries[i].first == &v; ++i) *it++ = entries[i].second;
  }
}

std::ptrdiff_t OpenElements::top_html(std::uint32_t tag) const {
  return tag < html_by_tag_.size() ? back_or_npos(html_by_tag_[tag]) : npos;
}

std::ptrdiff_t OpenElements::top_foreign(std::uint32_t tag) const {
  return tag < foreign_by_tag_.size() ? back_or_npos(foreign_by_tag_[tag]) : npos;
}

std::ptrdiff_t OpenElements::top_html_element() const {
  return back_or_npos(html_elements_);
}

std::ptrdiff_t OpenElements::top_special() const {
  return back_or_npos(special_);
}

std::ptrdiff_t OpenElements::top_special_not_adp() const {
  return back_or_npos(special_not_adp_);
}

std::ptrdiff_t OpenElements::find(const Node* node) const {
  if ((node->flags & kOnOpenStack) == 0) return npos;
  const auto& by_tag = node->ns == Namespace::html ? html_by_tag_ : foreign_by_tag_;
  if (node->tag >= by_tag.size()) return npos;
  const auto& positions = by_tag[node->tag];
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (nodes_[*it] == node) return static_cast<std::ptrdiff_t>(*it);
  }
  return npos;
}

std::ptrdiff_t OpenElements::top_boundary(Scope scope) const {
  switch (scope) {
    case Scope::element:
      return back_or_npos(element_boundaries_);
    case Scope::list_item:
      // "has an element in list item scope": the list "plus ol and ul in the HTML namespace".
      return std::max({back_or_npos(element_boundaries_), top_html(Tag::ol), top_html(Tag::ul)});
    case Scope::button:
      // "has an element in button scope": the list "plus button in the HTML namespace".
      return std::max(back_or_npos(element_boundaries_), top_html(Tag::button));
    case Scope::table:
      // "has an element in table scope": "html, table, and template in the HTML namespace".
      return std::max({top_html(Tag::html), top_html(Tag::table), top_html(Tag::template_)});
  }
  return npos;
}

bool OpenElements::in_scope(Tag tag, Scope scope) const {
  const std::ptrdiff_t at = top_html(tag);
  return at != npos && at >= top_boundary(scope);
}

bool OpenElements::in_scope_any(std::span<const Tag> tags, Scope scope) const {
  std::ptrdiff_t at = npos;
  for (const Tag t : tags) at = std::max(at, top_html(t));
  return at != npos && at >= top_boundary(scope);
}

bool OpenElements::node_in_scope(const Node* node, Scope scope) const {
  const std::ptrdiff_t at = find(node);
  return at != npos && at >= top_boundary(scope);
}

}  // namespace qv::web::html
