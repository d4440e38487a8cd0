// A small template engine of the mustache family; the HTML report renders
// through it. The dialect is its own and never escapes anything:
//
//   tag            meaning
//   {{name}}       the scalar under `name` (a map, an array or nothing writes
//                  nothing)
//   {{#name}}      section: over a map, the body once with the map innermost;
//                  over an array, the body once per item with the item
//                  innermost; over any scalar (0 and "" too), the body once;
//                  over nothing, nothing
//   {{#name[i]}}   the body once with item i of the array `name` innermost;
//                  nothing when i is out of range
//   {{^name}}      inverted section: the body only when nothing is found
//   {{/...}}       closes the innermost open section (the name is not read)
//   {{>asset}}     the template asset of that name, from the asset manager
//   {{$key}}       the localized text of the key (no arguments)
//
// A tag runs from "{{" to the first "}}" after it; its name is trimmed of
// blanks and line breaks and compared as a whole ('a.b' is one key). Any
// other tag of other dialects reads as a variable named by its whole text
// ('{{! note}}' looks up '! note'). A name is looked up in the contexts from
// the innermost out; only maps hold names. Text outside tags is copied as it
// is. Sections left open at the end of a template (or of a partial) close
// there.

#ifndef BASE_MUSTACHE_MUSTACHE_H_
#define BASE_MUSTACHE_MUSTACHE_H_

#include <cstddef>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/mustache/object.h"

namespace mustache {

// The contexts of a render, innermost at the front; not owned.
using ContextStack = std::deque<Object*>;

class Element {
 public:
  Element() = default;
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  virtual void render(ContextStack& contexts, std::ostream& out) const = 0;
};

// A sequence of elements: a whole template, a partial or a section's body.
class ContainerElement : public Element {
 public:
  void render(ContextStack& contexts, std::ostream& out) const override;
  void append(std::unique_ptr<Element> element) { children_.push_back(std::move(element)); }
  size_t size() const { return children_.size(); }

 private:
  std::vector<std::unique_ptr<Element>> children_;
};

class TextElement : public Element {
 public:
  explicit TextElement(std::string text) : text_(std::move(text)) {}
  void render(ContextStack& contexts, std::ostream& out) const override;

 private:
  std::string text_;
};

class VariableElement : public Element {
 public:
  explicit VariableElement(std::string name) : name_(std::move(name)) {}
  void render(ContextStack& contexts, std::ostream& out) const override;

 private:
  std::string name_;
};

class SectionElement : public Element {
 public:
  explicit SectionElement(std::string name) : name_(std::move(name)) {}
  void render(ContextStack& contexts, std::ostream& out) const override;
  ContainerElement* body() { return &body_; }

 protected:
  std::string name_;
  ContainerElement body_;
};

class SubscriptElement : public SectionElement {
 public:
  SubscriptElement(std::string name, int index) : SectionElement(std::move(name)), index_(index) {}
  void render(ContextStack& contexts, std::ostream& out) const override;

 private:
  int index_;
};

class InvertedSectionElement : public Element {
 public:
  explicit InvertedSectionElement(std::string name) : name_(std::move(name)) {}
  void render(ContextStack& contexts, std::ostream& out) const override;
  ContainerElement* body() { return &body_; }

 private:
  std::string name_;
  ContainerElement body_;
};

class StringTableElement : public Element {
 public:
  explicit StringTableElement(std::string key) : key_(std::move(key)) {}
  void render(ContextStack& contexts, std::ostream& out) const override;

 private:
  std::string key_;
};

// The most sections and partials that may lie inside one another: rendering
// and destroying the element tree go one call deeper per level.
inline constexpr int kMaxNestingDepth = 256;
// The most bytes of partial text that one parse reads, each partial counted
// as often as it is included: a partial that includes another twice, which
// includes a third twice, and so on, would grow the tree exponentially.
inline constexpr size_t kMaxPartialTextSize = size_t{8} << 20;

// The element tree of a template. Throws std::length_error ("string too
// long") for a "{{" without "}}" after it, the asset manager's
// std::runtime_error for a partial that does not exist, and
// std::runtime_error for a partial that includes itself, for sections and
// partials nested more than kMaxNestingDepth deep and for partials that add
// up to more than kMaxPartialTextSize bytes.
std::unique_ptr<ContainerElement> parse(const std::string& text);

// The template rendered against `root`, which stays the caller's. The
// template and its partials are read anew at every call; the errors of
// parse() and of the localized texts leave it.
std::string render(const std::string& text, Object* root);

}  // namespace mustache

#endif  // BASE_MUSTACHE_MUSTACHE_H_
