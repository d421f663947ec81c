#include "platform/web/html_open_elements.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <initializer_list>

namespace qv::web::html {
namespace {

using TagSet = std::array<bool, kKnownTagCount>;

constexpr std::uint32_t id(Tag t) {
  return static_cast<std::uint32_t>(t);
}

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

template <typename T>
void ensure_size(std::vector<T>& v, std::uint32_t tag) {
  if (tag >= v.size()) v.resize(std::max<std::size_t>(tag + 1, v.size() * 2));
}

std::ptrdiff_t signed_slot(std::uint32_t slot) {
  return slot == UINT32_MAX ? OpenElements::npos : static_cast<std::ptrdiff_t>(slot);
}

std::uint32_t back_or_none(const std::vector<std::uint32_t>& v) {
  return v.empty() ? UINT32_MAX : v.back();
}

std::size_t lowest_bit(std::size_t i) {
  return i & (~i + 1);
}

}  // namespace

bool is_special(const Node& node) {
  return node.ns == Namespace::html ? in_set(kSpecialHtml, node.tag) : foreign_boundary(node);
}

bool is_scope_boundary(const Node& node) {
  return node.ns == Namespace::html ? in_set(kScopeHtml, node.tag) : foreign_boundary(node);
}

// Calls `f` with every linked list the element belongs in, and the ends of that list.
template <typename F>
void OpenElements::for_each_list(const Node& n, F f) {
  if (n.ns == Namespace::html) {
    ensure_size(html_by_tag_, n.tag);
    f(kByTag, html_by_tag_[n.tag]);
    f(kHtml, html_elements_);
  } else {
    ensure_size(foreign_by_tag_, n.tag);
    f(kByTag, foreign_by_tag_[n.tag]);
  }
}

// Calls `f` with every sorted list of slots the element belongs in.
template <typename F>
void OpenElements::for_each_class(const Node& n, F f) {
  if (is_scope_boundary(n)) f(classes_[kBoundary]);
  if (is_special(n)) {
    f(classes_[kSpecial]);
    if (!n.is_html(Tag::address) && !n.is_html(Tag::div) && !n.is_html(Tag::p)) {
      f(classes_[kSpecialNotAdp]);
    }
  }
}

// Whether `n` belongs in the list `list` that `like` belongs in.
bool OpenElements::shares_list(const Node& n, List list, const Node& like) {
  return list == kByTag ? n.ns == like.ns && n.tag == like.tag : n.ns == Namespace::html;
}

// Pushing and popping touch the ends of these lists; only the rare removal of a special element
// from the middle (a head element under a template) costs more.
void OpenElements::add_to_classes(std::uint32_t slot) {
  for_each_class(*slots_[slot], [slot](std::vector<std::uint32_t>& v) {
    v.insert(std::upper_bound(v.begin(), v.end(), slot), slot);
  });
}

void OpenElements::remove_from_classes(std::uint32_t slot) {
  for_each_class(*slots_[slot], [slot](std::vector<std::uint32_t>& v) {
    const auto it = std::lower_bound(v.begin(), v.end(), slot);
    if (it != v.end() && *it == slot) v.erase(it);
  });
}

// Links `slot` into a list right above `below` (kNone: at the bottom).
void OpenElements::link(std::uint32_t slot, List list, Ends& ends, std::uint32_t below) {
  const std::uint32_t above = below == kNone ? ends.bottom : links_[below][list].above;
  links_[slot][list] = {below, above};
  (below == kNone ? ends.bottom : links_[below][list].above) = slot;
  (above == kNone ? ends.top : links_[above][list].below) = slot;
}

void OpenElements::unlink(std::uint32_t slot, List list, Ends& ends) {
  const Link l = links_[slot][list];
  (l.below == kNone ? ends.bottom : links_[l.below][list].above) = l.above;
  (l.above == kNone ? ends.top : links_[l.above][list].below) = l.below;
}

void OpenElements::unlink_all(std::uint32_t slot) {
  for_each_list(*slots_[slot], [&](List list, Ends& ends) { unlink(slot, list, ends); });
}

void OpenElements::relocate(std::uint32_t from, std::uint32_t to) {
  Node* node = slots_[from];
  slots_[to] = node;
  slots_[from] = nullptr;
  links_[to] = links_[from];
  for_each_list(*node, [&](List list, Ends& ends) {
    const Link l = links_[to][list];
    (l.below == kNone ? ends.bottom : links_[l.below][list].above) = to;
    (l.above == kNone ? ends.top : links_[l.above][list].below) = to;
  });
  // No element of a class lies between the two slots, so the class lists stay sorted.
  for_each_class(*node, [&](std::vector<std::uint32_t>& v) {
    *std::lower_bound(v.begin(), v.end(), from) = to;
  });
  live_add(from, -1);
  live_add(to, 1);
}

void OpenElements::make_hole(std::uint32_t slot) {
  unlink_all(slot);
  remove_from_classes(slot);
  slots_[slot] = nullptr;
  ++holes_;
  if (!live_tree_.empty()) {
    live_add(slot, -1);
    return;
  }
  // The first empty slot: count the filled ones, in O(n) once.
  const std::size_t n = slots_.size();
  live_tree_.assign(n + 1, 0);
  for (std::size_t i = 1; i <= n; ++i) {
    live_tree_[i] += slots_[i - 1] != nullptr ? 1 : 0;
    const std::size_t parent = i + lowest_bit(i);
    if (parent <= n) live_tree_[parent] += live_tree_[i];
  }
}

void OpenElements::drop_top_slot() {
  slots_.pop_back();
  links_.pop_back();
  if (!live_tree_.empty()) live_tree_.pop_back();
}

void OpenElements::live_add(std::uint32_t slot, int delta) {
  for (std::size_t i = std::size_t{slot} + 1; i < live_tree_.size(); i += lowest_bit(i)) {
    live_tree_[i] = static_cast<std::uint32_t>(static_cast<int>(live_tree_[i]) + delta);
  }
}

void OpenElements::live_append(bool filled) {
  const std::size_t i = live_tree_.size();  // the new slot's 1-based number
  live_tree_.push_back(static_cast<std::uint32_t>((filled ? 1 : 0) + live_before(i - 1) -
                                                  live_before(i - lowest_bit(i))));
}

std::size_t OpenElements::live_before(std::size_t slot) const {
  std::size_t sum = 0;
  for (std::size_t i = slot; i > 0; i -= lowest_bit(i)) sum += live_tree_[i];
  return sum;
}

std::size_t OpenElements::slot_of(std::size_t i) const {
  if (holes_ == 0) return i;
  // The slot of the (i + 1)th filled one: the longest prefix of the tree holding at most i.
  std::size_t slot = 0;
  std::size_t left = i + 1;
  const std::size_t n = live_tree_.size() - 1;
  for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1) {
    if (slot + step <= n && live_tree_[slot + step] < left) {
      slot += step;
      left -= live_tree_[slot];
    }
  }
  return slot;
}

