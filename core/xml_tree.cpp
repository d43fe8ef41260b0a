/*
 * Builds an XML document in memory and writes it out as indented text. Nodes and attributes live
 * in two vectors and refer to each other by index, so an Element is just a tree pointer and a node
 * index. Removing or moving changes links and leaves the entries in place, so other indices keep
 * their meaning. Tree::serialize walks the nodes and drives a Writer, which also works without a
 * tree: open, then attributes, then children and texts, then close, with finish last.
 */
#include "core/xml_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace cueloom::xml {

namespace {
constexpr uint32_t none = UINT32_MAX;
}

// Links are indices into Storage::nodes rather than pointers, because the vector may move its
// elements as it grows.
struct Tree::Node {
  const char* name = nullptr;  // nullptr for a text node
  uint32_t nameLength = 0;
  std::string_view text;
  uint32_t parent = none;
  uint32_t firstChild = none;
  uint32_t lastChild = none;
  uint32_t previous = none;
  uint32_t next = none;
  uint32_t firstAttribute = none;
  uint32_t lastAttribute = none;
};

struct Tree::Attribute {
  const char* name;
  uint32_t nameLength;
  std::string_view value;
  uint32_t previous = none;
  uint32_t next = none;
};

struct Tree::Storage {
  std::vector<Node> nodes;  // nodes[0] is the document
  std::vector<Attribute> attributes;
  std::vector<std::unique_ptr<char[]>> chunks;
  size_t chunkSize = 0;
  size_t chunkUsed = 0;
  // Smallest size of the next chunk; Tree::reserve can raise it, which affects only chunks not yet
  // allocated.
  size_t nextChunk = 64 * 1024;
  // Grows with every copy and does not shrink on removal; serialize uses it only to estimate the
  // output size.
  size_t stored = 0;  // bytes of all texts and values

  // A copy of the text that lives as long as the tree.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    // Full chunks are never resized, so earlier views stay valid; the rest of the old chunk is
    // left unused. With 60,000 of 65,536 bytes used, a text of 10,000 starts a new chunk and 5,536
    // bytes stay empty. A text longer than nextChunk gets a chunk of exactly its size.
    if (chunkSize - chunkUsed < s.size()) {
      chunkSize = std::max(nextChunk, s.size());
      chunks.push_back(
          std::unique_ptr<char[]>(new char[chunkSize]));  // not zeroed: every byte is written first
      chunkUsed = 0;
    }
    char* at = chunks.back().get() + chunkUsed;
    std::memcpy(at, s.data(), s.size());
    chunkUsed += s.size();
    stored += s.size();
    return {at, s.size()};
  }

  uint32_t add(Node node) {
    // Keeps every index below the value of none, which marks a missing link. The push below may
    // reallocate, so references to nodes do not survive a call to add.
    if (nodes.size() >= none) throw std::length_error("too many XML nodes");
    nodes.push_back(node);
    return static_cast<uint32_t>(nodes.size() - 1);
  }

  // Appends child as the last child of parent. The child must not be linked anywhere: its old
  // links are overwritten without repairing the neighbours that point to it.
  void link(uint32_t parent, uint32_t child) {
    Node& p = nodes[parent];
    Node& c = nodes[child];
    c.parent = parent;
    c.previous = p.lastChild;
    c.next = none;
    if (p.lastChild == none) {
      p.firstChild = child;
    } else {
      nodes[p.lastChild].next = child;
    }
    p.lastChild = child;
  }

  void unlink(uint32_t child) {
    Node& c = nodes[child];
    // A node just added or already unlinked has no neighbours to repair.
    if (c.parent == none) return;
    Node& p = nodes[c.parent];
    if (c.previous == none) {
      p.firstChild = c.next;
    } else {
      nodes[c.previous].next = c.next;
    }
    if (c.next == none) {
      p.lastChild = c.previous;
    } else {
      nodes[c.next].previous = c.previous;
    }
    // The node's own child links are untouched, so its subtree stays attached and can be linked
    // again as a whole.
    c.parent = c.previous = c.next = none;
  }
};

Tree::Tree() : storage_(std::make_unique<Storage>()) {
  // The document node at index 0 has no name and is the parent of the root; no caller gets a
  // handle to it.
  storage_->nodes.emplace_back();
}
// An Element points to the Tree object, not to its storage, so handles taken before a move do not
// follow the content; get them again from the new tree.
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

void Tree::reserve(size_t elements, size_t attributes, size_t textBytes) {
  // One more for the document node. Text nodes share this vector, so they count as elements here.
  storage_->nodes.reserve(elements + 1);
  storage_->attributes.reserve(attributes);
  storage_->nextChunk = std::max(storage_->nextChunk, textBytes);
}

