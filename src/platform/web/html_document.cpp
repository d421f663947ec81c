#include "platform/web/html_document.hpp"

#include <gumbo.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

// Allocator for one parse: bump allocation from large chunks, with freed blocks kept on
// per-size free lists for the parser's next request of that size. Nothing is returned to the
// system until the document goes, and then in one go: freeing the tree node by node costs a walk
// over every node.
//
// The chunks are mapped 2 MiB-aligned and marked for transparent huge pages. A 3 MiB page makes
// the parser touch about 16 MiB; taken in 4 KiB pages that is thousands of page faults per parse,
// which cost more than the parse saves by not calling free.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (const Chunk& c : chunks_) {
      if (c.size < kHugePage) {
        std::free(c.base);
      } else {
        munmap(c.base, c.size);
      }
    }
  }

  void* allocate(std::size_t size) {
    const std::size_t cls = size_class(size);
    if (cls < kClasses && free_[cls] != nullptr) {
      FreeBlock* block = free_[cls];
      free_[cls] = block->next;
      return block;
    }
    const std::size_t rounded = cls < kClasses ? class_size(cls) : round_up(size);
    const std::size_t total = rounded + kHeader;
    if (total > static_cast<std::size_t>(end_ - next_)) refill(total);
    auto* header = reinterpret_cast<std::size_t*>(next_);
    *header = cls;
    next_ += total;
    used_ += total;
    return header + 1;
  }

  void deallocate(void* p) {
    if (p == nullptr) return;
    const std::size_t cls = static_cast<std::size_t*>(p)[-1];
    if (cls >= kClasses) return;  // large blocks wait for the whole arena
    auto* block = static_cast<FreeBlock*>(p);
    block->next = free_[cls];
    free_[cls] = block;
  }

  [[nodiscard]] std::size_t used() const { return used_; }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct Chunk {
    void* base;
    std::size_t size;
  };

  // The parser stores pointers, sizes and 32-bit fields; it needs no stricter alignment.
  static constexpr std::size_t kAlign = alignof(void*);
  static constexpr std::size_t kHeader = sizeof(std::size_t);
  // Classes of 8 bytes up to 512 bytes: the parser's nodes, attributes and short strings.
  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kClasses = 512 / kGranule + 1;
  static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  static constexpr std::size_t kFirstChunk = 64 * 1024;

  static std::size_t round_up(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
  static std::size_t size_class(std::size_t n) { return (n + kGranule - 1) / kGranule; }
  static std::size_t class_size(std::size_t cls) {
    return std::max<std::size_t>(cls, 1) * kGranule;
  }

  void refill(std::size_t need) {
    // A small first chunk for small documents; after that, whole huge pages, growing with what
    // the parse has taken so far so that a big page needs few chunks.
    std::size_t size = kFirstChunk;
    if (!chunks_.empty() || need > kFirstChunk) {
      size = std::max({need, kHugePage, used_ / 2});
      size = (size + kHugePage - 1) & ~(kHugePage - 1);
    }
    void* base = map_chunk(size);
    chunks_.push_back({base, size});
    next_ = static_cast<char*>(base);
    end_ = next_ + size;
  }

  // The parser is C and calls us from inside its own frames, which an exception must not cross;
  // and it does not check for a failed allocation either.
  [[noreturn]] static void out_of_memory() { std::abort(); }

  static void* map_chunk(std::size_t size) {
    if (size < kHugePage) {
      // Small documents stay on the heap, whose memory is usually warm already.
      void* p = std::malloc(size);
      if (p == nullptr) out_of_memory();
      return p;
    }
    // Map one huge page more than asked and cut the ends so the chunk starts on a boundary.
    const std::size_t span = size + kHugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) out_of_memory();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = start + span - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* base = reinterpret_cast<void*>(aligned);
    madvise(base, size, MADV_HUGEPAGE);  // advice only: without it the chunk still works
    return base;
  }

  std::vector<Chunk> chunks_;
  std::array<FreeBlock*, kClasses> free_{};
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t used_ = 0;
};

