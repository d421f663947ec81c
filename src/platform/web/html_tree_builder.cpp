// HTML "13.2.6 Tree construction", whole documents only, scripting flag disabled. The steps
// quoted above the code are the standard's.
#include "platform/web/html_tree_builder.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/web/ascii.hpp"
#include "platform/web/html_open_elements.hpp"
#include "platform/web/html_tokenizer.hpp"

namespace qv::web::html {
namespace {

using Scope = OpenElements::Scope;
constexpr std::ptrdiff_t npos = OpenElements::npos;

enum class Mode : std::uint8_t {
  initial,
  before_html,
  before_head,
  in_head,
  in_head_noscript,
  after_head,
  in_body,
  text,
  in_table,
  in_table_text,
  in_caption,
  in_column_group,
  in_table_body,
  in_row,
  in_cell,
  in_template,
  after_body,
  in_frameset,
  after_frameset,
  after_after_body,
  after_after_frameset,
};

enum class Quirks : std::uint8_t { no_quirks, limited_quirks, quirks };

constexpr std::uint32_t id(Tag t) {
  return static_cast<std::uint32_t>(t);
}

// "ASCII whitespace" as the tree builder sees it: tab, LF, FF, CR and space.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::size_t space_prefix(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  return i;
}

bool all_space(std::string_view s) {
  return space_prefix(s) == s.size();
}

// One token as the tree builder handles it: the tokenizer's token with the tag number resolved.
// Character tokens may be cut: `data` is what is left of the run.
struct Tok {
  TokenKind kind = TokenKind::end_of_file;
  std::uint32_t tag = 0;
  std::string_view name;
  std::string_view data;
  std::span<const Attribute> attributes;
  bool self_closing = false;
  const Token* source = nullptr;  // doctype details

  [[nodiscard]] bool is_start(Tag t) const { return kind == TokenKind::start_tag && tag == id(t); }
  [[nodiscard]] bool is_end(Tag t) const { return kind == TokenKind::end_tag && tag == id(t); }
  [[nodiscard]] const Attribute* attribute(std::string_view n) const {
    for (const Attribute& a : attributes) {
      if (a.name == n) return &a;
    }
    return nullptr;
  }
};

template <std::size_t N>
bool one_of(std::uint32_t tag, const std::array<Tag, N>& tags) {
  return std::any_of(tags.begin(), tags.end(), [tag](Tag t) { return id(t) == tag; });
}

constexpr std::array kHeadings = {Tag::h1, Tag::h2, Tag::h3, Tag::h4, Tag::h5, Tag::h6};
constexpr std::array kCells = {Tag::td, Tag::th};
constexpr std::array kTableSections = {Tag::tbody, Tag::tfoot, Tag::thead};

// "generate implied end tags": "while the current node is a dd element, a dt element, an li
// element, an optgroup element, an option element, a p element, an rb element, an rp element, an
// rt element, or an rtc element, ... pop the current node".
constexpr std::array kImpliedEnd = {Tag::dd, Tag::dt, Tag::li, Tag::optgroup, Tag::option,
                                    Tag::p,  Tag::rb, Tag::rp, Tag::rt,       Tag::rtc};
// "generate all implied end tags thoroughly" adds these.
constexpr std::array kImpliedEndThorough = {Tag::caption, Tag::colgroup, Tag::tbody, Tag::td,
                                            Tag::tfoot,   Tag::th,       Tag::thead, Tag::tr};

// Public identifier prefixes that put a document in quirks mode ("13.2.6.4.1 The "initial"
// insertion mode").
constexpr std::array<std::string_view, 55> kQuirksPublicPrefixes = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

Quirks doctype_quirks(const Token& t) {
  const std::string_view pub = t.has_public_id ? t.public_id : std::string_view();
  const std::string_view sys = t.has_system_id ? t.system_id : std::string_view();
  // A missing identifier and an empty one count the same here.
  const bool no_system = sys.empty();
  if (t.force_quirks || !t.has_name || t.name != "html") return Quirks::quirks;
  if (ascii_iequals(pub, "-//W3O//DTD W3 HTML Strict 3.0//EN//") ||
      ascii_iequals(pub, "-/W3C/DTD HTML 4.0 Transitional/EN") || ascii_iequals(pub, "HTML") ||
      ascii_iequals(sys, "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd")) {
    return Quirks::quirks;
  }
  for (const std::string_view prefix : kQuirksPublicPrefixes) {
    if (ascii_istarts_with(pub, prefix)) return Quirks::quirks;
  }
  const bool html401 = ascii_istarts_with(pub, "-//W3C//DTD HTML 4.01 Frameset//") ||
                       ascii_istarts_with(pub, "-//W3C//DTD HTML 4.01 Transitional//");
  if (no_system && html401) return Quirks::quirks;
  if (ascii_istarts_with(pub, "-//W3C//DTD XHTML 1.0 Frameset//") ||
      ascii_istarts_with(pub, "-//W3C//DTD XHTML 1.0 Transitional//") || html401) {
    return Quirks::limited_quirks;
  }
  return Quirks::no_quirks;
}

struct Location {
  Node* parent;
  Node* before;  // insert before this child; null appends
};

void insert_node(Location at, Node* node) {
  node->parent = at.parent;
  node->next_sibling = at.before;
  node->previous_sibling = at.before ? at.before->previous_sibling : at.parent->last_child;
  if (node->previous_sibling) {
    node->previous_sibling->next_sibling = node;
  } else {
    at.parent->first_child = node;
  }
  if (at.before) {
    at.before->previous_sibling = node;
  } else {
    at.parent->last_child = node;
  }
}

void detach(Node* node) {
  Node* p = node->parent;
  if (p == nullptr) return;
  if (node->previous_sibling) {
    node->previous_sibling->next_sibling = node->next_sibling;
  } else {
    p->first_child = node->next_sibling;
  }
  if (node->next_sibling) {
    node->next_sibling->previous_sibling = node->previous_sibling;
  } else {
    p->last_child = node->previous_sibling;
  }
  node->parent = node->previous_sibling = node->next_sibling = nullptr;
}

class TreeBuilder {
 public:
  TreeBuilder(std::string_view input, Arena& arena, TreeOptions options)
      : tokenizer_(input), arena_(arena), options_(options) {
    document_ = arena_.make<Node>();
    document_->kind = NodeKind::document;
    open_.on_option_left(
        [](void* self, Node* option) { static_cast<TreeBuilder*>(self)->option_left(option); },
        this);
  }

  Node* run() {
    for (;;) {
      const Node* adjusted = open_.current();
      tokenizer_.set_cdata_allowed(adjusted != nullptr && adjusted->ns != Namespace::html);
      const Token token = tokenizer_.next();
      Tok t{token.kind, 0, token.name, token.data, token.attributes, token.self_closing, &token};
      if (t.kind == TokenKind::start_tag || t.kind == TokenKind::end_tag) t.tag = tag_of(t.name);
      if (skip_newline_) {
        skip_newline_ = false;
        if (t.kind == TokenKind::characters && t.data.front() == '\n') {
          t.data.remove_prefix(1);
          if (t.data.empty()) continue;
        }
      }
      dispatch(t);
      if (t.kind == TokenKind::end_of_file) break;
    }
    return document_;
  }

 private:
  // ---- Names ------------------------------------------------------------------------------

  std::uint32_t tag_of(std::string_view lower) {
    const Tag known = known_tag(lower);
    if (known != Tag::unknown) return id(known);
    const auto it = unknown_tags_.find(lower);
    if (it != unknown_tags_.end()) return it->second;
    const std::string_view copy = arena_.copy(lower);
    const auto tag = static_cast<std::uint32_t>(kKnownTagCount + unknown_names_.size());
    unknown_names_.push_back(copy);
    unknown_tags_.emplace(copy, tag);
    return tag;
  }

  std::string_view name_of(std::uint32_t tag) const {
    return tag < kKnownTagCount ? known_tag_name(static_cast<Tag>(tag))
                                : unknown_names_[tag - kKnownTagCount];
  }

  // ---- Creating and inserting nodes -------------------------------------------------------

  Node* current() const { return open_.current(); }

  bool current_is(Tag t) const {
    const Node* c = current();
    return c != nullptr && c->is_html(t);
  }

  template <std::size_t N>
  bool current_is_one_of(const std::array<Tag, N>& tags) const {
    const Node* c = current();
    return c != nullptr && c->kind == NodeKind::element && c->ns == Namespace::html &&
           one_of(c->tag, tags);
  }

  // "13.2.6.1 Creating and inserting nodes": "the appropriate place for inserting a node".
  Location appropriate_place(Node* override_target = nullptr) {
    Node* target = override_target ? override_target : current();
    Location at{target, nullptr};
    // "If foster parenting is enabled and target is a table, tbody, tfoot, thead, or tr element"
    if (foster_parenting_ && target->ns == Namespace::html &&
        (target->tag == id(Tag::table) || target->tag == id(Tag::tbody) ||
         target->tag == id(Tag::tfoot) || target->tag == id(Tag::thead) ||
         target->tag == id(Tag::tr))) {
      const std::ptrdiff_t last_template = open_.top_html(Tag::template_);
      const std::ptrdiff_t last_table = open_.top_html(Tag::table);
      if (last_template != npos && (last_table == npos || last_template > last_table)) {
        // "If there is a last template and either there is no last table, or there is one, but
        // last template is lower (more recently added) than last table in the stack of open
        // elements, then: let adjusted insertion location be inside last template's template
        // contents, after its last child (if any), and abort these steps."
        return {open_.at(last_template)->u.element.template_contents, nullptr};
      }
      if (last_table == npos) {
        at = {open_.at(0), nullptr};
      } else if (Node* table = open_.at(last_table); table->parent != nullptr) {
        // "If last table has a parent node, then let adjusted insertion location be inside last
        // table's parent node, immediately before last table, and abort these steps."
        at = {table->parent, table};
      } else {
        at = {open_.at(last_table - 1), nullptr};
      }
    }
    // "If the adjusted insertion location is inside a template element, let it instead be inside
    // the template element's template contents, after its last child (if any)."
    if (at.parent->is_html(Tag::template_)) at = {at.parent->u.element.template_contents, nullptr};
    return at;
  }

  Node* new_node(NodeKind kind) {
    Node* n = arena_.make<Node>();
    n->kind = kind;
    return n;
  }

  void set_text(Node* n, std::string_view data) {
    char* p = static_cast<char*>(arena_.allocate(std::max<std::size_t>(data.size(), 1)));
    std::memcpy(p, data.data(), data.size());
    n->data = p;
    n->size = static_cast<std::uint32_t>(data.size());
    n->capacity = static_cast<std::uint32_t>(std::max<std::size_t>(data.size(), 1));
  }

  void append_text(Node* n, std::string_view data) {
    const std::size_t need = n->size + data.size();
    if (need > n->capacity) {
      std::size_t capacity = need;
      char* p = arena_.grow(const_cast<char*>(n->data), n->size, n->capacity, capacity);
      n->data = p;
      n->capacity = static_cast<std::uint32_t>(capacity);
    }
    std::memcpy(const_cast<char*>(n->data) + n->size, data.data(), data.size());
    n->size = static_cast<std::uint32_t>(need);
  }

  // "insert a character": appended to a Text node just before the place, or a new one.
  void insert_text(std::string_view data, Location at) {
    if (data.empty() || at.parent->kind == NodeKind::document) return;
    Node* before = at.before ? at.before->previous_sibling : at.parent->last_child;
    if (before != nullptr && before->kind == NodeKind::text) {
      append_text(before, data);
      return;
    }
    Node* text = new_node(NodeKind::text);
    set_text(text, data);
    insert_node(at, text);
  }

  void insert_text(std::string_view data) { insert_text(data, appropriate_place()); }