Element Tree::createRoot(const char* name) {
  if (storage_->nodes[0].firstChild != none) throw std::logic_error("the tree already has a root");
  return Element(this, 0).appendChild(name);
}

Element Tree::root() {
  const uint32_t first = storage_->nodes[0].firstChild;
  return first == none ? Element() : Element(this, first);
}

std::string_view Element::name() const {
  const Tree::Node& n = tree_->storage_->nodes[id_];
  return {n.name, n.nameLength};
}

void Element::appendAttribute(const char* name, std::string_view value) const {
  Tree::Storage& s = *tree_->storage_;
  if (s.attributes.size() >= none) throw std::length_error("too many XML attributes");
  const auto index = static_cast<uint32_t>(s.attributes.size());
  // The last initialiser is the link to the previous attribute. A name already present is not
  // refused; attribute() and removeAttribute() then act on the first one.
  s.attributes.push_back(
      {name, static_cast<uint32_t>(std::strlen(name)), s.copy(value), s.nodes[id_].lastAttribute});
  Tree::Node& n = s.nodes[id_];
  if (n.lastAttribute == none) {
    n.firstAttribute = index;
  } else {
    s.attributes[n.lastAttribute].next = index;
  }
  n.lastAttribute = index;
}

void Element::removeAttribute(std::string_view name) const {
  Tree::Storage& s = *tree_->storage_;
  Tree::Node& n = s.nodes[id_];
  for (uint32_t i = n.firstAttribute; i != none; i = s.attributes[i].next) {
    Tree::Attribute& a = s.attributes[i];
    if (std::string_view(a.name, a.nameLength) != name) continue;
    if (a.previous == none) {
      n.firstAttribute = a.next;
    } else {
      // Bridges the gap between the neighbours; the entry itself stays in the vector, so the
      // indices of other attributes do not shift.
      s.attributes[a.previous].next = a.next;
    }
    if (a.next == none) {
      n.lastAttribute = a.previous;
    } else {
      s.attributes[a.next].previous = a.previous;
    }
    return;
  }
}

