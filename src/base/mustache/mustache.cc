/*
 * Turns template text into a tree of elements and renders that tree against a stack of contexts.
 * Parser scans "{{...}}" tags from left to right, appending text, variable, string-table, section
 * and inverted-section elements to the current container. It descends into a section's body when
 * the section opens and climbs back out on an end tag. Partials come from the asset manager and
 * are parsed recursively into the same tree, and parsing throws when nesting, self-inclusion or
 * total partial size pass their limits. Rendering walks the tree in order; sections push contexts
 * to the front, and lookup searches from the front, so inner contexts hide outer names.
 */
#include "base/mustache/mustache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "base/asset_manager.h"
#include "base/logging.h"
#include "base/string_table.h"
#include "base/string_util.h"

namespace mustache {
namespace {

// Returns the value from the first hash map along the stack that holds the name. Null entries and
// contexts that are not hash maps are skipped, so a null root renders with no values.
Object* lookup(const ContextStack& contexts, const std::string& name) {
  for (Object* context : contexts) {
    if (!context || context->kind != Object::kHashMap) continue;
    if (Object* value = static_cast<HashMap*>(context)->get(name)) return value;
  }
  return nullptr;
}

// The integer at the start of `text` as atol reads it (optional sign, then
// digits), held within the range of int.
int read_index(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT_MAX} + 1);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// One Parser serves one top-level parse. depth_, partials_ and partial_text_size_ carry across the
// recursive parses of partials, so the limits apply to the whole template.
class Parser {
 public:
  std::unique_ptr<ContainerElement> parse(const std::string& text) {
    auto root = std::make_unique<ContainerElement>();
    ContainerElement* current = root.get();
    std::vector<ContainerElement*> open;  // the containers of the open sections' parents
    size_t pos = 0;
    while (true) {
      const size_t start = text.find("{{", pos);
      if (start == std::string::npos) {
        // The text after the last tag, possibly empty, becomes the final text element.
        current->append(std::make_unique<TextElement>(text.substr(pos)));
        // Without this, a partial's unclosed sections would keep adding to the depth of the
        // template that includes it.
        depth_ -= static_cast<int>(open.size());  // the sections left open close here
        return root;
      }
      current->append(std::make_unique<TextElement>(text.substr(pos, start - pos)));
      const size_t end = text.find("}}", start + 2);
      // A "{{" with no later "}}" aborts the whole parse.
      if (end == std::string::npos) throw std::length_error("string too long");
      pos = end + 2;

      // For "{{}}" this reads '}', so the tag becomes a variable with an empty name.
      const char type = text[start + 2];
      const bool typed = type == '#' || type == '^' || type == '/' || type == '>' || type == '$';
      const size_t name_start = typed ? start + 3 : start + 2;
      // A typed tag's first byte is skipped and the name is trimmed, so "{{# items }}" names
      // "items".
      std::string name = base::trim(std::string_view(text).substr(name_start, end - name_start));

      switch (type) {
        case '#': {
          enter();
          std::unique_ptr<SectionElement> section = make_section(name);
          ContainerElement* body = section->body();
          current->append(std::move(section));
          // The parent is saved so that the next end tag can return to it.
          open.push_back(current);
          current = body;
          break;
        }
        case '^': {
          enter();
          auto section = std::make_unique<InvertedSectionElement>(std::move(name));
          ContainerElement* body = section->body();
          current->append(std::move(section));
          open.push_back(current);
          current = body;
          break;
        }
        // The end tag's name is not compared with the open section; any end tag closes the
        // innermost one.
        case '/':
          BASE_ASSERT(!open.empty());
          // BASE_ASSERT only writes a FATAL record, so this check is what keeps back() off an
          // empty vector.
          if (open.empty()) break;  // a stray end tag is ignored
          current = open.back();
          open.pop_back();
          --depth_;
          break;
        case '>':
          current->append(parse_partial(name));
          break;
        case '$':
          current->append(std::make_unique<StringTableElement>(std::move(name)));
          break;
        default:
          current->append(std::make_unique<VariableElement>(std::move(name)));
          break;
      }
    }
  }

 private:
  // A section, or a subscript section when the name holds '[' and, after
  // it, a ']' with at least one byte between them.
  static std::unique_ptr<SectionElement> make_section(const std::string& name) {
    const size_t open = name.find('[');
    // The search for ']' starts at open + 2, so "items[]" stays a plain section with that whole
    // name, while "items[2]" becomes a subscript.
    if (open == std::string::npos || name.find(']', open + 2) == std::string::npos)
      return std::make_unique<SectionElement>(name);
    const size_t close = name.find(']', open + 1);
    // The text between '[' and the first ']' is trimmed and read as an integer: "rows[ 3 ]" gives
    // the name "rows" and index 3, and text after ']' is ignored.
    const std::string index = base::trim(std::string_view(name).substr(open + 1, close - open - 1));
    return std::make_unique<SubscriptElement>(base::trim(std::string_view(name).substr(0, open)),
                                              read_index(index));
  }