  void insert_comment(std::string_view data, Location at) {
    Node* comment = new_node(NodeKind::comment);
    set_text(comment, data);
    insert_node(at, comment);
  }

  void insert_comment(const Tok& t) { insert_comment(t.data, appropriate_place()); }

  // HTML "adjust MathML attributes", "adjust SVG attributes" and "adjust foreign attributes".
  static void adjust_foreign_attribute(NodeAttribute& a, Namespace ns) {
    if (ns == Namespace::mathml && a.name == "definitionurl") a.name = "definitionURL";
    if (ns == Namespace::svg) a.name = adjusted_svg_attribute_name(a.name);
    struct Foreign {
      std::string_view name;
      AttributeNamespace ns;
      std::uint8_t local_offset;
    };
    static constexpr std::array<Foreign, 11> kForeign = {{
        {"xlink:actuate", AttributeNamespace::xlink, 6},
        {"xlink:arcrole", AttributeNamespace::xlink, 6},
        {"xlink:href", AttributeNamespace::xlink, 6},
        {"xlink:role", AttributeNamespace::xlink, 6},
        {"xlink:show", AttributeNamespace::xlink, 6},
        {"xlink:title", AttributeNamespace::xlink, 6},
        {"xlink:type", AttributeNamespace::xlink, 6},
        {"xml:lang", AttributeNamespace::xml, 4},
        {"xml:space", AttributeNamespace::xml, 4},
        {"xmlns", AttributeNamespace::xmlns, 0},
        {"xmlns:xlink", AttributeNamespace::xmlns, 6},
    }};
    for (const Foreign& f : kForeign) {
      if (a.name == f.name) {
        a.name = f.name;
        a.ns = f.ns;
        a.local_offset = f.local_offset;
        return;
      }
    }
  }

  // "create an element for a token" in the given namespace.
  Node* create_element(std::uint32_t tag, Namespace ns, std::span<const Attribute> attributes) {
    Node* el = new_node(NodeKind::element);
    el->ns = ns;
    el->tag = tag;
    el->name = name_of(tag);
    if (ns == Namespace::svg) el->name = adjusted_svg_tag_name(el->name);
    if (!attributes.empty()) {
      auto* attrs = arena_.make_array<NodeAttribute>(attributes.size());
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        attrs[i].name = attributes[i].name;
        if (ns != Namespace::html) adjust_foreign_attribute(attrs[i], ns);
        // Adjusted names are the table's own texts; the others are copied out of the token.
        if (attrs[i].name.data() == attributes[i].name.data()) {
          attrs[i].name = arena_.copy(attrs[i].name);
        }
        attrs[i].value = arena_.copy(attributes[i].value);
      }
      el->u.element.attributes = attrs;
      el->u.element.attribute_count = static_cast<std::uint32_t>(attributes.size());
    }
    if (ns == Namespace::html && tag == id(Tag::template_)) {
      el->u.element.template_contents = new_node(NodeKind::fragment);
    }
    // "A node is an HTML integration point if it is ... A MathML annotation-xml element whose
    // start tag token had an attribute with the name "encoding" whose value was an ASCII
    // case-insensitive match for the string "text/html" [or] "application/xhtml+xml"".
    if (ns == Namespace::mathml && tag == id(Tag::annotation_xml)) {
      for (const Attribute& a : attributes) {
        if (a.name == "encoding" && (ascii_iequals(a.value, "text/html") ||
                                     ascii_iequals(a.value, "application/xhtml+xml"))) {
          el->flags |= kHtmlIntegrationPoint;
        }
      }
    }
    return el;
  }

  // A new element with the name, namespace and attributes of `of` ("create an element for the
  // token for which the element ... was created").
  Node* clone_element(const Node* of) {
    Node* el = new_node(NodeKind::element);
    el->ns = of->ns;
    el->tag = of->tag;
    el->name = of->name;
    el->u.element.attributes = of->u.element.attributes;
    el->u.element.attribute_count = of->u.element.attribute_count;
    if (of->ns == Namespace::html && of->tag == id(Tag::template_)) {
      el->u.element.template_contents = new_node(NodeKind::fragment);
    }
    return el;
  }

  // "insert a foreign element" (and "insert an HTML element", its HTML case).
  Node* insert_element(const Tok& t, Namespace ns = Namespace::html) {
    const Location at = appropriate_place();
    Node* el = create_element(t.tag, ns, t.attributes);
    insert_node(at, el);
    if (el->is_html(Tag::selectedcontent)) {
      if (const std::ptrdiff_t select = open_.top_html(Tag::select); select != npos) {
        select_states_.try_emplace(open_.at(select));
      }
    }
    open_.push(el);
    return el;
  }

  Node* insert_element(Tag tag) {
    Tok t;
    t.kind = TokenKind::start_tag;
    t.tag = id(tag);
    return insert_element(t);
  }

  // "13.2.6.2 Parsing elements that contain only text": the generic raw text and RCDATA
  // element parsing algorithms.
  void parse_text_element(const Tok& t, TokenizerState state) {
    insert_element(t);
    tokenizer_.set_state(state);
    original_mode_ = mode_;
    mode_ = Mode::text;
  }

  // ---- Options and selectedcontent ---------------------------------------------------------

  static bool has_attribute(const Node* el, std::string_view name) {
    for (std::uint32_t i = 0; i < el->u.element.attribute_count; ++i) {
      if (el->u.element.attributes[i].name == name) return true;
    }
    return false;
  }

  // HTML, the option element: "option element nearest ancestor select".
  static Node* nearest_ancestor_select(const Node* option) {
    const Node* optgroup = nullptr;
    for (Node* a = option->parent; a != nullptr && a->kind == NodeKind::element; a = a->parent) {
      if (a->ns != Namespace::html) continue;
      if (a->tag == id(Tag::option) || a->tag == id(Tag::hr) || a->name == "datalist") {
        return nullptr;
      }
      if (a->tag == id(Tag::optgroup)) {
        if (optgroup != nullptr) return nullptr;
        optgroup = a;
      }
      if (a->tag == id(Tag::select)) return a;
    }
    return nullptr;
  }

  static Node* first_selectedcontent(Node* select) {
    for (Node* n = select->first_child; n != nullptr;) {
      if (n->is_html(Tag::selectedcontent)) return n;
      if (n->first_child != nullptr) {
        n = n->first_child;
        continue;
      }
      while (n != select && n->next_sibling == nullptr) n = n->parent;
      n = n == select ? nullptr : n->next_sibling;
    }
    return nullptr;
  }

  Node* clone_subtree(const Node* of) {
    // Iterative deep copy: the pairs are (original, copy) whose children are still to copy.
    auto copy_one = [this](const Node* n) {
      if (n->kind == NodeKind::element) return clone_element(n);
      Node* c = new_node(n->kind);
      set_text(c, n->text());
      return c;
    };
    Node* root = copy_one(of);
    std::vector<std::pair<const Node*, Node*>> todo{{of, root}};
    while (!todo.empty()) {
      const auto [from, to] = todo.back();
      todo.pop_back();
      for (const Node* c = from->first_child; c != nullptr; c = c->next_sibling) {
        Node* copy = copy_one(c);
        insert_node({to, nullptr}, copy);
        todo.emplace_back(c, copy);
      }
      if (from->kind == NodeKind::element && from->u.element.template_contents != nullptr) {
        todo.emplace_back(from->u.element.template_contents, to->u.element.template_contents);
      }
    }
    return root;
  }

  // "When an option element is popped off the stack of open elements of an HTML parser ..., the
  // user agent must run maybe clone an option into selectedcontent given the option element":
  // when the option's select is selected and the select has an enabled selectedcontent, the
  // selectedcontent's children are replaced by clones of the option's. Which option is selected
  // follows the selectedness setting algorithm as the parse builds the list of options: the last
  // option with a selected attribute, or else the first one that is not disabled.
  void option_left(Node* option) {
    if (select_states_.empty()) return;
    Node* select = nearest_ancestor_select(option);
    if (select == nullptr) return;
    const auto it = select_states_.find(select);
    if (it == select_states_.end() || has_attribute(select, "multiple")) return;
    SelectState& state = it->second;
    bool selected = false;
    if (has_attribute(option, "selected")) {
      state.explicitly_selected = true;
      selected = true;
    } else if (!state.explicitly_selected) {
      if (state.first_option == nullptr && !has_attribute(option, "disabled")) {
        state.first_option = option;
      }
      selected = state.first_option == option;
    }
    if (!selected) return;
    if (state.selectedcontent == nullptr) state.selectedcontent = first_selectedcontent(select);
    Node* target = state.selectedcontent;
    if (target == nullptr) return;
    while (Node* child = target->first_child) detach(child);
    for (const Node* c = option->first_child; c != nullptr; c = c->next_sibling) {
      insert_node({target, nullptr}, clone_subtree(c));
    }
  }

  // ---- Implied end tags and scopes --------------------------------------------------------

  void generate_implied_end_tags(std::uint32_t except = 0) {
    while (current_is_one_of(kImpliedEnd) && current()->tag != except) open_.pop();
  }

  void generate_all_implied_end_tags() {
    while (current_is_one_of(kImpliedEnd) || current_is_one_of(kImpliedEndThorough)) open_.pop();
  }

  // "close a p element"
  void close_p() {
    generate_implied_end_tags(id(Tag::p));
    open_.pop_until(Tag::p);
  }

  void close_p_in_button_scope() {
    if (open_.in_scope(Tag::p, Scope::button)) close_p();
  }

  bool template_on_stack() const { return open_.contains_html(Tag::template_); }

  // "13.2.4.1 The insertion mode": "reset the insertion mode appropriately". The first element
  // the standard's walk stops at is the topmost of these, which the stack knows without walking.
  void reset_insertion_mode() {
    static constexpr std::array kStops = {
        Tag::td,    Tag::th,      Tag::tr,       Tag::tbody, Tag::thead,
        Tag::tfoot, Tag::caption, Tag::colgroup, Tag::table, Tag::template_,
        Tag::head,  Tag::body,    Tag::frameset, Tag::html};
    std::ptrdiff_t at = npos;
    for (const Tag t : kStops) at = std::max(at, open_.top_html(t));
    if (at == npos) {
      mode_ = Mode::in_body;
      return;
    }
    const bool last = at == 0;
    switch (static_cast<Tag>(open_.at(at)->tag)) {
      case Tag::td:
      case Tag::th:
        mode_ = last ? Mode::in_body : Mode::in_cell;
        return;
      case Tag::tr:
        mode_ = Mode::in_row;
        return;
      case Tag::tbody:
      case Tag::thead:
      case Tag::tfoot:
        mode_ = Mode::in_table_body;
        return;
      case Tag::caption:
        mode_ = Mode::in_caption;
        return;
      case Tag::colgroup:
        mode_ = Mode::in_column_group;
        return;
      case Tag::table:
        mode_ = Mode::in_table;
        return;
      case Tag::template_:
        mode_ = template_modes_.empty() ? Mode::in_body : template_modes_.back();
        return;
      case Tag::head:
        mode_ = last ? Mode::in_body : Mode::in_head;
        return;
      case Tag::body:
        mode_ = Mode::in_body;
        return;
      case Tag::frameset:
        mode_ = Mode::in_frameset;
        return;
      case Tag::html:
        // "If the head element pointer is null, switch the insertion mode to "before head" ...
        // Otherwise, ... "after head"".
        mode_ = head_ == nullptr ? Mode::before_head : Mode::after_head;
        return;
      default:
        mode_ = Mode::in_body;
        return;
    }
  }

  // ---- The list of active formatting elements ---------------------------------------------

