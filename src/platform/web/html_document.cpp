#include "platform/web/html_document.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace qv::web {
namespace {

// Bump allocator for one parse. The parser's own frees are ignored: the tree is dropped whole
// with the document, which saves the walk over every node that freeing it one by one costs.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* chunk : chunks_) std::free(chunk);
  }

  void* allocate(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > static_cast<std::size_t>(end_ - next_)) refill(size);
    void* p = next_;
    next_ += size;
    used_ += size;
    return p;
  }

  [[nodiscard]] std::size_t used() const { return used_; }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kMinChunk = 256 * 1024;

  void refill(std::size_t size) {
    // Chunks grow with what the parse has taken so far, so a big page needs few of them.
    const std::size_t chunk = std::max({size, kMinChunk, used_ / 2});
    void* block = std::malloc(chunk);
    if (block == nullptr) throw std::bad_alloc();
    chunks_.push_back(block);
    next_ = static_cast<char*>(block);
    end_ = next_ + chunk;
  }

  std::vector<void*> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t used_ = 0;
};

void* arena_allocate(void* userdata, std::size_t size) {
  return static_cast<Arena*>(userdata)->allocate(size);
}

void arena_deallocate(void*, void*) {}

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

struct HtmlDocument::Impl {
  std::string source;  // the parser keeps pointers into its input for the tree's lifetime
  Arena arena;
  GumboOutput* output = nullptr;
};

HtmlDocument::HtmlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

HtmlDocument HtmlDocument::parse(std::string_view html) {
  auto impl = std::make_unique<Impl>();
  impl->source.assign(html);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = arena_allocate;
  options.deallocator = arena_deallocate;
  options.userdata = &impl->arena;
  // Parse errors are of no use to us; recording them costs an allocation each.
  options.max_errors = 0;
  impl->output = gumbo_parse_with_options(&options, impl->source.data(), impl->source.size());
  return HtmlDocument(std::move(impl));
}

const GumboNode* HtmlDocument::document_node() const {
  return impl_->output->document;
}

std::size_t HtmlDocument::arena_bytes() const {
  return impl_->arena.used();
}

}  // namespace qv::web