std::ptrdiff_t OpenElements::position(std::uint32_t slot) const {
  if (slot == kNone) return npos;
  return static_cast<std::ptrdiff_t>(holes_ == 0 ? slot : live_before(slot));
}

void OpenElements::push(Node* node) {
  node->flags |= kOnOpenStack;
  const auto slot = static_cast<std::uint32_t>(slots_.size());
  slots_.push_back(node);
  links_.emplace_back();
  if (!live_tree_.empty()) live_append(true);
  for_each_list(*node, [&](List list, Ends& ends) { link(slot, list, ends, ends.top); });
  for_each_class(*node, [slot](std::vector<std::uint32_t>& v) { v.push_back(slot); });
}

void OpenElements::pop() {
  Node* node = slots_.back();
  unlink_all(static_cast<std::uint32_t>(slots_.size() - 1));
  for_each_class(*node, [](std::vector<std::uint32_t>& v) { v.pop_back(); });
  node->flags &= ~kOnOpenStack;
  drop_top_slot();
  // The top slot is never empty: empty ones go as soon as they are on top.
  while (!slots_.empty() && slots_.back() == nullptr) {
    drop_top_slot();
    --holes_;
  }
  if (holes_ == 0) live_tree_.clear();
  left(node);
}

void OpenElements::pop_to_slot(std::uint32_t slot) {
  if (slot == kNone) return;
  while (slots_.size() > slot) pop();
}