  // A hash of what the Noah's Ark clause compares: tag name, namespace and the attributes in any
  // order.
  static std::uint64_t kind_hash(const Node* n) {
    std::uint64_t h = (static_cast<std::uint64_t>(n->tag) << 2) | static_cast<std::uint64_t>(n->ns);
    h *= 0x9E3779B97F4A7C15ull;
    for (std::uint32_t i = 0; i < n->u.element.attribute_count; ++i) {
      const NodeAttribute& a = n->u.element.attributes[i];
      const std::uint64_t name = std::hash<std::string_view>()(a.name);
      const std::uint64_t value = std::hash<std::string_view>()(a.value);
      h += (name * 0xC2B2AE3D27D4EB4Full) ^ (value + 0x165667B19E3779F9ull + (name << 6));
    }
    return h;
  }

  // Counts per tag in the whole list, and per kind after the last marker.
  void count_formatting(const Node* n, int delta) {
    if (n->tag >= formatting_counts_.size()) formatting_counts_.resize(n->tag + 1);
    formatting_counts_[n->tag] =
        static_cast<std::uint32_t>(static_cast<int>(formatting_counts_[n->tag]) + delta);
    auto& kinds = formatting_kinds_.back();
    const std::uint64_t h = kind_hash(n);
    const auto it = kinds.find(h);
    if (delta > 0) {
      ++kinds[h];
    } else if (it != kinds.end() && --it->second == 0) {
      kinds.erase(it);
    }
  }

  std::uint32_t formatting_count(std::uint32_t tag) const {
    return tag < formatting_counts_.size() ? formatting_counts_[tag] : 0;
  }

  static bool same_attributes(const Node* a, const Node* b) {
    const auto& ea = a->u.element;
    const auto& eb = b->u.element;
    if (ea.attribute_count != eb.attribute_count) return false;
    if (ea.attributes == eb.attributes) return true;
    for (std::uint32_t i = 0; i < ea.attribute_count; ++i) {
      bool found = false;
      for (std::uint32_t k = 0; k < eb.attribute_count && !found; ++k) {
        found = ea.attributes[i].name == eb.attributes[k].name &&
                ea.attributes[i].ns == eb.attributes[k].ns &&
                ea.attributes[i].value == eb.attributes[k].value;
      }
      if (!found) return false;
    }
    return true;
  }

  void push_formatting(Node* el) {
    // "If there are already three elements in the list of active formatting elements after the
    // last marker, if any, or anywhere in the list if there are no markers, that have the same
    // tag name, namespace, and attributes as element, then remove the earliest such element from
    // the list of active formatting elements." (The Noah's Ark clause.)
    // Elements of a kind of which fewer than three are in the list need no search: distinct
    // attributes must not make each push walk the whole list.
    const auto& kinds = formatting_kinds_.back();
    if (const auto it = kinds.find(kind_hash(el)); it != kinds.end() && it->second >= 3) {
      int same = 0;
      std::size_t earliest = 0;
      for (std::size_t i = formatting_.size(); i > 0; --i) {
        const Node* e = formatting_[i - 1];
        if (e == nullptr) break;
        if (e->tag == el->tag && e->ns == el->ns && same_attributes(e, el)) {
          ++same;
          earliest = i - 1;
        }
      }
      if (same >= 3) remove_formatting_at(earliest);
    }
    el->flags |= kInFormattingList;
    count_formatting(el, 1);
    formatting_.push_back(el);
  }

  void insert_marker() {
    formatting_.push_back(nullptr);
    formatting_kinds_.emplace_back();
  }

