#include "core/xml_tree.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace cueloom::xml {

namespace {
constexpr uint32_t none = UINT32_MAX;
}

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
  size_t nextChunk = 64 * 1024;
  size_t stored = 0;  // bytes of all texts and values

  // A copy of the text that lives as long as the tree.
  std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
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
    if (nodes.size() >= none) throw std::length_error("too many XML nodes");
    nodes.push_back(node);
    return static_cast<uint32_t>(nodes.size() - 1);
  }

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
    c.parent = c.previous = c.next = none;
  }
};

Tree::Tree() : storage_(std::make_unique<Storage>()) {
  storage_->nodes.emplace_back();
}
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;
Tree::~Tree() = default;

void Tree::reserve(size_t elements, size_t attributes, size_t textBytes) {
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
    if (n.name != nullptr && std::string_view(n.name, n.nameLength) == name) return Element(tree_, i);
  }
  return {};
}

void Element::appendMove(Element node) const {
  if (node.tree_ != tree_) throw std::logic_error("an element moves only within its tree");
  for (uint32_t i = id_; i != none; i = tree_->storage_->nodes[i].parent) {
    if (i == node.id_) throw std::logic_error("an element cannot move into itself");
  }
  tree_->storage_->unlink(node.id_);
  tree_->storage_->link(id_, node.id_);
}

void Element::removeChild(Element node) const {
  if (node.tree_ != tree_ || tree_->storage_->nodes[node.id_].parent != id_) return;
  tree_->storage_->unlink(node.id_);
}

namespace {

struct Escapes {
  const char* text[256] = {};
  const char* attribute[256] = {};
  Escapes() {
    const auto both = [&](char c, const char* escape) {
      text[static_cast<unsigned char>(c)] = attribute[static_cast<unsigned char>(c)] = escape;
    };
    both('&', "&amp;");
    both('<', "&lt;");
    both('\r', "&#13;");
    text[static_cast<unsigned char>('>')] = "&gt;";  // also keeps "]]>" out of text
    attribute[static_cast<unsigned char>('"')] = "&quot;";
    // Written raw, tab and line feed would read back as spaces.
    attribute[static_cast<unsigned char>('\t')] = "&#9;";
    attribute[static_cast<unsigned char>('\n')] = "&#10;";
  }
};

const Escapes escapes;

void appendEscaped(std::string& out, std::string_view value, const char* const (&table)[256]) {
  size_t run = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const char* escape = table[static_cast<unsigned char>(value[i])];
    if (escape == nullptr) continue;
    out.append(value.data() + run, i - run);
    out.append(escape);
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

}  // namespace

std::string Tree::serialize(Standalone standalone) const {
  const Storage& s = *storage_;
  const std::vector<Node>& nodes = s.nodes;
  std::string out;
  // Markup and indentation come to about as much again as the texts and values; reserving avoids
  // copying a large document while it grows.
  out.reserve(256 + nodes.size() * 40 + s.attributes.size() * 24 + s.stored);
  out += standalone == Standalone::no ? R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"
                                      : R"(<?xml version="1.0" encoding="UTF-8"?>)";
  const uint32_t root = nodes[0].firstChild;
  if (root == none) return out + "\n";
  out += "\n<!DOCTYPE ";
  out.append(nodes[root].name, nodes[root].nameLength);
  out += ">\n";

  const auto indent = [&](size_t depth) { out.append(depth * 2, ' '); };
  const auto closeTag = [&](const Node& n) {
    out += "</";
    out.append(n.name, n.nameLength);
    out += ">\n";
  };
  // Writes the node; true when its children follow on lines of their own.
  const auto start = [&](const Node& n, size_t depth) {
    indent(depth);
    if (n.name == nullptr) {
      appendEscaped(out, n.text, escapes.text);
      out += '\n';
      return false;
    }
    out += '<';
    out.append(n.name, n.nameLength);
    for (uint32_t i = n.firstAttribute; i != none; i = s.attributes[i].next) {
      const Attribute& a = s.attributes[i];
      out += ' ';
      out.append(a.name, a.nameLength);
      out += "=\"";
      appendEscaped(out, a.value, escapes.attribute);
      out += '"';
    }
    if (n.firstChild == none) {
      out += " />\n";
      return false;
    }
    const Node& first = nodes[n.firstChild];
    if (first.name == nullptr && first.next == none) {
      out += '>';
      appendEscaped(out, first.text, escapes.text);
      closeTag(n);
      return false;
    }
    out += ">\n";
    return true;
  };

  // Iterative, whatever the depth of the tree.
  uint32_t node = root;
  size_t depth = 0;
  while (true) {
    if (start(nodes[node], depth)) {
      node = nodes[node].firstChild;
      ++depth;
      continue;
    }
    while (node != root && nodes[node].next == none) {
      node = nodes[node].parent;
      --depth;
      indent(depth);
      closeTag(nodes[node]);
    }
    if (node == root) break;
    node = nodes[node].next;
  }
  return out;
}

}  // namespace cueloom::xml