void OpenElements::pop_until(Tag tag) {
  pop_to_slot(top_html_slot(static_cast<std::uint32_t>(tag)));
}

void OpenElements::pop_until_one_of(std::span<const Tag> tags) {
  std::ptrdiff_t at = npos;
  for (const Tag t : tags) {
    at = std::max(at, signed_slot(top_html_slot(static_cast<std::uint32_t>(t))));
  }
  if (at != npos) pop_to_slot(static_cast<std::uint32_t>(at));
}

void OpenElements::pop_until_node(const Node* node) {
  pop_to_slot(find_slot(node));
}

void OpenElements::replace(std::size_t i, Node* node) {
  const auto slot = static_cast<std::uint32_t>(slot_of(i));
  Node* old = slots_[slot];
  old->flags &= ~kOnOpenStack;
  node->flags |= kOnOpenStack;
  if (old->ns == node->ns && old->tag == node->tag) {
    slots_[slot] = node;  // same name, same place in every list
    return;
  }
  // Another name: the lists' neighbours below are looked for slot by slot.
  unlink_all(slot);
  remove_from_classes(slot);
  slots_[slot] = node;
  for_each_list(*node, [&](List list, Ends& ends) {
    std::uint32_t below = slot;
    while (below > 0 &&
           !(slots_[below - 1] != nullptr && shares_list(*slots_[below - 1], list, *node))) {
      --below;
    }
    link(slot, list, ends, below == 0 ? kNone : below - 1);
  });
  add_to_classes(slot);
}

void OpenElements::remove(std::size_t i) {
  const auto slot = static_cast<std::uint32_t>(slot_of(i));
  if (slot + 1 == slots_.size()) {
    pop();
    return;
  }
  Node* node = slots_[slot];
  node->flags &= ~kOnOpenStack;
  make_hole(slot);
  left(node);
}

void OpenElements::move_replacing(std::size_t from, std::size_t to, Node* node) {
  const auto first = static_cast<std::uint32_t>(slot_of(from));
  const auto last = static_cast<std::uint32_t>(slot_of(to));
  Node* old = slots_[first];
  old->flags &= ~kOnOpenStack;
  node->flags |= kOnOpenStack;
  // `node` belongs in the lists `old` did; its neighbour below in each is old's, unless one of
  // the elements between comes closer.
  std::array<std::uint32_t, kListCount> below{};
  below.fill(kNone);
  for_each_list(*old, [&](List list, Ends&) { below[list] = links_[first][list].below; });
  make_hole(first);
  // The elements above `old` up to the one at `to` move, in order, to the top of the stretch of
  // slots from `first` to `last`, and `node` takes the last slot. Those that end up lower
  // move down by one, from the lowest; the others move up (or stay), from the highest, so every
  // slot moved into is free by then.
  std::vector<std::uint32_t> moving;
  moving.reserve(to - from);
  for (std::size_t k = from; k < to; ++k) moving.push_back(static_cast<std::uint32_t>(slot_of(k)));
  const std::size_t n = moving.size();
  const auto target = [&](std::size_t j) { return static_cast<std::uint32_t>(last - n + j); };
  std::size_t down = 0;
  while (down < n && moving[down] != target(down) + 1) ++down;
  for (std::size_t j = down; j < n; ++j) relocate(moving[j], target(j));
  for (std::size_t j = down; j > 0; --j) {
    if (moving[j - 1] != target(j - 1)) relocate(moving[j - 1], target(j - 1));
  }
  slots_[last] = node;
  --holes_;
  live_add(last, 1);
  for_each_list(*node, [&](List list, Ends& ends) {
    std::uint32_t at = below[list];
    for (std::size_t j = 0; j < n; ++j) {
      if (shares_list(*slots_[target(j)], list, *node)) at = target(j);
    }
    link(last, list, ends, at);
  });
  add_to_classes(last);
  if (holes_ == 0) live_tree_.clear();
}