  void remove_formatting_at(std::size_t i) {
    Node* e = formatting_[i];
    e->flags &= ~kInFormattingList;
    count_formatting(e, -1);
    formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(i));
  }

  std::ptrdiff_t formatting_index(const Node* el) const {
    if ((el->flags & kInFormattingList) == 0) return npos;
    for (std::size_t i = formatting_.size(); i > 0; --i) {
      if (formatting_[i - 1] == el) return static_cast<std::ptrdiff_t>(i - 1);
    }
    return npos;
  }

  void remove_formatting(const Node* el) {
    const std::ptrdiff_t i = formatting_index(el);
    if (i != npos) remove_formatting_at(static_cast<std::size_t>(i));
  }

  // "clear the list of active formatting elements up to the last marker"
  void clear_formatting_to_marker() {
    while (!formatting_.empty()) {
      Node* e = formatting_.back();
      formatting_.pop_back();
      if (e == nullptr) {
        if (formatting_kinds_.size() > 1) formatting_kinds_.pop_back();
        break;
      }
      e->flags &= ~kInFormattingList;
      count_formatting(e, -1);
    }
  }

  // The last element with this tag between the end of the list and the last marker, or null.
  Node* formatting_element(std::uint32_t tag) const {
    if (formatting_count(tag) == 0) return nullptr;
    for (std::size_t i = formatting_.size(); i > 0; --i) {
      Node* e = formatting_[i - 1];
      if (e == nullptr) return nullptr;
      if (e->tag == tag && e->ns == Namespace::html) return e;
    }
    return nullptr;
  }

  // "reconstruct the active formatting elements"
  void reconstruct_formatting() {
    // "1. If there are no entries in the list of active formatting elements, then there is
    // nothing to reconstruct; stop this algorithm. 2. If the last (most recently added) entry in
    // the list of active formatting elements is a marker, or if it is an element that is in the
    // stack of open elements, then there is nothing to reconstruct; stop this algorithm."
    if (formatting_.empty()) return;
    const Node* last = formatting_.back();
    if (last == nullptr || (last->flags & kOnOpenStack) != 0) return;
    // "3.-6. Rewind": back to the entry after the last marker or open element.
    std::size_t i = formatting_.size() - 1;
    while (i > 0) {
      const Node* e = formatting_[i - 1];
      if (e == nullptr || (e->flags & kOnOpenStack) != 0) break;
      --i;
    }
    // "7.-10. Create": "Insert an HTML element for the token for which the element entry was
    // created, to obtain new element. Replace the entry for entry in the list with an entry for
    // new element."
    for (; i < formatting_.size(); ++i) {
      Node* old = formatting_[i];
      const Location at = appropriate_place();
      Node* el = clone_element(old);
      insert_node(at, el);
      open_.push(el);
      old->flags &= ~kInFormattingList;
      el->flags |= kInFormattingList;
      formatting_[i] = el;
    }
  }

  // ---- The adoption agency algorithm ------------------------------------------------------

  // Returns false when the token is to be handled as "any other end tag" instead.
  bool adoption_agency(const Tok& t) {
    const std::uint32_t subject = t.tag;
    // "2. If the current node is an HTML element whose tag name is subject, and the current node
    // is not in the list of active formatting elements, then pop the current node off the stack
    // of open elements and return."
    if (current()->ns == Namespace::html && current()->tag == subject &&
        (current()->flags & kInFormattingList) == 0) {
      open_.pop();
      return true;
    }
    // "3.-4. Outer loop": at most eight times.
    for (int outer = 0; outer < 8; ++outer) {
      // "5. Let formatting element be the last element in the list of active formatting
      // elements that: is between the end of the list and the last marker in the list, if any,
      // or the start of the list otherwise, and has the tag name subject. If there is no such
      // element, then return and instead act as described in the "any other end tag" entry."
      Node* fe = formatting_element(subject);
      if (fe == nullptr) return false;
      // "6. If formatting element is not in the stack of open elements, then this is a parse
      // error; remove the element from the list, and return."
      const std::ptrdiff_t fe_at = open_.find(fe);
      if (fe_at == npos) {
        remove_formatting(fe);
        return true;
      }
      // "7. If formatting element is in the stack of open elements, but the element is not in
      // scope, then this is a parse error; return."
      if (!open_.node_in_scope(fe)) return true;
      // "9. Let furthest block be the topmost node in the stack of open elements that is lower
      // in the stack than formatting element, and is an element in the special category."
      std::ptrdiff_t fb_at = npos;
      for (std::size_t i = static_cast<std::size_t>(fe_at) + 1; i < open_.size(); ++i) {
        if (is_special(*open_.at(i))) {
          fb_at = static_cast<std::ptrdiff_t>(i);
          break;
        }
      }
      // "10. If there is no furthest block, then the UA must first pop all the nodes from the
      // bottom of the stack of open elements, from the current node up to and including
      // formatting element, then remove formatting element from the list of active formatting
      // elements, and finally return."
      if (fb_at == npos) {
        while (open_.size() > static_cast<std::size_t>(fe_at)) open_.pop();
        remove_formatting(fe);
        return true;
      }
      Node* furthest_block = open_.at(fb_at);
      // "11. Let common ancestor be the element immediately above formatting element in the
      // stack of open elements."
      Node* common_ancestor = open_.at(fe_at - 1);
      // "12. Let a bookmark note the position of formatting element in the list of active
      // formatting elements relative to the elements on either side of it in the list."
      std::ptrdiff_t bookmark = formatting_index(fe);
      // "13. Let node and last node be furthest block."
      std::ptrdiff_t node_at = fb_at;
      Node* last_node = furthest_block;
      // "14.-15. Inner loop"
      for (int inner = 1;; ++inner) {
        // "Let node be the element immediately above node in the stack of open elements, or if
        // node is no longer in the stack of open elements (e.g. because it got removed by this
        // algorithm), the element that was immediately above node in the stack of open elements
        // before node was removed."
        --node_at;
        Node* node = open_.at(node_at);
        // "If node is formatting element, then break."
        if (node == fe) break;
        // "If inner loop counter is greater than three and node is in the list of active
        // formatting elements, then remove node from the list of active formatting elements."
        std::ptrdiff_t node_entry = formatting_index(node);
        if (inner > 3 && node_entry != npos) {
          if (node_entry < bookmark) --bookmark;
          remove_formatting_at(static_cast<std::size_t>(node_entry));
          node_entry = npos;
        }
        // "If node is not in the list of active formatting elements, then remove node from the
        // stack of open elements and continue."
        if (node_entry == npos) {
          open_.remove(static_cast<std::size_t>(node_at));
          --fb_at;
          continue;
        }
        // "Create an element for the token for which the element node was created, in the HTML
        // namespace, with common ancestor as the intended parent; replace the entry for node in
        // the list of active formatting elements with an entry for the new element, replace the
        // entry for node in the stack of open elements with an entry for the new element, and
        // let node be the new element."
        Node* fresh = clone_element(node);
        node->flags &= ~kInFormattingList;
        fresh->flags |= kInFormattingList;
        formatting_[node_entry] = fresh;
        open_.replace(static_cast<std::size_t>(node_at), fresh);
        node = fresh;
        // "If last node is furthest block, then move the aforementioned bookmark to be
        // immediately after the new node in the list of active formatting elements."
        if (last_node == furthest_block) bookmark = node_entry + 1;
        // "Append last node to node."
        detach(last_node);
        insert_node({node, nullptr}, last_node);
        // "Set last node to node."
        last_node = node;
      }
      // "16. Insert whatever last node ended up being in the appropriate place for inserting a
      // node, but using common ancestor as the override target."
      detach(last_node);
      insert_node(appropriate_place(common_ancestor), last_node);
      // "17. Create an element for the token for which formatting element was created, in the
      // HTML namespace, with furthest block as the intended parent."
      Node* fresh = clone_element(fe);
      // "18. Take all of the child nodes of furthest block and append them to the element
      // created in the last step."
      while (Node* child = furthest_block->first_child) {
        detach(child);
        insert_node({fresh, nullptr}, child);
      }
      // "19. Append that new element to furthest block."
      insert_node({furthest_block, nullptr}, fresh);
      // "20. Remove formatting element from the list of active formatting elements, and insert
      // the new element into the list of active formatting elements at the position of the
      // aforementioned bookmark."
      const std::ptrdiff_t fe_entry = formatting_index(fe);
      if (fe_entry != npos) {
        if (fe_entry < bookmark) --bookmark;
        remove_formatting_at(static_cast<std::size_t>(fe_entry));
      }
      bookmark =
          std::clamp<std::ptrdiff_t>(bookmark, 0, static_cast<std::ptrdiff_t>(formatting_.size()));
      fresh->flags |= kInFormattingList;
      count_formatting(fresh, 1);
      formatting_.insert(formatting_.begin() + bookmark, fresh);
      // "21. Remove formatting element from the stack of open elements, and insert the new
      // element into the stack of open elements immediately below the position of furthest
      // block in that stack."
      open_.move_replacing(static_cast<std::size_t>(fe_at), static_cast<std::size_t>(fb_at), fresh);
    }
    return true;
  }

  // ---- The dispatcher ---------------------------------------------------------------------

  // "13.2.6 Tree construction": the tree construction dispatcher.
  void dispatch(Tok& t) {
    for (;;) {
      const bool again = use_html_rules(t) ? process(mode_, t) : process_foreign(t);
      if (!again) return;
    }
  }

  bool use_html_rules(const Tok& t) const {
    const Node* n = current();  // the adjusted current node: no fragment case here
    if (n == nullptr || n->ns == Namespace::html) return true;
    const bool start = t.kind == TokenKind::start_tag;
    const bool chars = t.kind == TokenKind::characters;
    // "If the adjusted current node is a MathML text integration point and the token is a
    // start tag whose tag name is neither "mglyph" nor "malignmark"" / "... a character token"
    if (n->ns == Namespace::mathml &&
        (n->tag == id(Tag::mi) || n->tag == id(Tag::mo) || n->tag == id(Tag::mn) ||
         n->tag == id(Tag::ms) || n->tag == id(Tag::mtext))) {
      if (start && t.tag != id(Tag::mglyph) && t.tag != id(Tag::malignmark)) return true;
      if (chars) return true;
    }
    // "If the adjusted current node is a MathML annotation-xml element and the token is a start
    // tag whose tag name is "svg""
    if (n->is(Namespace::mathml, Tag::annotation_xml) && start && t.tag == id(Tag::svg)) {
      return true;
    }
    // "If the adjusted current node is an HTML integration point and the token is a start tag"
    // / "... a character token"
    if (is_html_integration_point(n) && (start || chars)) return true;
    return t.kind == TokenKind::end_of_file;
  }

  static bool is_html_integration_point(const Node* n) {
    if (n->ns == Namespace::mathml) return (n->flags & kHtmlIntegrationPoint) != 0;
    return n->ns == Namespace::svg && (n->tag == id(Tag::foreignobject) ||
                                       n->tag == id(Tag::desc) || n->tag == id(Tag::title));
  }

  static bool is_mathml_text_integration_point(const Node* n) {
    return n->ns == Namespace::mathml &&
           (n->tag == id(Tag::mi) || n->tag == id(Tag::mo) || n->tag == id(Tag::mn) ||
            n->tag == id(Tag::ms) || n->tag == id(Tag::mtext));
  }

  bool process(Mode mode, Tok& t) {
    switch (mode) {
      case Mode::initial:
        return initial(t);
      case Mode::before_html:
        return before_html(t);
      case Mode::before_head:
        return before_head(t);
      case Mode::in_head:
        return in_head(t);
      case Mode::in_head_noscript:
        return in_head_noscript(t);
      case Mode::after_head:
        return after_head(t);
      case Mode::in_body:
        return in_body(t);
      case Mode::text:
        return text(t);
      case Mode::in_table:
        return in_table(t);
      case Mode::in_table_text:
        return in_table_text(t);
      case Mode::in_caption:
        return in_caption(t);
      case Mode::in_column_group:
        return in_column_group(t);
      case Mode::in_table_body:
        return in_table_body(t);
      case Mode::in_row:
        return in_row(t);
      case Mode::in_cell:
        return in_cell(t);
      case Mode::in_template:
        return in_template(t);
      case Mode::after_body:
        return after_body(t);
      case Mode::in_frameset:
        return in_frameset(t);
      case Mode::after_frameset:
        return after_frameset(t);
      case Mode::after_after_body:
        return after_after_body(t);
      case Mode::after_after_frameset:
        return after_after_frameset(t);
    }
    return false;
  }

  // Handles the white space at the start of a character token with `handle` (in the current
  // mode) and leaves the rest in the token. Returns true when nothing is left.
  template <typename Handle>
  bool take_leading_space(Tok& t, Handle handle) {
    const std::size_t n = space_prefix(t.data);
    if (n > 0) handle(t.data.substr(0, n));
    t.data.remove_prefix(n);
    return t.data.empty();
  }

  // ---- 13.2.6.4.1 The "initial" insertion mode --------------------------------------------

  bool initial(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        // "A character token that is one of U+0009 CHARACTER TABULATION, ... U+0020 SPACE:
        // Ignore the token."
        if (take_leading_space(t, [](std::string_view) {})) return false;
        break;
      case TokenKind::comment:
        insert_comment(t.data, {document_, nullptr});
        return false;
      case TokenKind::doctype: {
        const Token& d = *t.source;
        Node* doctype = new_node(NodeKind::doctype);
        doctype->name = d.has_name ? arena_.copy(d.name) : std::string_view();
        static constexpr char kEmpty[] = "";
        auto keep = [&](bool has, std::string_view s, const char*& p, std::uint32_t& size) {
          if (!has) return;
          const std::string_view c = arena_.copy(s);
          p = c.empty() ? kEmpty : c.data();
          size = static_cast<std::uint32_t>(c.size());
        };
        keep(d.has_public_id, d.public_id, doctype->u.doctype.public_id,
             doctype->u.doctype.public_id_size);
        keep(d.has_system_id, d.system_id, doctype->u.doctype.system_id,
             doctype->u.doctype.system_id_size);
        insert_node({document_, nullptr}, doctype);
        quirks_ = doctype_quirks(d);
        mode_ = Mode::before_html;
        return false;
      }
      default:
        break;
    }
    // "Anything else: If the document is not an iframe srcdoc document, then this is a parse
    // error; if the parser cannot change the mode flag is false, set the Document to quirks
    // mode. In any case, switch the insertion mode to "before html", then reprocess the token."
    quirks_ = Quirks::quirks;
    mode_ = Mode::before_html;
    return true;
  }

  // ---- 13.2.6.4.2 The "before html" insertion mode ----------------------------------------

  bool before_html(Tok& t) {
    switch (t.kind) {
      case TokenKind::doctype:
        return false;
      case TokenKind::comment:
        insert_comment(t.data, {document_, nullptr});
        return false;
      case TokenKind::characters:
        if (take_leading_space(t, [](std::string_view) {})) return false;
        break;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) {
          // "Create an element for the token in the HTML namespace, with the Document as the
          // intended parent. Append it to the Document object. Put this element in the stack of
          // open elements."
          Node* html = create_element(t.tag, Namespace::html, t.attributes);
          insert_node({document_, nullptr}, html);
          open_.push(html);
          mode_ = Mode::before_head;
          return false;
        }
        break;
      case TokenKind::end_tag:
        // "An end tag whose tag name is one of: "head", "body", "html", "br": Act as described
        // in the "anything else" entry below. Any other end tag: Parse error. Ignore the token."
        if (t.tag != id(Tag::head) && t.tag != id(Tag::body) && t.tag != id(Tag::html) &&
            t.tag != id(Tag::br)) {
          return false;
        }
        break;
      default:
        break;
    }
    // "Anything else: Create an html element whose node document is the Document object. Append
    // it to the Document object. Put this element in the stack of open elements. Switch the
    // insertion mode to "before head", then reprocess the token."
    Node* html = create_element(id(Tag::html), Namespace::html, {});
    insert_node({document_, nullptr}, html);
    open_.push(html);
    mode_ = Mode::before_head;
    return true;
  }

  // ---- 13.2.6.4.3 The "before head" insertion mode ----------------------------------------

  bool before_head(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (take_leading_space(t, [](std::string_view) {})) return false;
        break;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        if (t.tag == id(Tag::head)) {
          head_ = insert_element(t);
          mode_ = Mode::in_head;
          return false;
        }
        break;
      case TokenKind::end_tag:
        if (t.tag != id(Tag::head) && t.tag != id(Tag::body) && t.tag != id(Tag::html) &&
            t.tag != id(Tag::br)) {
          return false;
        }
        break;
      default:
        break;
    }
    // "Anything else: Insert an HTML element for a "head" start tag token with no attributes.
    // Set the head element pointer to the newly created head element. Switch the insertion mode
    // to "in head". Reprocess the current token."
    head_ = insert_element(Tag::head);
    mode_ = Mode::in_head;
    return true;
  }

  // ---- 13.2.6.4.4 The "in head" insertion mode --------------------------------------------

  bool in_head(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { insert_text(s); })) return false;
        break;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::html:
            return in_body(t);
          case Tag::base:
          case Tag::basefont:
          case Tag::bgsound:
          case Tag::link:
          case Tag::meta:
            insert_element(t);
            open_.pop();
            return false;
          case Tag::title:
            parse_text_element(t, TokenizerState::rcdata);
            return false;
          case Tag::noscript:
            // "A start tag whose tag name is "noscript", if the scripting flag is disabled:
            // Insert an HTML element for the token. Switch the insertion mode to "in head
            // noscript"."
            insert_element(t);
            mode_ = Mode::in_head_noscript;
            return false;
          case Tag::noframes:
          case Tag::style:
            parse_text_element(t, TokenizerState::rawtext);
            return false;
          case Tag::script:
            parse_text_element(t, TokenizerState::script_data);
            return false;
          case Tag::template_:
            // "Insert a marker at the end of the list of active formatting elements. Set the
            // frameset-ok flag to "not ok". Switch the insertion mode to "in template". Push "in
            // template" onto the stack of template insertion modes"
            insert_element(t);
            insert_marker();
            frameset_ok_ = false;
            mode_ = Mode::in_template;
            template_modes_.push_back(Mode::in_template);
            return false;
          case Tag::head:
            return false;
          default:
            break;
        }
        break;
      case TokenKind::end_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::head:
            open_.pop();
            mode_ = Mode::after_head;
            return false;
          case Tag::body:
          case Tag::html:
          case Tag::br:
            break;
          case Tag::template_:
            end_template();
            return false;
          default:
            return false;
        }
        break;
      default:
        break;
    }
    // "Anything else: Pop the current node (which will be the head element) off the stack of
    // open elements. Switch the insertion mode to "after head". Reprocess the token."
    open_.pop();
    mode_ = Mode::after_head;
    return true;
  }

  // "An end tag whose tag name is "template"" in the "in head" insertion mode.
  void end_template() {
    if (!template_on_stack()) return;
    generate_all_implied_end_tags();
    open_.pop_until(Tag::template_);
    clear_formatting_to_marker();
    if (!template_modes_.empty()) template_modes_.pop_back();
    reset_insertion_mode();
  }

  // ---- 13.2.6.4.5 The "in head noscript" insertion mode -----------------------------------

  bool in_head_noscript(Tok& t) {
    switch (t.kind) {
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::html:
            return in_body(t);
          case Tag::basefont:
          case Tag::bgsound:
          case Tag::link:
          case Tag::meta:
          case Tag::noframes:
          case Tag::style:
            return in_head(t);
          case Tag::head:
          case Tag::noscript:
            return false;
          default:
            break;
        }
        break;
      case TokenKind::end_tag:
        if (t.tag == id(Tag::noscript)) {
          open_.pop();
          mode_ = Mode::in_head;
          return false;
        }
        if (t.tag != id(Tag::br)) return false;
        break;
      case TokenKind::comment:
        return in_head(t);
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { insert_text(s); })) return false;
        break;
      default:
        break;
    }
    // "Anything else: Parse error. Pop the current node (which will be a noscript element) from
    // the stack of open elements; the new current node will be a head element. Switch the
    // insertion mode to "in head". Reprocess the token."
    open_.pop();
    mode_ = Mode::in_head;
    return true;
  }

  // ---- 13.2.6.4.6 The "after head" insertion mode -----------------------------------------

  bool after_head(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { insert_text(s); })) return false;
        break;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::html:
            return in_body(t);
          case Tag::body:
            insert_element(t);
            frameset_ok_ = false;
            mode_ = Mode::in_body;
            return false;
          case Tag::frameset:
            insert_element(t);
            mode_ = Mode::in_frameset;
            return false;
          case Tag::base:
          case Tag::basefont:
          case Tag::bgsound:
          case Tag::link:
          case Tag::meta:
          case Tag::noframes:
          case Tag::script:
          case Tag::style:
          case Tag::template_:
          case Tag::title: {
            // "Push the node pointed to by the head element pointer onto the stack of open
            // elements. Process the token using the rules for the "in head" insertion mode.
            // Remove the node pointed to by the head element pointer from the stack of open
            // elements. (It might not be the current node at this point.)"
            open_.push(head_);
            const bool again = in_head(t);
            const std::ptrdiff_t at = open_.find(head_);
            if (at != npos) open_.remove(static_cast<std::size_t>(at));
            return again;
          }
          case Tag::head:
            return false;
          default:
            break;
        }
        break;
      case TokenKind::end_tag:
        if (t.tag == id(Tag::template_)) return in_head(t);
        if (t.tag != id(Tag::body) && t.tag != id(Tag::html) && t.tag != id(Tag::br)) {
          return false;
        }
        break;
      default:
        break;
    }
    // "Anything else: Insert an HTML element for a "body" start tag token with no attributes.
    // Switch the insertion mode to "in body". Reprocess the current token."
    insert_element(Tag::body);
    mode_ = Mode::in_body;
    return true;
  }

  // ---- 13.2.6.4.7 The "in body" insertion mode --------------------------------------------

  void body_characters(std::string_view data) {
    reconstruct_formatting();
    insert_text(data);
    if (!all_space(data)) frameset_ok_ = false;
  }

  void add_missing_attributes(Node* el, std::span<const Attribute> attributes) {
    std::vector<NodeAttribute> added;
    for (const Attribute& a : attributes) {
      bool present = false;
      for (std::uint32_t i = 0; i < el->u.element.attribute_count && !present; ++i) {
        present = el->u.element.attributes[i].name == a.name;
      }
      if (!present) added.push_back({arena_.copy(a.name), arena_.copy(a.value)});
    }
    if (added.empty()) return;
    const std::uint32_t n = el->u.element.attribute_count;
    auto* attrs = arena_.make_array<NodeAttribute>(n + added.size());
    std::copy_n(el->u.element.attributes, n, attrs);
    std::copy(added.begin(), added.end(), attrs + n);
    el->u.element.attributes = attrs;
    el->u.element.attribute_count = static_cast<std::uint32_t>(n + added.size());
  }

  bool in_body(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        // "A character token that is U+0000 NULL: Parse error. Ignore the token."
        if (t.data == std::string_view("\0", 1)) return false;
        body_characters(t.data);
        return false;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        return in_body_start(t);
      case TokenKind::end_tag:
        return in_body_end(t);
      case TokenKind::end_of_file:
        // "If the stack of template insertion modes is not empty, then process the token using
        // the rules for the "in template" insertion mode. Otherwise, ... Stop parsing."
        if (!template_modes_.empty()) return in_template(t);
        stop_parsing();
        return false;
    }
    return false;
  }

  bool in_body_start(Tok& t) {
    switch (static_cast<Tag>(t.tag)) {
      case Tag::html:
        // "Parse error. If there is a template element on the stack of open elements, then
        // ignore the token. Otherwise, for each attribute on the token, check to see if the
        // attribute is already present on the top element of the stack of open elements. If it
        // is not, add the attribute and its corresponding value to that element."
        if (!template_on_stack()) add_missing_attributes(open_.at(0), t.attributes);
        return false;
      case Tag::base:
      case Tag::basefont:
      case Tag::bgsound:
      case Tag::link:
      case Tag::meta:
      case Tag::noframes:
      case Tag::script:
      case Tag::style:
      case Tag::template_:
      case Tag::title:
        return in_head(t);
      case Tag::body:
        // "If the stack of open elements has only one node on it, if the second element on the
        // stack of open elements is not a body element, or if there is a template element on
        // the stack of open elements, then ignore the token. Otherwise, set the frameset-ok flag
        // to "not ok"; then, for each attribute on the token, ..."
        if (open_.size() < 2 || !open_.at(1)->is_html(Tag::body) || template_on_stack()) {
          return false;
        }
        frameset_ok_ = false;
        add_missing_attributes(open_.at(1), t.attributes);
        return false;
      case Tag::frameset: {
        if (open_.size() < 2 || !open_.at(1)->is_html(Tag::body) || !frameset_ok_) return false;
        // "Remove the second element on the stack of open elements from its parent node, if it
        // has one. Pop all the nodes from the bottom of the stack of open elements, from the
        // current node up to, but not including, the root html element. Insert an HTML element
        // for the token. Switch the insertion mode to "in frameset"."
        detach(open_.at(1));
        while (open_.size() > 1) open_.pop();
        insert_element(t);
        mode_ = Mode::in_frameset;
        return false;
      }
      case Tag::address:
      case Tag::article:
      case Tag::aside:
      case Tag::blockquote:
      case Tag::center:
      case Tag::details:
      case Tag::dialog:
      case Tag::dir:
      case Tag::div:
      case Tag::dl:
      case Tag::fieldset:
      case Tag::figcaption:
      case Tag::figure:
      case Tag::footer:
      case Tag::header:
      case Tag::hgroup:
      case Tag::main:
      case Tag::menu:
      case Tag::nav:
      case Tag::ol:
      case Tag::p:
      case Tag::search:
      case Tag::section:
      case Tag::summary:
      case Tag::ul:
        close_p_in_button_scope();
        insert_element(t);
        return false;
      case Tag::h1:
      case Tag::h2:
      case Tag::h3:
      case Tag::h4:
      case Tag::h5:
      case Tag::h6:
        // "If the current node is an HTML element whose tag name is one of "h1", "h2", "h3",
        // "h4", "h5", or "h6", then this is a parse error; pop the current node off the stack of
        // open elements."
        close_p_in_button_scope();
        if (current_is_one_of(kHeadings)) open_.pop();
        insert_element(t);
        return false;
      case Tag::pre:
      case Tag::listing:
        // "If the next token is a U+000A LINE FEED (LF) character token, then ignore that token
        // and move on to the next one. (Newlines at the start of pre blocks are ignored as an
        // authoring convenience.)"
        close_p_in_button_scope();
        insert_element(t);
        skip_newline_ = true;
        frameset_ok_ = false;
        return false;
      case Tag::form:
        // "If the form element pointer is not null, and there is no template element on the
        // stack of open elements, then this is a parse error; ignore the token."
        if (form_ != nullptr && !template_on_stack()) return false;
        close_p_in_button_scope();
        {
          Node* form = insert_element(t);
          if (!template_on_stack()) form_ = form;
        }
        return false;
      case Tag::li:
        start_list_item(t, {Tag::li, Tag::li});
        return false;
      case Tag::dd:
      case Tag::dt:
        start_list_item(t, {Tag::dd, Tag::dt});
        return false;
      case Tag::plaintext:
        close_p_in_button_scope();
        insert_element(t);
        tokenizer_.set_state(TokenizerState::plaintext);
        return false;
      case Tag::button:
        if (open_.in_scope(Tag::button)) {
          generate_implied_end_tags();
          open_.pop_until(Tag::button);
        }
        reconstruct_formatting();
        insert_element(t);
        frameset_ok_ = false;
        return false;
      case Tag::a:
        // "If the list of active formatting elements contains an a element between the end of
        // the list and the last marker on the list (or the start of the list if there is no
        // marker on the list), then this is a parse error; run the adoption agency algorithm
        // for the token, then remove that element from the list of active formatting elements
        // and the stack of open elements if the adoption agency algorithm didn't already remove
        // it (it might not have if the element is not in table scope)."
        if (Node* a = formatting_element(id(Tag::a))) {
          if (!adoption_agency(t)) any_other_end_tag(t);
          remove_formatting(a);
          const std::ptrdiff_t at = open_.find(a);
          if (at != npos) open_.remove(static_cast<std::size_t>(at));
        }
        reconstruct_formatting();
        push_formatting(insert_element(t));
        return false;
      case Tag::b:
      case Tag::big:
      case Tag::code:
      case Tag::em:
      case Tag::font:
      case Tag::i:
      case Tag::s:
      case Tag::small:
      case Tag::strike:
      case Tag::strong:
      case Tag::tt:
      case Tag::u:
        reconstruct_formatting();
        push_formatting(insert_element(t));
        return false;
      case Tag::nobr:
        reconstruct_formatting();
        if (open_.in_scope(Tag::nobr)) {
          // "run the adoption agency algorithm for the token", which acts as "any other end
          // tag" when the list holds no nobr element after its last marker.
          if (!adoption_agency(t)) any_other_end_tag(t);
          reconstruct_formatting();
        }
        push_formatting(insert_element(t));
        return false;
      case Tag::applet:
      case Tag::marquee:
      case Tag::object:
        reconstruct_formatting();
        insert_element(t);
        insert_marker();
        frameset_ok_ = false;
        return false;
      case Tag::table:
        // "If the Document is not set to quirks mode, and the stack of open elements has a p
        // element in button scope, then close a p element."
        if (quirks_ != Quirks::quirks) close_p_in_button_scope();
        insert_element(t);
        frameset_ok_ = false;
        mode_ = Mode::in_table;
        return false;
      case Tag::area:
      case Tag::br:
      case Tag::embed:
      case Tag::img:
      case Tag::keygen:
      case Tag::wbr:
        reconstruct_formatting();
        insert_element(t);
        open_.pop();
        frameset_ok_ = false;
        return false;
      case Tag::input: {
        // "If the stack of open elements has a select element in scope: Parse error. Pop
        // elements from the stack of open elements until a select element has been popped."
        if (open_.in_scope(Tag::select)) open_.pop_until(Tag::select);
        reconstruct_formatting();
        insert_element(t);
        open_.pop();
        // "If the token does not have an attribute with the name "type", or if it does, but
        // that attribute's value is not an ASCII case-insensitive match for the string "hidden",
        // then: set the frameset-ok flag to "not ok"."
        const Attribute* type = t.attribute("type");
        if (type == nullptr || !ascii_iequals(type->value, "hidden")) frameset_ok_ = false;
        return false;
      }
      case Tag::param:
      case Tag::source:
      case Tag::track:
        insert_element(t);
        open_.pop();
        return false;
      case Tag::hr:
        close_p_in_button_scope();
        // "If the stack of open elements has a select element in scope, then: generate implied
        // end tags; if the stack of open elements has an option element in scope or has an
        // optgroup element in scope, then this is a parse error."
        if (open_.in_scope(Tag::select)) generate_implied_end_tags();
        insert_element(t);
        open_.pop();
        frameset_ok_ = false;
        return false;
      case Tag::image:
        // "Parse error. Change the token's tag name to "img" and reprocess it. (Don't ask.)"
        t.tag = id(Tag::img);
        t.name = "img";
        return true;
      case Tag::textarea:
        insert_element(t);
        skip_newline_ = true;
        tokenizer_.set_state(TokenizerState::rcdata);
        original_mode_ = mode_;
        frameset_ok_ = false;
        mode_ = Mode::text;
        return false;
      case Tag::xmp:
        close_p_in_button_scope();
        reconstruct_formatting();
        frameset_ok_ = false;
        parse_text_element(t, TokenizerState::rawtext);
        return false;
      case Tag::iframe:
        frameset_ok_ = false;
        parse_text_element(t, TokenizerState::rawtext);
        return false;
      case Tag::noembed:
        // noscript is an ordinary element here: the scripting flag is disabled.
        parse_text_element(t, TokenizerState::rawtext);
        return false;
      case Tag::select:
        // "If the stack of open elements has a select element in scope: Parse error. Ignore the
        // token. Pop elements from the stack of open elements until a select element has been
        // popped." Otherwise a select element is inserted like any other.
        if (open_.in_scope(Tag::select)) {
          open_.pop_until(Tag::select);
          return false;
        }
        reconstruct_formatting();
        insert_element(t);
        frameset_ok_ = false;
        return false;
      case Tag::option:
        // "If the stack of open elements has a select element in scope: generate implied end
        // tags except for optgroup elements. Otherwise, if the current node is an option
        // element, then pop the current node off the stack of open elements."
        if (open_.in_scope(Tag::select)) {
          generate_implied_end_tags(id(Tag::optgroup));
        } else if (current_is(Tag::option)) {
          open_.pop();
        }
        reconstruct_formatting();
        insert_element(t);
        return false;
      case Tag::optgroup:
        // "If the stack of open elements has a select element in scope: generate implied end
        // tags. Otherwise, if the current node is an option element, then pop the current node
        // off the stack of open elements."
        if (open_.in_scope(Tag::select)) {
          generate_implied_end_tags();
        } else if (current_is(Tag::option)) {
          open_.pop();
        }
        reconstruct_formatting();
        insert_element(t);
        return false;
      case Tag::rb:
      case Tag::rtc:
        if (open_.in_scope(Tag::ruby)) generate_implied_end_tags();
        insert_element(t);
        return false;
      case Tag::rp:
      case Tag::rt:
        if (open_.in_scope(Tag::ruby)) generate_implied_end_tags(id(Tag::rtc));
        insert_element(t);
        return false;
      case Tag::math:
      case Tag::svg:
        // "Reconstruct the active formatting elements, if any. Adjust MathML attributes for the
        // token. Adjust foreign attributes for the token. Insert a foreign element for the
        // token, with MathML namespace. If the token has its self-closing flag set, pop the
        // current node off the stack of open elements and acknowledge the token's self-closing
        // flag." (And likewise for svg, in the SVG namespace.)
        reconstruct_formatting();
        insert_element(t, t.tag == id(Tag::math) ? Namespace::mathml : Namespace::svg);
        if (t.self_closing) open_.pop();
        return false;
      case Tag::caption:
      case Tag::col:
      case Tag::colgroup:
      case Tag::frame:
      case Tag::head:
      case Tag::tbody:
      case Tag::td:
      case Tag::tfoot:
      case Tag::th:
      case Tag::thead:
      case Tag::tr:
        return false;
      default:
        reconstruct_formatting();
        insert_element(t);
        return false;
    }
  }

  // "A start tag whose tag name is "li"" and its "dd"/"dt" twin.
  void start_list_item(const Tok& t, std::array<Tag, 2> closes) {
    frameset_ok_ = false;
    // "Loop: If node is an li element, then ... generate implied end tags, except for li
    // elements; ... pop elements from the stack of open elements until an li element has been
    // popped from the stack; jump to the step labeled done below. If node is in the special
    // category, but is not an address, div, or p element, then jump to the step labeled done
    // below. Otherwise, set node to the previous entry in the stack of open elements and return
    // to the step labeled loop."
    const std::ptrdiff_t a = open_.top_html(closes[0]);
    const std::ptrdiff_t b = open_.top_html(closes[1]);
    const std::ptrdiff_t hit = std::max(a, b);
    // The walk reaches the item only if no special element other than address, div or p lies
    // above it; the item itself is special and would stop the walk as the item.
    if (hit != npos && hit >= open_.top_special_not_adp()) {
      const Node* item = open_.at(hit);
      generate_implied_end_tags(item->tag);
      open_.pop_until(static_cast<Tag>(item->tag));
    }
    close_p_in_button_scope();
    insert_element(t);
  }

  bool in_body_end(Tok& t) {
    switch (static_cast<Tag>(t.tag)) {
      case Tag::template_:
        return in_head(t);
      case Tag::body:
        // "If the stack of open elements does not have a body element in scope, this is a parse
        // error; ignore the token. Otherwise ... Switch the insertion mode to "after body"."
        if (open_.in_scope(Tag::body)) mode_ = Mode::after_body;
        return false;
      case Tag::html:
        if (!open_.in_scope(Tag::body)) return false;
        mode_ = Mode::after_body;
        return true;
      case Tag::address:
      case Tag::article:
      case Tag::aside:
      case Tag::blockquote:
      case Tag::button:
      case Tag::center:
      case Tag::details:
      case Tag::dialog:
      case Tag::dir:
      case Tag::div:
      case Tag::dl:
      case Tag::fieldset:
      case Tag::figcaption:
      case Tag::figure:
      case Tag::footer:
      case Tag::header:
      case Tag::hgroup:
      case Tag::listing:
      case Tag::main:
      case Tag::menu:
      case Tag::nav:
      case Tag::ol:
      case Tag::pre:
      case Tag::search:
      case Tag::section:
      case Tag::select:
      case Tag::summary:
      case Tag::ul:
        // "If the stack of open elements does not have an element in scope that is an HTML
        // element with the same tag name as that of the token, then this is a parse error;
        // ignore the token. Otherwise: generate implied end tags; ... pop elements from the
        // stack of open elements until an HTML element with the same tag name as the token has
        // been popped from the stack."
        if (!open_.in_scope(static_cast<Tag>(t.tag))) return false;
        generate_implied_end_tags();
        open_.pop_until(static_cast<Tag>(t.tag));
        return false;
      case Tag::form:
        if (!template_on_stack()) {
          // "Let node be the element that the form element pointer is set to, or null if it is
          // not set to an element. Set the form element pointer to null. If node is null or if
          // the stack of open elements does not have node in scope, then this is a parse
          // error; return and ignore the token. Generate implied end tags. ... Remove node from
          // the stack of open elements."
          Node* node = form_;
          form_ = nullptr;
          if (node == nullptr || !open_.node_in_scope(node)) return false;
          generate_implied_end_tags();
          const std::ptrdiff_t at = open_.find(node);
          if (at != npos) open_.remove(static_cast<std::size_t>(at));
          return false;
        }
        if (!open_.in_scope(Tag::form)) return false;
        generate_implied_end_tags();
        open_.pop_until(Tag::form);
        return false;
      case Tag::p:
        // "If the stack of open elements does not have a p element in button scope, then this
        // is a parse error; insert an HTML element for a "p" start tag token with no
        // attributes. Close a p element."
        if (!open_.in_scope(Tag::p, Scope::button)) insert_element(Tag::p);
        close_p();
        return false;
      case Tag::li:
        if (!open_.in_scope(Tag::li, Scope::list_item)) return false;
        generate_implied_end_tags(id(Tag::li));
        open_.pop_until(Tag::li);
        return false;
      case Tag::dd:
      case Tag::dt:
        if (!open_.in_scope(static_cast<Tag>(t.tag))) return false;
        generate_implied_end_tags(t.tag);
        open_.pop_until(static_cast<Tag>(t.tag));
        return false;
      case Tag::h1:
      case Tag::h2:
      case Tag::h3:
      case Tag::h4:
      case Tag::h5:
      case Tag::h6:
        // "If the stack of open elements does not have an element in scope that is an HTML
        // element and whose tag name is one of "h1", "h2", "h3", "h4", "h5", or "h6", then this
        // is a parse error; ignore the token."
        if (!open_.in_scope_any(kHeadings)) return false;
        generate_implied_end_tags();
        open_.pop_until_one_of(kHeadings);
        return false;
      case Tag::a:
      case Tag::b:
      case Tag::big:
      case Tag::code:
      case Tag::em:
      case Tag::font:
      case Tag::i:
      case Tag::nobr:
      case Tag::s:
      case Tag::small:
      case Tag::strike:
      case Tag::strong:
      case Tag::tt:
      case Tag::u:
        if (!adoption_agency(t)) any_other_end_tag(t);
        return false;
      case Tag::applet:
      case Tag::marquee:
      case Tag::object:
        if (!open_.in_scope(static_cast<Tag>(t.tag))) return false;
        generate_implied_end_tags();
        open_.pop_until(static_cast<Tag>(t.tag));
        clear_formatting_to_marker();
        return false;
      case Tag::br: {
        // "Parse error. Drop the attributes from the token, and act as described in the next
        // entry; i.e. act as if this was a "br" start tag token with no attributes, rather than
        // the end tag token that it actually is."
        Tok br = t;
        br.kind = TokenKind::start_tag;
        br.attributes = {};
        return in_body_start(br);
      }
      default:
        any_other_end_tag(t);
        return false;
    }
  }

  // "Any other end tag" in the "in body" insertion mode.
  void any_other_end_tag(const Tok& t) {
    // "1. Initialize node to be the current node (the bottommost node of the stack). 2. Loop: If
    // node is an HTML element with the same tag name as the token, then: generate implied end
    // tags, except for HTML elements with the same tag name as the token; ... pop all the nodes
    // from the current node up to node, including node, then stop these steps. 3. Otherwise, if
    // node is in the special category, then this is a parse error; ignore the token, and return.
    // 4. Set node to the previous entry in the stack of open elements. 5. Return to the step
    // labeled loop."
    const std::ptrdiff_t same = open_.top_html(t.tag);
    if (same == npos || same < open_.top_special()) return;
    generate_implied_end_tags(t.tag);
    while (open_.size() > static_cast<std::size_t>(same)) open_.pop();
  }

  void stop_parsing() {
    while (!open_.empty()) open_.pop();
  }

  // ---- 13.2.6.4.8 The "text" insertion mode -----------------------------------------------

  bool text(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (options_.keep_script_text || !current_is(Tag::script)) insert_text(t.data);
        return false;
      case TokenKind::end_of_file:
        // "Parse error. ... Pop the current node off the stack of open elements. Switch the
        // insertion mode to the original insertion mode and reprocess the token."
        open_.pop();
        mode_ = original_mode_;
        return true;
      case TokenKind::end_tag:
        open_.pop();
        mode_ = original_mode_;
        return false;
      default:
        return false;
    }
  }

  // ---- 13.2.6.4.9 The "in table" insertion mode -------------------------------------------

  // "clear the stack back to a table context" and its body and row twins.
  template <std::size_t N>
  void clear_stack_back_to(const std::array<Tag, N>& stops) {
    while (!current_is_one_of(stops) && !current_is(Tag::template_) && !current_is(Tag::html)) {
      open_.pop();
    }
  }
  void clear_to_table() { clear_stack_back_to(std::array{Tag::table}); }
  void clear_to_table_body() { clear_stack_back_to(kTableSections); }
  void clear_to_table_row() { clear_stack_back_to(std::array{Tag::tr}); }

  bool in_table_anything_else(Tok& t) {
    // "Parse error. Enable foster parenting, process the token using the rules for the "in
    // body" insertion mode, and then disable foster parenting."
    foster_parenting_ = true;
    const bool again = in_body(t);
    foster_parenting_ = false;
    return again;
  }

  bool in_table(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters: {
        // "A character token, if the current node is table, tbody, template, tfoot, thead, or
        // tr element: Let the pending table character tokens be an empty list of tokens. Let
        // the original insertion mode be the current insertion mode. Switch the insertion mode
        // to "in table text" and reprocess the token."
        static constexpr std::array kTextParents = {Tag::table, Tag::tbody, Tag::template_,
                                                    Tag::tfoot, Tag::thead, Tag::tr};
        if (current_is_one_of(kTextParents)) {
          pending_text_.clear();
          original_mode_ = mode_;
          mode_ = Mode::in_table_text;
          return true;
        }
        return in_table_anything_else(t);
      }
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::caption:
            clear_to_table();
            insert_marker();
            insert_element(t);
            mode_ = Mode::in_caption;
            return false;
          case Tag::colgroup:
            clear_to_table();
            insert_element(t);
            mode_ = Mode::in_column_group;
            return false;
          case Tag::col:
            clear_to_table();
            insert_element(Tag::colgroup);
            mode_ = Mode::in_column_group;
            return true;
          case Tag::tbody:
          case Tag::tfoot:
          case Tag::thead:
            clear_to_table();
            insert_element(t);
            mode_ = Mode::in_table_body;
            return false;
          case Tag::td:
          case Tag::th:
          case Tag::tr:
            clear_to_table();
            insert_element(Tag::tbody);
            mode_ = Mode::in_table_body;
            return true;
          case Tag::table:
            // "Parse error. If the stack of open elements does not have a table element in
            // table scope, ignore the token. Otherwise: pop elements from this stack until a
            // table element has been popped from the stack. Reset the insertion mode
            // appropriately. Reprocess the token."
            if (!open_.in_scope(Tag::table, Scope::table)) return false;
            open_.pop_until(Tag::table);
            reset_insertion_mode();
            return true;
          case Tag::style:
          case Tag::script:
          case Tag::template_:
            return in_head(t);
          case Tag::input: {
            const Attribute* type = t.attribute("type");
            if (type == nullptr || !ascii_iequals(type->value, "hidden")) {
              return in_table_anything_else(t);
            }
            insert_element(t);
            open_.pop();
            return false;
          }
          case Tag::form:
            // "Parse error. If there is a template element on the stack of open elements, or if
            // the form element pointer is not null, ignore the token. Otherwise: Insert an HTML
            // element for the token, and set the form element pointer to point to the element
            // created. Pop that form element off the stack of open elements."
            if (template_on_stack() || form_ != nullptr) return false;
            form_ = insert_element(t);
            open_.pop();
            return false;
          default:
            return in_table_anything_else(t);
        }
      case TokenKind::end_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::table:
            if (!open_.in_scope(Tag::table, Scope::table)) return false;
            open_.pop_until(Tag::table);
            reset_insertion_mode();
            return false;
          case Tag::body:
          case Tag::caption:
          case Tag::col:
          case Tag::colgroup:
          case Tag::html:
          case Tag::tbody:
          case Tag::td:
          case Tag::tfoot:
          case Tag::th:
          case Tag::thead:
          case Tag::tr:
            return false;
          case Tag::template_:
            return in_head(t);
          default:
            return in_table_anything_else(t);
        }
      case TokenKind::end_of_file:
        return in_body(t);
    }
    return false;
  }

  // ---- 13.2.6.4.10 The "in table text" insertion mode -------------------------------------

  bool in_table_text(Tok& t) {
    if (t.kind == TokenKind::characters) {
      // "A character token that is U+0000 NULL: Parse error. Ignore the token. Any other
      // character token: Append the character token to the pending table character tokens
      // list."
      if (t.data != std::string_view("\0", 1)) pending_text_.append(t.data);
      return false;
    }
    // "Anything else: If any of the tokens in the pending table character tokens list are
    // character tokens that are not ASCII whitespace, then this is a parse error: reprocess the
    // character tokens in the pending table character tokens list using the rules given in the
    // "anything else" entry in the "in table" insertion mode. Otherwise, insert the characters
    // given by the pending table character tokens list. Switch the insertion mode to the
    // original insertion mode and reprocess the token."
    if (!pending_text_.empty()) {
      if (all_space(pending_text_)) {
        insert_text(pending_text_);
      } else {
        Tok chars;
        chars.kind = TokenKind::characters;
        chars.data = pending_text_;
        in_table_anything_else(chars);
      }
      pending_text_.clear();
    }
    mode_ = original_mode_;
    return true;
  }

  // ---- 13.2.6.4.11 The "in caption" insertion mode ----------------------------------------

  bool close_caption() {
    if (!open_.in_scope(Tag::caption, Scope::table)) return false;
    generate_implied_end_tags();
    open_.pop_until(Tag::caption);
    clear_formatting_to_marker();
    mode_ = Mode::in_table;
    return true;
  }

  bool in_caption(Tok& t) {
    if (t.is_end(Tag::caption)) {
      close_caption();
      return false;
    }
    static constexpr std::array kClosers = {Tag::caption, Tag::col,   Tag::colgroup,
                                            Tag::tbody,   Tag::td,    Tag::tfoot,
                                            Tag::th,      Tag::thead, Tag::tr};
    if ((t.kind == TokenKind::start_tag && one_of(t.tag, kClosers)) || t.is_end(Tag::table)) {
      // "If the stack of open elements does not have a caption element in table scope, this is
      // a parse error; ignore the token. Otherwise: ... Reprocess the token."
      return close_caption();
    }
    static constexpr std::array kIgnored = {Tag::body,  Tag::col, Tag::colgroup, Tag::html,
                                            Tag::tbody, Tag::td,  Tag::tfoot,    Tag::th,
                                            Tag::thead, Tag::tr};
    if (t.kind == TokenKind::end_tag && one_of(t.tag, kIgnored)) return false;
    return in_body(t);
  }

  // ---- 13.2.6.4.12 The "in column group" insertion mode -----------------------------------

  bool in_column_group(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { insert_text(s); })) return false;
        break;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        if (t.tag == id(Tag::col)) {
          insert_element(t);
          open_.pop();
          return false;
        }
        if (t.tag == id(Tag::template_)) return in_head(t);
        break;
      case TokenKind::end_tag:
        if (t.tag == id(Tag::colgroup)) {
          if (!current_is(Tag::colgroup)) return false;
          open_.pop();
          mode_ = Mode::in_table;
          return false;
        }
        if (t.tag == id(Tag::col)) return false;
        if (t.tag == id(Tag::template_)) return in_head(t);
        break;
      case TokenKind::end_of_file:
        return in_body(t);
    }
    // "Anything else: If the current node is not a colgroup element, then this is a parse
    // error; ignore the token. Otherwise, pop the current node from the stack of open elements.
    // Switch the insertion mode to "in table". Reprocess the token."
    if (!current_is(Tag::colgroup)) {
      // Character tokens come one by one: only the characters up to the next white space are
      // ignored here, and the white space after them is inserted in this mode again.
      if (t.kind != TokenKind::characters) return false;
      std::size_t n = 0;
      while (n < t.data.size() && !is_space(t.data[n])) ++n;
      t.data.remove_prefix(n);
      return !t.data.empty();
    }
    open_.pop();
    mode_ = Mode::in_table;
    return true;
  }

  // ---- 13.2.6.4.13 The "in table body" insertion mode -------------------------------------

  bool in_table_body(Tok& t) {
    if (t.kind == TokenKind::start_tag) {
      switch (static_cast<Tag>(t.tag)) {
        case Tag::tr:
          clear_to_table_body();
          insert_element(t);
          mode_ = Mode::in_row;
          return false;
        case Tag::th:
        case Tag::td:
          clear_to_table_body();
          insert_element(Tag::tr);
          mode_ = Mode::in_row;
          return true;
        case Tag::caption:
        case Tag::col:
        case Tag::colgroup:
        case Tag::tbody:
        case Tag::tfoot:
        case Tag::thead:
          return leave_table_body();
        default:
          break;
      }
    } else if (t.kind == TokenKind::end_tag) {
      switch (static_cast<Tag>(t.tag)) {
        case Tag::tbody:
        case Tag::tfoot:
        case Tag::thead:
          if (!open_.in_scope(static_cast<Tag>(t.tag), Scope::table)) return false;
          clear_to_table_body();
          open_.pop();
          mode_ = Mode::in_table;
          return false;
        case Tag::table:
          return leave_table_body();
        case Tag::body:
        case Tag::caption:
        case Tag::col:
        case Tag::colgroup:
        case Tag::html:
        case Tag::td:
        case Tag::th:
        case Tag::tr:
          return false;
        default:
          break;
      }
    }
    return in_table(t);
  }

  // "If the stack of open elements does not have a tbody, thead, or tfoot element in table
  // scope, this is a parse error; ignore the token. Otherwise: clear the stack back to a table
  // body context. Pop the current node from the stack of open elements. Switch the insertion
  // mode to "in table". Reprocess the token."
  bool leave_table_body() {
    if (!open_.in_scope_any(kTableSections, Scope::table)) return false;
    clear_to_table_body();
    open_.pop();
    mode_ = Mode::in_table;
    return true;
  }

  // ---- 13.2.6.4.14 The "in row" insertion mode --------------------------------------------

  bool close_row() {
    if (!open_.in_scope(Tag::tr, Scope::table)) return false;
    clear_to_table_row();
    open_.pop();
    mode_ = Mode::in_table_body;
    return true;
  }

  bool in_row(Tok& t) {
    if (t.kind == TokenKind::start_tag) {
      switch (static_cast<Tag>(t.tag)) {
        case Tag::th:
        case Tag::td:
          clear_to_table_row();
          insert_element(t);
          mode_ = Mode::in_cell;
          insert_marker();
          return false;
        case Tag::caption:
        case Tag::col:
        case Tag::colgroup:
        case Tag::tbody:
        case Tag::tfoot:
        case Tag::thead:
        case Tag::tr:
          return close_row();
        default:
          break;
      }
    } else if (t.kind == TokenKind::end_tag) {
      switch (static_cast<Tag>(t.tag)) {
        case Tag::tr:
          close_row();
          return false;
        case Tag::table:
          return close_row();
        case Tag::tbody:
        case Tag::tfoot:
        case Tag::thead:
          if (!open_.in_scope(static_cast<Tag>(t.tag), Scope::table)) return false;
          return close_row();
        case Tag::body:
        case Tag::caption:
        case Tag::col:
        case Tag::colgroup:
        case Tag::html:
        case Tag::td:
        case Tag::th:
          return false;
        default:
          break;
      }
    }
    return in_table(t);
  }

  // ---- 13.2.6.4.15 The "in cell" insertion mode -------------------------------------------

  // "close the cell": "Generate implied end tags. ... Pop elements from the stack of open
  // elements stack until a td element or a th element has been popped from the stack. Clear the
  // list of active formatting elements up to the last marker. Switch the insertion mode to "in
  // row"."
  void close_cell() {
    generate_implied_end_tags();
    open_.pop_until_one_of(kCells);
    clear_formatting_to_marker();
    mode_ = Mode::in_row;
  }

  bool in_cell(Tok& t) {
    if (t.kind == TokenKind::end_tag) {
      switch (static_cast<Tag>(t.tag)) {
        case Tag::td:
        case Tag::th:
          if (!open_.in_scope(static_cast<Tag>(t.tag), Scope::table)) return false;
          generate_implied_end_tags();
          open_.pop_until(static_cast<Tag>(t.tag));
          clear_formatting_to_marker();
          mode_ = Mode::in_row;
          return false;
        case Tag::body:
        case Tag::caption:
        case Tag::col:
        case Tag::colgroup:
        case Tag::html:
          return false;
        case Tag::table:
        case Tag::tbody:
        case Tag::tfoot:
        case Tag::thead:
        case Tag::tr:
          if (!open_.in_scope(static_cast<Tag>(t.tag), Scope::table)) return false;
          close_cell();
          return true;
        default:
          break;
      }
    } else if (t.kind == TokenKind::start_tag) {
      static constexpr std::array kClosers = {Tag::caption, Tag::col,   Tag::colgroup,
                                              Tag::tbody,   Tag::td,    Tag::tfoot,
                                              Tag::th,      Tag::thead, Tag::tr};
      if (one_of(t.tag, kClosers)) {
        if (!open_.in_scope_any(kCells, Scope::table)) return false;
        close_cell();
        return true;
      }
    }
    return in_body(t);
  }

  // ---- 13.2.6.4.18 The "in template" insertion mode ---------------------------------------

  bool switch_template_mode(Mode mode) {
    if (!template_modes_.empty()) template_modes_.pop_back();
    template_modes_.push_back(mode);
    mode_ = mode;
    return true;
  }

  bool in_template(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
      case TokenKind::comment:
      case TokenKind::doctype:
        return in_body(t);
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::base:
          case Tag::basefont:
          case Tag::bgsound:
          case Tag::link:
          case Tag::meta:
          case Tag::noframes:
          case Tag::script:
          case Tag::style:
          case Tag::template_:
          case Tag::title:
            return in_head(t);
          case Tag::caption:
          case Tag::colgroup:
          case Tag::tbody:
          case Tag::tfoot:
          case Tag::thead:
            return switch_template_mode(Mode::in_table);
          case Tag::col:
            return switch_template_mode(Mode::in_column_group);
          case Tag::tr:
            return switch_template_mode(Mode::in_table_body);
          case Tag::td:
          case Tag::th:
            return switch_template_mode(Mode::in_row);
          default:
            return switch_template_mode(Mode::in_body);
        }
      case TokenKind::end_tag:
        if (t.tag == id(Tag::template_)) return in_head(t);
        return false;
      case TokenKind::end_of_file:
        // "If there is no template element on the stack of open elements, then stop parsing.
        // Otherwise, this is a parse error. Pop elements from the stack of open elements until a
        // template element has been popped from the stack. Clear the list of active formatting
        // elements up to the last marker. Pop the current template insertion mode off the stack
        // of template insertion modes. Reset the insertion mode appropriately. Reprocess the
        // token."
        if (!template_on_stack()) {
          stop_parsing();
          return false;
        }
        open_.pop_until(Tag::template_);
        clear_formatting_to_marker();
        if (!template_modes_.empty()) template_modes_.pop_back();
        reset_insertion_mode();
        return true;
    }
    return false;
  }

  // ---- 13.2.6.4.19 to 13.2.6.4.23: after body, frameset and after ---------------------------

  bool after_body(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { body_characters(s); })) {
          return false;
        }
        break;
      case TokenKind::comment:
        // "Insert a comment as the last child of the first element in the stack of open
        // elements (the html element)."
        insert_comment(t.data, {open_.at(0), nullptr});
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        break;
      case TokenKind::end_tag:
        if (t.tag == id(Tag::html)) {
          mode_ = Mode::after_after_body;
          return false;
        }
        break;
      case TokenKind::end_of_file:
        stop_parsing();
        return false;
    }
    mode_ = Mode::in_body;
    return true;
  }

  // Only the white space of a character token counts in the frameset modes; the rest is
  // ignored, character by character.
  void frameset_characters(std::string_view data) {
    std::string spaces;
    for (const char c : data) {
      if (is_space(c)) spaces += c;
    }
    insert_text(spaces);
  }

  bool in_frameset(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        frameset_characters(t.data);
        return false;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      case TokenKind::start_tag:
        switch (static_cast<Tag>(t.tag)) {
          case Tag::html:
            return in_body(t);
          case Tag::frameset:
            insert_element(t);
            return false;
          case Tag::frame:
            insert_element(t);
            open_.pop();
            return false;
          case Tag::noframes:
            return in_head(t);
          default:
            return false;
        }
      case TokenKind::end_tag:
        // "If the current node is the root html element, then this is a parse error; ignore the
        // token. Otherwise, pop the current node from the stack of open elements. If the parser
        // was not created as part of the HTML fragment parsing algorithm (fragment case), and
        // the current node is no longer a frameset element, then switch the insertion mode to
        // "after frameset"."
        if (t.tag == id(Tag::frameset)) {
          if (open_.size() == 1) return false;
          open_.pop();
          if (!current_is(Tag::frameset)) mode_ = Mode::after_frameset;
        }
        return false;
      case TokenKind::end_of_file:
        stop_parsing();
        return false;
    }
    return false;
  }

  bool after_frameset(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        frameset_characters(t.data);
        return false;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        if (t.tag == id(Tag::noframes)) return in_head(t);
        return false;
      case TokenKind::end_tag:
        if (t.tag == id(Tag::html)) mode_ = Mode::after_after_frameset;
        return false;
      case TokenKind::end_of_file:
        stop_parsing();
        return false;
      default:
        return false;
    }
  }

  bool after_after_body(Tok& t) {
    switch (t.kind) {
      case TokenKind::comment:
        insert_comment(t.data, {document_, nullptr});
        return false;
      case TokenKind::doctype:
        return in_body(t);
      case TokenKind::characters:
        if (take_leading_space(t, [this](std::string_view s) { body_characters(s); })) {
          return false;
        }
        break;
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        break;
      case TokenKind::end_of_file:
        stop_parsing();
        return false;
      default:
        break;
    }
    mode_ = Mode::in_body;
    return true;
  }

  bool after_after_frameset(Tok& t) {
    switch (t.kind) {
      case TokenKind::comment:
        insert_comment(t.data, {document_, nullptr});
        return false;
      case TokenKind::doctype:
        return in_body(t);
      case TokenKind::characters: {
        // White space is processed "using the rules for the "in body" insertion mode"; any
        // other character is ignored.
        std::string spaces;
        for (const char c : t.data) {
          if (is_space(c)) spaces += c;
        }
        if (!spaces.empty()) body_characters(spaces);
        return false;
      }
      case TokenKind::start_tag:
        if (t.tag == id(Tag::html)) return in_body(t);
        if (t.tag == id(Tag::noframes)) return in_head(t);
        return false;
      case TokenKind::end_of_file:
        stop_parsing();
        return false;
      default:
        return false;
    }
  }

  // ---- 13.2.6.5 The rules for parsing tokens in foreign content ----------------------------

  static bool breaks_out_of_foreign(const Tok& t) {
    // "A start tag whose tag name is one of: "b", "big", "blockquote", "body", "br", "center",
    // "code", "dd", "div", "dl", "dt", "em", "embed", "h1", "h2", "h3", "h4", "h5", "h6",
    // "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre",
    // "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
    // "var"; a start tag whose tag name is "font", if the token has any attributes named
    // "color", "face", or "size"; an end tag whose tag name is "br", "p""
    static constexpr std::array kBreakouts = {
        Tag::b,      Tag::big,    Tag::blockquote, Tag::body,    Tag::br,    Tag::center, Tag::code,
        Tag::dd,     Tag::div,    Tag::dl,         Tag::dt,      Tag::em,    Tag::embed,  Tag::h1,
        Tag::h2,     Tag::h3,     Tag::h4,         Tag::h5,      Tag::h6,    Tag::head,   Tag::hr,
        Tag::i,      Tag::img,    Tag::li,         Tag::listing, Tag::menu,  Tag::meta,   Tag::nobr,
        Tag::ol,     Tag::p,      Tag::pre,        Tag::ruby,    Tag::s,     Tag::small,  Tag::span,
        Tag::strong, Tag::strike, Tag::sub,        Tag::sup,     Tag::table, Tag::tt,     Tag::u,
        Tag::ul,     Tag::var};
    if (t.kind == TokenKind::start_tag) {
      if (one_of(t.tag, kBreakouts)) return true;
      if (t.tag == id(Tag::font)) {
        return t.attribute("color") || t.attribute("face") || t.attribute("size");
      }
      return false;
    }
    return t.kind == TokenKind::end_tag && (t.tag == id(Tag::br) || t.tag == id(Tag::p));
  }

  bool process_foreign(Tok& t) {
    switch (t.kind) {
      case TokenKind::characters:
        // "A character token that is U+0000 NULL: Parse error. Insert a U+FFFD REPLACEMENT
        // CHARACTER character."
        if (t.data == std::string_view("\0", 1)) {
          insert_text("\xEF\xBF\xBD");
          return false;
        }
        insert_text(t.data);
        if (!all_space(t.data)) frameset_ok_ = false;
        return false;
      case TokenKind::comment:
        insert_comment(t);
        return false;
      case TokenKind::doctype:
        return false;
      default:
        break;
    }
    if (breaks_out_of_foreign(t)) {
      // "Parse error. While the current node is not a MathML text integration point, an HTML
      // integration point, or an element in the HTML namespace, pop elements from the stack of
      // open elements. Reprocess the token according to the rules given in the section
      // corresponding to the current insertion mode in HTML content."
      while (current()->ns != Namespace::html && !is_mathml_text_integration_point(current()) &&
             !is_html_integration_point(current())) {
        open_.pop();
      }
      return process(mode_, t);
    }
    if (t.kind == TokenKind::start_tag) {
      // "Any other start tag: If the adjusted current node is an element in the MathML
      // namespace, adjust MathML attributes for the token. If the adjusted current node is an
      // element in the SVG namespace, and the token's tag name is one of the ones in the first
      // column of the following table, change the tag name to the name given in the
      // corresponding cell in the second column. If the adjusted current node is an element in
      // the SVG namespace, adjust SVG attributes for the token. Adjust foreign attributes for
      // the token. Insert a foreign element for the token, with adjusted current node's
      // namespace. If the token has its self-closing flag set, ... pop the current node off the
      // stack of open elements and acknowledge the token's self-closing flag."
      insert_element(t, current()->ns);
      if (t.self_closing) open_.pop();
      return false;
    }
    if (t.kind == TokenKind::end_tag) {
      // "An end tag whose tag name is "script", if the current node is an SVG script element:
      // Pop the current node off the stack of open elements." (Nothing runs it.)
      //
      // "Any other end tag: 1. Initialize node to be the current node (the bottommost node of
      // the stack). 2. If node's tag name, converted to ASCII lowercase, is not the same as the
      // tag name of the token, then this is a parse error. 3. Loop: If node is the topmost
      // element in the stack of open elements, then return. (fragment case) 4. If node's tag
      // name, converted to ASCII lowercase, is the same as the tag name of the token, pop
      // elements from the stack of open elements until node has been popped from the stack, and
      // then return. 5. Set node to the previous entry in the stack of open elements. 6. If node
      // is not an element in the HTML namespace, return to the step labeled loop. 7. Otherwise,
      // process the token according to the rules given in the section corresponding to the
      // current insertion mode in HTML content."
      //
      // Tag numbers are those of the lower-cased names, so the first foreign element of the
      // token's number above the topmost HTML element is the one the loop stops at.
      const std::ptrdiff_t same = open_.top_foreign(t.tag);
      const std::ptrdiff_t html = open_.top_html_element();
      if (same != npos && same > html) {
        if (same == 0) return false;
        while (open_.size() > static_cast<std::size_t>(same)) open_.pop();
        return false;
      }
      return process(mode_, t);
    }
    // End of file never reaches here: the dispatcher sends it to the HTML rules.
    return false;
  }

  Tokenizer tokenizer_;
  Arena& arena_;
  TreeOptions options_;
  Node* document_ = nullptr;
  OpenElements open_;
  std::vector<Node*> formatting_;  // null entries are markers
  std::vector<std::uint32_t> formatting_counts_;
  // One map of kind counts per marker in the list, the last for the entries after the last one.
  std::vector<std::unordered_map<std::uint64_t, std::uint32_t>> formatting_kinds_{1};
  std::vector<Mode> template_modes_;
  Mode mode_ = Mode::initial;
  Mode original_mode_ = Mode::initial;
  Quirks quirks_ = Quirks::no_quirks;
  Node* head_ = nullptr;
  Node* form_ = nullptr;
  bool frameset_ok_ = true;
  bool foster_parenting_ = false;
  bool skip_newline_ = false;
  std::string pending_text_;
  struct SelectState {
    Node* selectedcontent = nullptr;
    Node* first_option = nullptr;
    bool explicitly_selected = false;
  };
  std::unordered_map<const Node*, SelectState> select_states_;
  std::unordered_map<std::string_view, std::uint32_t> unknown_tags_;
  std::vector<std::string_view> unknown_names_;
};

}  // namespace

Node* build_tree(std::string_view input, Arena& arena, TreeOptions options) {
  TreeBuilder builder(input, arena, options);
  return builder.run();
}

}  // namespace qv::web::html
