// The tree of a document we write: elements with ordered attributes and text, built, reshaped and
// serialised in memory. Names are string literals, kept as pointers; values and texts are copied into
// storage the tree owns, so a document of many thousand elements costs a few large allocations.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cueloom::xml {

class Tree;

// A handle to one element of a tree; empty (false) when nothing was found. Valid as long as its tree.
class Element {
 public:
  Element() = default;
  explicit operator bool() const { return tree_ != nullptr; }

  std::string_view name() const;
  // Adds the attribute after the element's others; a name is a string literal.
  void appendAttribute(const char* name, std::string_view value) const;
  // Removes the first attribute of that name, if any.
  void removeAttribute(std::string_view name) const;
  // The value of the first attribute of that name, if any.
  std::optional<std::string_view> attribute(std::string_view name) const;
  // The attributes in written order.
  std::vector<std::pair<std::string_view, std::string_view>> attributes() const;

  Element appendChild(const char* name) const;
  // Adds a text node as the last child.
  void appendText(std::string_view text) const;
  // The first child element of that name.
  Element child(std::string_view name) const;
  // Moves `node` (with its subtree) from where it stands to the end of this element's children.
  void appendMove(Element node) const;
  // Removes `node` and its subtree.
  void removeChild(Element node) const;

  friend bool operator==(const Element& a, const Element& b) { return a.tree_ == b.tree_ && a.id_ == b.id_; }

 private:
  friend class Tree;
  Element(Tree* tree, uint32_t id) : tree_(tree), id_(id) {}
  Tree* tree_ = nullptr;
  uint32_t id_ = 0;
};

enum class Standalone { unspecified, no };

// Writes a document's text straight into one string, element by element, in exactly the form
// Tree::serialize gives the same elements (see there). An element is opened, given its attributes, then
// its children and texts, and closed. Names are not copied: they must live until the element is closed.
class Writer {
 public:
  // `expectedBytes` is reserved up front, so a document of about that size is never copied as it grows.
  explicit Writer(Standalone standalone = Standalone::unspecified, size_t expectedBytes = 0);

  // Starts an element as the last child of the open one; the first call starts the root, and there is
  // only one.
  void open(std::string_view name);
  // Adds an attribute to the element just opened, before any child or text of it.
  void attribute(std::string_view name, std::string_view value);
  // Adds a text as the last child of the open element.
  void text(std::string_view text);
  // Ends the open element.
  void close();
  // The document; every element must be closed.
  std::string finish();

 private:
  enum class State : uint8_t { startTag, onlyText, children };
  struct Open {
    std::string_view name;
    State state;
    size_t textAt;  // where the only text so far begins
  };
  void beginChild();
  // Room for this many more bytes at the end of the text.
  char* room(size_t bytes) {
    if (buffer_.size() - used_ < bytes) grow(bytes);
    return buffer_.data() + used_;
  }
  void grow(size_t bytes);
  void append(std::string_view bytes) {
    std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }
  void indent(size_t depth);
  void escapedText(std::string_view text);

  std::string buffer_;  // the text so far is its first used_ bytes
  size_t used_ = 0;
  std::vector<Open> open_;
  bool rooted_ = false;
};

class Tree {
 public:
  Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  ~Tree();

  // The root element, created by the first call with its name.
  Element createRoot(const char* name);
  Element root();

  // Reserves room for about this many elements, attributes and bytes of text.
  void reserve(size_t elements, size_t attributes, size_t textBytes);

  // The UTF-8 bytes of the document: the XML declaration (version 1.0, encoding "UTF-8", and
  // standalone="no" when asked), "<!DOCTYPE <root name>>", then the root pretty-printed: one element per
  // line, two spaces of indent per level, an element whose only child is text on one line (white space
  // added inside it would become part of the text). Text and attribute values are escaped; tab, line feed
  // and carriage return in attribute values are written as references, so that they read back as such.
  std::string serialize(Standalone standalone = Standalone::unspecified) const;

 private:
  friend class Element;
  struct Node;
  struct Attribute;
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

}  // namespace cueloom::xml