std::uint32_t OpenElements::top_html_slot(std::uint32_t tag) const {
  return tag < html_by_tag_.size() ? html_by_tag_[tag].top : kNone;
}

std::ptrdiff_t OpenElements::top_html(std::uint32_t tag) const {
  return position(top_html_slot(tag));
}

std::ptrdiff_t OpenElements::top_foreign(std::uint32_t tag) const {
  return position(tag < foreign_by_tag_.size() ? foreign_by_tag_[tag].top : kNone);
}

std::ptrdiff_t OpenElements::top_html_element() const {
  return position(html_elements_.top);
}

std::ptrdiff_t OpenElements::top_special() const {
  return position(back_or_none(classes_[kSpecial]));
}

std::ptrdiff_t OpenElements::top_special_not_adp() const {
  return position(back_or_none(classes_[kSpecialNotAdp]));
}

std::uint32_t OpenElements::find_slot(const Node* node) const {
  if ((node->flags & kOnOpenStack) == 0) return kNone;
  const auto& ends = node->ns == Namespace::html ? html_by_tag_ : foreign_by_tag_;
  if (node->tag >= ends.size()) return kNone;
  for (std::uint32_t s = ends[node->tag].top; s != kNone; s = links_[s][kByTag].below) {
    if (slots_[s] == node) return s;
  }
  return kNone;
}

std::ptrdiff_t OpenElements::find(const Node* node) const {
  return position(find_slot(node));
}

std::uint32_t OpenElements::top_boundary_slot(Scope scope) const {
  const auto top = [](std::initializer_list<std::uint32_t> slots) {
    std::ptrdiff_t at = npos;
    for (const std::uint32_t s : slots) at = std::max(at, signed_slot(s));
    return at == npos ? kNone : static_cast<std::uint32_t>(at);
  };
  const std::uint32_t bound = back_or_none(classes_[kBoundary]);
  switch (scope) {
    case Scope::element:
      return bound;
    case Scope::list_item:
      // "has an element in list item scope": the list "plus ol and ul in the HTML namespace".
      return top({bound, top_html_slot(id(Tag::ol)), top_html_slot(id(Tag::ul))});
    case Scope::button:
      // "has an element in button scope": the list "plus button in the HTML namespace".
      return top({bound, top_html_slot(id(Tag::button))});
    case Scope::table:
      // "has an element in table scope": "html, table, and template in the HTML namespace".
      return top({top_html_slot(id(Tag::html)), top_html_slot(id(Tag::table)),
                  top_html_slot(id(Tag::template_))});
  }
  return kNone;
}

namespace {

bool above_boundary(std::uint32_t at, std::uint32_t boundary) {
  return at != UINT32_MAX && signed_slot(at) >= signed_slot(boundary);
}

}  // namespace

bool OpenElements::in_scope(Tag tag, Scope scope) const {
  return above_boundary(top_html_slot(static_cast<std::uint32_t>(tag)), top_boundary_slot(scope));
}

bool OpenElements::in_scope_any(std::span<const Tag> tags, Scope scope) const {
  std::ptrdiff_t at = npos;
  for (const Tag t : tags) {
    at = std::max(at, signed_slot(top_html_slot(static_cast<std::uint32_t>(t))));
  }
  return at != npos && above_boundary(static_cast<std::uint32_t>(at), top_boundary_slot(scope));
}

bool OpenElements::node_in_scope(const Node* node, Scope scope) const {
  return above_boundary(find_slot(node), top_boundary_slot(scope));
}

}  // namespace qv::web::html