// An attribute with an empty value gives an empty view, while a missing one gives nullopt.
std::optional<std::string_view> Element::attribute(std::string_view name) const {
  const Tree::Storage& s = *tree_->storage_;
  for (uint32_t i = s.nodes[id_].firstAttribute; i != none; i = s.attributes[i].next) {
    const Tree::Attribute& a = s.attributes[i];
    if (std::string_view(a.name, a.nameLength) == name) return a.value;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> Element::attributes() const {
  const Tree::Storage& s = *tree_->storage_;
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (uint32_t i = s.nodes[id_].firstAttribute; i != none; i = s.attributes[i].next) {
    out.emplace_back(std::string_view(s.attributes[i].name, s.attributes[i].nameLength),
                     s.attributes[i].value);
  }
  return out;
}

Element Element::appendChild(const char* name) const {
  Tree::Storage& s = *tree_->storage_;
  Tree::Node node;
  node.name = name;
  node.nameLength = static_cast<uint32_t>(std::strlen(name));
  const uint32_t id = s.add(node);
  s.link(id_, id);
  return Element(tree_, id);
}

void Element::appendText(std::string_view text) const {
  Tree::Storage& s = *tree_->storage_;
  Tree::Node node;
  node.text = s.copy(text);
  s.link(id_, s.add(node));
}

Element Element::child(std::string_view name) const {
  const Tree::Storage& s = *tree_->storage_;
  for (uint32_t i = s.nodes[id_].firstChild; i != none; i = s.nodes[i].next) {
    const Tree::Node& n = s.nodes[i];
    // Text nodes are in the same child list and have no name to compare.
    if (n.name != nullptr && std::string_view(n.name, n.nameLength) == name) return Element(tree_, i);
  }
  return {};
}

void Element::appendMove(Element node) const {
  if (node.tree_ != tree_) throw std::logic_error("an element moves only within its tree");
  // Walks from this element up to the document. Meeting the node on the way means it is this
  // element or an ancestor, and linking it here would close a cycle that the walks over the tree
  // never leave.
  for (uint32_t i = id_; i != none; i = tree_->storage_->nodes[i].parent) {
    if (i == node.id_) throw std::logic_error("an element cannot move into itself");
  }
  // Unlinking comes first because link overwrites the sibling links. A node that is already a
  // child here simply becomes the last one.
  tree_->storage_->unlink(node.id_);
  tree_->storage_->link(id_, node.id_);
}

void Element::removeChild(Element node) const {
  // Only a direct child is removed; an empty handle, a deeper descendant or an element of another
  // tree is ignored.
  if (node.tree_ != tree_ || tree_->storage_->nodes[node.id_].parent != id_) return;
  tree_->storage_->unlink(node.id_);
}

namespace {

// What a byte of a text or an attribute value is written as; empty for the byte itself.
struct EscapeTable {
  bool escaped[256] = {};
  std::string_view as[256] = {};
  void set(char c, std::string_view escape) {
    escaped[static_cast<unsigned char>(c)] = true;
    as[static_cast<unsigned char>(c)] = escape;
  }
};

struct Escapes {
  EscapeTable text;
  EscapeTable attribute;
  Escapes() {
    for (EscapeTable* table : {&text, &attribute}) {
      table->set('&', "&amp;");
      table->set('<', "&lt;");
      // An XML parser turns a raw carriage return into a line feed, so it is written as a
      // reference in texts and values alike.
      table->set('\r', "&#13;");
    }
    text.set('>', "&gt;");  // also keeps "]]>" out of text
    attribute.set('"', "&quot;");
    // Written raw, tab and line feed would read back as spaces.
    attribute.set('\t', "&#9;");
    attribute.set('\n', "&#10;");
  }
};

const Escapes escapes;

// The longest escape of one byte.
constexpr size_t maxEscape = 6;

#ifdef __SSE2__
// Whether any of 16 bytes is one the table escapes (all of them are ASCII).
class EscapeScan {
 public:
  explicit EscapeScan(const EscapeTable& table) {
    for (int c = 0; c < 128; ++c) {
      if (table.escaped[c]) bytes_[count_++] = _mm_set1_epi8(static_cast<char>(c));
    }
  }
  bool any(__m128i block) const {
    // Starts from the first entry without checking the count, so a table must escape at least one
    // ASCII byte.
    __m128i hits = _mm_cmpeq_epi8(block, bytes_[0]);
    for (int i = 1; i < count_; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, bytes_[i]));
    return _mm_movemask_epi8(hits) != 0;
  }

 private:
  __m128i bytes_[8];
  int count_ = 0;
};

// Built from escapes, so these must stay below it: objects in one source file are initialised in
// the order of their definitions.
const EscapeScan textScan(escapes.text);
const EscapeScan attributeScan(escapes.attribute);
#endif

// Writes the escaped value at `at`, which has room for maxEscape bytes per byte of it; returns the end.
char* writeEscaped(char* at, std::string_view value, const EscapeTable& table) {
  const char* p = value.data();
  const char* const end = p + value.size();
#ifdef __SSE2__
  // Most values need no escape at all: 16 bytes are looked at and copied in one go.
  const EscapeScan& scan = &table == &escapes.text ? textScan : attributeScan;
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // From the first block with a hit, the rest of the value is handled byte by byte, later blocks
    // included.
    if (scan.any(block)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), block);
    p += 16;
    at += 16;
  }
#endif
  for (; p != end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (!table.escaped[c]) {
      *at++ = static_cast<char>(c);
      continue;
    }
    const std::string_view escape = table.as[c];
    std::memcpy(at, escape.data(), escape.size());
    at += escape.size();
  }
  return at;
}

}  // namespace

Writer::Writer(Standalone standalone, size_t expectedBytes) {
  // The string's size serves as capacity and used_ marks the real end, so room() can hand out a
  // pointer to write through. The caller then advances used_ itself.
  buffer_.resize(std::max<size_t>(expectedBytes, 256));
  append(standalone == Standalone::no ? R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"
                                      : R"(<?xml version="1.0" encoding="UTF-8"?>)");
}

void Writer::grow(size_t bytes) {
  // At least doubling keeps the total copying proportional to the final size. Pointers from
  // earlier room() calls are invalid afterwards.
  buffer_.resize(std::max(buffer_.size() * 2, used_ + bytes));
}

void Writer::indent(size_t depth) {
  std::memset(room(depth * 2), ' ', depth * 2);
  used_ += depth * 2;
}

// Prepares the open element for a child on a line of its own. Once it is in the children state,
// the text written so far ends with a line feed, so nothing needs adding.
void Writer::beginChild() {
  Open& parent = open_.back();
  switch (parent.state) {
    case State::startTag:
      append(">\n");
      break;
    case State::onlyText: {
      // The text was written on the start tag's line; with a second child it takes a line of its own.
      const size_t depth = open_.size();
      // Room is taken before the text's address is formed, since growing may move the buffer. For
      // a text in the root, depth is 1 and the text shifts by 3 bytes, for a line feed and two
      // spaces; the extra byte is for the line feed after it.
      char* at = room(1 + depth * 2 + 1);
      char* const text = buffer_.data() + parent.textAt;
      // The old and new places overlap when the text is longer than the shift, hence memmove.
      std::memmove(text + 1 + depth * 2, text, static_cast<size_t>(at - text));
      text[0] = '\n';
      std::memset(text + 1, ' ', depth * 2);
      used_ += 1 + depth * 2;
      append("\n");
      break;
    }
    case State::children:
      break;
  }
  parent.state = State::children;
}