  std::unique_ptr<ContainerElement> parse_partial(const std::string& name) {
    // Every partial still being parsed counts, so A including B including A is rejected as well as
    // direct self-inclusion.
    if (std::find(partials_.begin(), partials_.end(), name) != partials_.end())
      throw std::runtime_error(fmt::format("Partial \"{}\" includes itself", name));
    enter();
    const std::string text = base::AssetManager::instance().get(name)->to_string();
    // The total counts every inclusion, so one partial included twice counts twice.
    partial_text_size_ += text.size();
    if (partial_text_size_ > kMaxPartialTextSize) {
      throw std::runtime_error(
          fmt::format("Template too large: its partials add up to more than {} bytes", kMaxPartialTextSize));
    }
    // Kept only for the nested parse, so the same partial may be included again in sibling
    // positions.
    partials_.push_back(name);
    std::unique_ptr<ContainerElement> partial = parse(text);
    partials_.pop_back();
    --depth_;
    return partial;
  }

  // One level deeper: a section opens or a partial is included.
  void enter() {
    // Sections count when they open and partials when they are included; each is undone when it
    // closes.
    if (++depth_ > kMaxNestingDepth) {
      throw std::runtime_error(
          fmt::format("Template nested too deeply: more than {} sections and partials inside one another",
                      kMaxNestingDepth));
    }
  }

  std::vector<std::string> partials_;  // the partials being parsed, outermost first
  int depth_ = 0;                      // the sections open and partials being parsed
  size_t partial_text_size_ = 0;       // of every partial read so far
};

}  // namespace

void ContainerElement::render(ContextStack& contexts, std::ostream& out) const {
  for (const auto& child : children_) child->render(contexts, out);
}

void TextElement::render(ContextStack&, std::ostream& out) const { out << text_; }

void VariableElement::render(ContextStack& contexts, std::ostream& out) const {
  Object* value = lookup(contexts, name_);
  // Only plain values print; a name that is unbound or bound to a hash map or array prints
  // nothing.
  if (value && value->kind == Object::kValue) value->render(out);
}

void SectionElement::render(ContextStack& contexts, std::ostream& out) const {
  Object* value = lookup(contexts, name_);
  if (!value) return;
  switch (value->kind) {
    case Object::kHashMap:
      // A hash map becomes the innermost context for one pass over the body.
      contexts.push_front(value);
      body_.render(contexts, out);
      contexts.pop_front();
      break;
    case Object::kArray: {
      const Array* items = static_cast<Array*>(value);
      // The body renders once per item, with each item in turn as the innermost context; an empty
      // array renders nothing.
      for (size_t i = 0; i < items->size(); ++i) {
        contexts.push_front(items->get(i));
        body_.render(contexts, out);
        contexts.pop_front();
      }
      break;
    }
    default:
      // Any other kind renders the body once with no new context, whatever the value holds.
      body_.render(contexts, out);
      break;
  }
}

void SubscriptElement::render(ContextStack& contexts, std::ostream& out) const {
  Object* value = lookup(contexts, name_);
  // Renders nothing for a missing or non-array name, a negative or out-of-range index, or a null
  // item; otherwise renders once with the item as context.
  if (!value || value->kind != Object::kArray || index_ < 0) return;
  const Array* items = static_cast<Array*>(value);
  if (static_cast<size_t>(index_) >= items->size()) return;
  Object* item = items->get(static_cast<size_t>(index_));
  if (!item) return;
  contexts.push_front(item);
  body_.render(contexts, out);
  contexts.pop_front();
}

void InvertedSectionElement::render(ContextStack& contexts, std::ostream& out) const {
  // Renders only when the name is bound nowhere in the stack; any bound value, even an empty
  // array, suppresses the body.
  if (!lookup(contexts, name_)) body_.render(contexts, out);
}

void StringTableElement::render(ContextStack&, std::ostream& out) const {
  // The key is formatted with four empty arguments.
  out << base::StringTable::instance().format(key_, "", "", "", "");
}

std::unique_ptr<ContainerElement> parse(const std::string& text) { return Parser().parse(text); }

std::string render(const std::string& text, Object* root) {
  std::unique_ptr<ContainerElement> tree = parse(text);
  // root is the only starting context; exceptions from parsing propagate to the caller.
  ContextStack contexts{root};
  std::ostringstream out;
  tree->render(contexts, out);
  return out.str();
}

}  // namespace mustache