void* arena_allocate(void* userdata, std::size_t size) {
  return static_cast<Arena*>(userdata)->allocate(size);
}

void arena_deallocate(void* userdata, void* ptr) {
  static_cast<Arena*>(userdata)->deallocate(ptr);
}

bool is_element(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

bool is_text(const GumboNode* n) {
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
         n->type == GUMBO_NODE_CDATA;
}

// A template's contents form a separate fragment in the DOM, outside the document tree, so
// neither selectors nor descendant text reach into them.
const GumboVector* children_of(const GumboNode* n) {
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  if (n->type == GUMBO_NODE_ELEMENT) return &n->v.element.children;
  return nullptr;
}

const GumboNode* child_at(const GumboNode* n, std::size_t i) {
  const GumboVector* c = children_of(n);
  return c != nullptr && i < c->length ? static_cast<const GumboNode*>(c->data[i]) : nullptr;
}

// The next node in pre-order below `root`, without recursion: trees of tens of thousands of
// nested elements must not exhaust the stack.
const GumboNode* next_node(const GumboNode* n, const GumboNode* root) {
  if (const GumboNode* first = child_at(n, 0)) return first;
  while (n != root && n->parent != nullptr) {
    if (const GumboNode* sibling = child_at(n->parent, n->index_within_parent + 1)) return sibling;
    n = n->parent;
  }
  return nullptr;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool HtmlElement::is_html() const {
  return node_->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

std::optional<std::string_view> HtmlElement::attribute(std::string_view name) const {
  const GumboVector& attrs = node_->v.element.attributes;
  for (unsigned i = 0; i < attrs.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
    if (ascii_iequal(a->name, name)) return std::string_view(a->value);
  }
  return std::nullopt;
}

std::string HtmlElement::text() const {
  std::string out;
  for (const GumboNode* n = next_node(node_, node_); n != nullptr; n = next_node(n, node_)) {
    if (is_text(n)) out += n->v.text.text;
  }
  return out;
}

std::optional<HtmlElement> HtmlElement::parent() const {
  const GumboNode* p = node_->parent;
  if (p == nullptr || !is_element(p)) return std::nullopt;
  return HtmlElement(p);
}

std::optional<HtmlElement> HtmlElement::previous_sibling() const {
  const GumboNode* p = node_->parent;
  if (p == nullptr) return std::nullopt;
  for (std::size_t i = node_->index_within_parent; i > 0; --i) {
    const GumboNode* s = child_at(p, i - 1);
    if (is_element(s)) return HtmlElement(s);
  }
  return std::nullopt;
}

const GumboNode* next_element(const GumboNode* node) {
  for (const GumboNode* n = next_node(node, nullptr); n != nullptr; n = next_node(n, nullptr)) {
    if (is_element(n)) return n;
  }
  return nullptr;
}

namespace {

// ---- Script contents left out of the parse -------------------------------------------------
//
// Script text is a third of a typical note page and the parser spends as long on it per byte as
// on markup, yet nothing but the script element's own text depends on it: in script data the
// tokenizer emits only character tokens until the end tag, and the tree builder's "text" mode
// only appends them. So the contents are found with the tokenizer's script data states, cut out
// of the input, and the reduced input is parsed. A cut is sound only where the parser really was
// in script data; the tree tells afterwards: each cut must sit exactly between the start and end
// tag of an HTML script element. If any does not (a "<script" inside a comment, an attribute or
// foreign content), the page is parsed again whole.

struct Cut {
  std::size_t begin;  // first byte of the script's contents, in the original input
  std::size_t end;    // the "<" of its end tag
};

bool is_tag_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// "script" followed by a character that ends a tag name, ASCII case-insensitively, at `i`.
bool script_name_at(std::string_view s, std::size_t i) {
  static constexpr std::string_view kName = "script";
  if (i + kName.size() >= s.size()) return false;
  for (std::size_t k = 0; k < kName.size(); ++k) {
    if ((s[i + k] | 0x20) != kName[k]) return false;
  }
  const char next = s[i + kName.size()];
  return is_tag_space(next) || next == '/' || next == '>';
}

// Just past the ">" of the start tag whose attributes begin at `i`, or npos at the end of input.
// Quoted attribute values may hold ">". Any disagreement with the parser shows in the tree.
std::size_t start_tag_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  while (i < n) {
    while (i < n && (is_tag_space(s[i]) || s[i] == '/')) ++i;
    if (i >= n) break;
    if (s[i] == '>') return i + 1;
    ++i;  // the first character of a name is taken whatever it is, "=" included
    while (i < n && !is_tag_space(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') ++i;
    while (i < n && is_tag_space(s[i])) ++i;
    if (i >= n || s[i] != '=') continue;
    ++i;
    while (i < n && is_tag_space(s[i])) ++i;
    if (i < n && (s[i] == '"' || s[i] == '\'')) {
      const std::size_t close = s.find(s[i], i + 1);
      if (close == std::string_view::npos) return std::string_view::npos;
      i = close + 1;
    } else {
      while (i < n && !is_tag_space(s[i]) && s[i] != '>') ++i;
    }
  }
  return std::string_view::npos;
}

// Where the script data starting at `i` ends: the "<" of the appropriate end tag, or npos when
// the contents run to the end of input. Follows HTML "13.2.5.4 Script data state" through
// "13.2.5.21 Script data double escape end state". Only the characters that change state matter
// here; every other one (NULL and line breaks included) is "anything else".
std::size_t script_data_end(std::string_view s, std::size_t i) {
  enum class State { data, escaped, double_escaped };
  State state = State::data;
  const std::size_t n = s.size();
  std::size_t dashes = 0;  // consecutive "-" just consumed in the escaped states
  while (i < n) {
    const char c = s[i];
    if (state == State::data) {
      // "13.2.5.4 Script data state: U+003C LESS-THAN SIGN (<): Switch to the script data
      // less-than sign state."
      const void* lt = std::memchr(s.data() + i, '<', n - i);
      if (lt == nullptr) return std::string_view::npos;
      i = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
      // "13.2.5.9 Script data end tag name state": an appropriate end tag ends the contents.
      if (i + 1 < n && s[i + 1] == '/' && script_name_at(s, i + 2)) return i;
      // "13.2.5.7 Script data escape start state" and "escape start dash state": "<!--" goes to
      // the script data escaped dash dash state.
      if (s.substr(i + 1, 3) == "!--") {
        state = State::escaped;
        dashes = 2;
        i += 4;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '-') {
      ++dashes;
      ++i;
      continue;
    }
    if (c == '>' && dashes >= 2) {
      // "script data escaped dash dash state" (and its double-escaped twin): "U+003E
      // GREATER-THAN SIGN (>): Switch to the script data state."
      state = State::data;
      dashes = 0;
      ++i;
      continue;
    }
    dashes = 0;
    if (c != '<') {
      ++i;
      continue;
    }
    if (state == State::escaped) {
      // "13.2.5.18 Script data escaped less-than sign state": "/" leads to the escaped end tag
      // states, where an appropriate end tag ends the contents; an ASCII alpha starts the
      // "double escape start state", which enters double-escaping when the name is "script".
      if (i + 1 < n && s[i + 1] == '/' && script_name_at(s, i + 2)) return i;
      if (script_name_at(s, i + 1)) {
        state = State::double_escaped;
        i += 1 + 6;  // the character after the name is looked at afresh
        continue;
      }
      ++i;
      continue;
    }
    // "13.2.5.27 Script data double escaped less-than sign state" and "double escape end state":
    // "</script" with a name-ending character returns to the escaped state.
    if (i + 1 < n && s[i + 1] == '/' && script_name_at(s, i + 2)) {
      state = State::escaped;
      i += 2 + 6;
      continue;
    }
    ++i;
  }
  return std::string_view::npos;
}

// The contents of the script elements that the tokenizer would meet in the data state. A
// "<script" inside a comment is passed over; anywhere else the tree check catches it.
std::vector<Cut> find_script_contents(std::string_view s) {
  std::vector<Cut> cuts;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const void* lt = std::memchr(s.data() + i, '<', n - i);
    if (lt == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(lt) - s.data());
    if (s.substr(i + 1, 3) == "!--") {
      const std::size_t close = s.find("-->", i + 4);
      i = close == std::string_view::npos ? n : close + 3;
      continue;
    }
    if (!script_name_at(s, i + 1)) {
      ++i;
      continue;
    }
    const std::size_t begin = start_tag_end(s, i + 7);
    if (begin == std::string_view::npos) break;
    const std::size_t end = script_data_end(s, begin);
    if (end == std::string_view::npos) break;  // contents to the end of input: keep them
    // Bytes that are not UTF-8 are decoded by the parser's own rules; leave those to it.
    if (end > begin && is_valid_utf8(s.substr(begin, end - begin))) cuts.push_back({begin, end});
    i = end;
  }
  return cuts;
}

std::string without_cuts(std::string_view s, const std::vector<Cut>& cuts) {
  std::string out;
  std::size_t removed = 0;
  for (const Cut& c : cuts) removed += c.end - c.begin;
  out.reserve(s.size() - removed);
  std::size_t from = 0;
  for (const Cut& c : cuts) {
    out.append(s.substr(from, c.begin - from));
    from = c.end;
  }
  out.append(s.substr(from));
  return out;
}

// Whether every cut, at its offset in the reduced input, lies between the start and the end tag
// of one HTML script element.
bool cuts_hold(const GumboNode* document, const char* input, const std::vector<Cut>& cuts) {
  std::vector<std::size_t> script_gaps;
  for (const GumboNode* n = next_element(document); n != nullptr; n = next_element(n)) {
    const GumboElement& e = n->v.element;
    if (e.tag != GUMBO_TAG_SCRIPT || e.tag_namespace != GUMBO_NAMESPACE_HTML) continue;
    if (e.original_tag.data == nullptr || e.original_end_tag.data == nullptr) continue;
    if (e.original_tag.data + e.original_tag.length != e.original_end_tag.data) continue;
    script_gaps.push_back(static_cast<std::size_t>(e.original_end_tag.data - input));
  }
  // Misnested markup can move elements away from the order of their tags in the source.
  std::sort(script_gaps.begin(), script_gaps.end());
  std::size_t removed = 0;
  std::size_t k = 0;
  for (const Cut& c : cuts) {
    const std::size_t at = c.begin - removed;
    while (k < script_gaps.size() && script_gaps[k] < at) ++k;
    if (k == script_gaps.size() || script_gaps[k] != at) return false;
    removed += c.end - c.begin;
  }
  return true;
}

}  // namespace

struct HtmlDocument::Impl {
  std::string source;  // the parser keeps pointers into its input for the tree's lifetime
  Arena arena;
  GumboOutput* output = nullptr;

  void run() {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = arena_allocate;
    options.deallocator = arena_deallocate;
    options.userdata = &arena;
    // Parse errors are of no use to us; recording them costs an allocation each.
    options.max_errors = 0;
    output = gumbo_parse_with_options(&options, source.data(), source.size());
  }
};

HtmlDocument::HtmlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

HtmlDocument HtmlDocument::parse(std::string_view html, ParseOptions options) {
  auto impl = std::make_unique<Impl>();
  if (!options.keep_script_text) {
    const std::vector<Cut> cuts = find_script_contents(html);
    if (!cuts.empty()) {
      impl->source = without_cuts(html, cuts);
      impl->run();
      if (cuts_hold(impl->output->document, impl->source.data(), cuts)) {
        return HtmlDocument(std::move(impl));
      }
      impl = std::make_unique<Impl>();
    }
  }
  impl->source.assign(html);
  impl->run();
  return HtmlDocument(std::move(impl));
}

const GumboNode* HtmlDocument::document_node() const {
  return impl_->output->document;
}

std::size_t HtmlDocument::arena_bytes() const {
  return impl_->arena.used();
}

}  // namespace qv::web