void Writer::open(std::string_view name) {
  if (open_.empty()) {
    if (rooted_) throw std::logic_error("a document has one root");
    rooted_ = true;
    append("\n<!DOCTYPE ");
    append(name);
    append(">\n");
  } else {
    beginChild();
  }
  const size_t depth = open_.size();
  char* at = room(depth * 2 + 1 + name.size());
  std::memset(at, ' ', depth * 2);
  at += depth * 2;
  *at++ = '<';
  std::memcpy(at, name.data(), name.size());
  used_ += depth * 2 + 1 + name.size();
  open_.push_back({name, State::startTag, 0});
}

void Writer::attribute(std::string_view name, std::string_view value) {
  if (open_.empty() || open_.back().state != State::startTag)
    throw std::logic_error("attributes come before an element's content");
  // Sized for the worst case: a space, an equals sign, two quotes and six bytes per value byte.
  // Only what was really written is added to used_.
  char* const start = room(name.size() + 4 + value.size() * maxEscape);
  char* at = start;
  *at++ = ' ';
  std::memcpy(at, name.data(), name.size());
  at += name.size();
  *at++ = '=';
  *at++ = '"';
  at = writeEscaped(at, value, escapes.attribute);
  *at++ = '"';
  used_ += static_cast<size_t>(at - start);
}

void Writer::escapedText(std::string_view text) {
  char* const start = room(text.size() * maxEscape);
  used_ += static_cast<size_t>(writeEscaped(start, text, escapes.text) - start);
}

void Writer::text(std::string_view text) {
  if (open_.empty()) throw std::logic_error("text outside the root");
  Open& parent = open_.back();
  // A first text stays on the start tag's line, and textAt remembers where it begins in case
  // beginChild has to move it. Even an empty text counts, so the element then gets a separate end
  // tag instead of the short form.
  if (parent.state == State::startTag) {
    append(">");
    parent.textAt = used_;
    parent.state = State::onlyText;
    escapedText(text);
    return;
  }
  beginChild();
  indent(open_.size());
  escapedText(text);
  append("\n");
}

void Writer::close() {
  if (open_.empty()) throw std::logic_error("no element is open");
  const Open& element = open_.back();
  switch (element.state) {
    case State::startTag:
      append(" />\n");
      break;
    case State::onlyText:
      append("</");
      append(element.name);
      append(">\n");
      break;
    case State::children:
      // The element is still on the stack, so its own depth is one less than the stack's size.
      indent(open_.size() - 1);
      append("</");
      append(element.name);
      append(">\n");
      break;
  }
  open_.pop_back();
}

std::string Writer::finish() {
  if (!open_.empty()) throw std::logic_error("an element is still open");
  // The declaration is written without a line end, which open() supplies before the document type;
  // without a root it is added here.
  if (!rooted_) append("\n");
  buffer_.resize(used_);
  return std::move(buffer_);
}

std::string Tree::serialize(Standalone standalone) const {
  const Storage& s = *storage_;
  const std::vector<Node>& nodes = s.nodes;
  // Markup and indentation come to about as much again as the texts and values; reserving avoids
  // copying a large document while it grows.
  Writer out(standalone, 256 + nodes.size() * 40 + s.attributes.size() * 24 + s.stored);
  const uint32_t root = nodes[0].firstChild;
  if (root == none) return out.finish();

  // Iterative, whatever the depth of the tree.
  const auto start = [&](const Node& n) {
    // Returns true only when the element was left open because it has children to visit; texts and
    // childless elements are finished at once.
    if (n.name == nullptr) {
      out.text(n.text);
      return false;
    }
    out.open({n.name, n.nameLength});
    for (uint32_t i = n.firstAttribute; i != none; i = s.attributes[i].next) {
      const Attribute& a = s.attributes[i];
      out.attribute({a.name, a.nameLength}, a.value);
    }
    if (n.firstChild != none) return true;
    out.close();
    return false;
  };
  uint32_t node = root;
  while (true) {
    if (start(nodes[node])) {
      node = nodes[node].firstChild;
      continue;
    }
    // After a last sibling, climbs and closes parents until one has a next sibling or the root is
    // reached. For a root with children b and c: b is written, then c, then the climb from c
    // closes the root and the loop ends.
    while (node != root && nodes[node].next == none) {
      node = nodes[node].parent;
      out.close();
    }
    if (node == root) break;
    node = nodes[node].next;
  }
  return out.finish();
}

}  // namespace cueloom::xml
