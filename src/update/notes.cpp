#include "update/notes.h"

#include <algorithm>

#include <memory>
#include <mutex>
#include <unordered_map>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "base/text.h"
#include "core/url.h"
#include "update/release.h"

namespace morvanta {

namespace {

constexpr std::string_view kEscapeSet = "\\`*_{}[]()#+-.!|<>";
constexpr std::string_view kBullet = "\xE2\x80\xA2 ";   // U+2022 and a blank
constexpr std::string_view kRule = "\xE2\x80\x94";      // U+2014
constexpr std::string_view kCellSeparator = "  |  ";

// Line starts and content ends of a text, with "\n", "\r\n" and a lone "\r" as
// line ends, as the Markdown parser splits lines. Lines are numbered from 1.
class LineTable {
public:
  explicit LineTable(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n' && text[i] != '\r') continue;
      starts_.push_back(start);
      ends_.push_back(i);
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    starts_.push_back(start);
    ends_.push_back(text.size());
  }
  int count() const { return static_cast<int>(starts_.size()); }
  bool valid(int line) const { return line >= 1 && line <= count(); }
  std::size_t start(int line) const { return starts_[line - 1]; }
  std::size_t end(int line) const { return ends_[line - 1]; }
  // Byte offset of a 1-based byte column, kept inside the line.
  std::size_t at(int line, int column) const {
    const std::size_t offset = start(line) + static_cast<std::size_t>(column > 1 ? column - 1 : 0);
    return offset < end(line) ? offset : end(line);
  }

private:
  std::vector<std::size_t> starts_;
  std::vector<std::size_t> ends_;
};

bool is_blank_line(std::string_view text, const LineTable& lines, int line) {
  for (std::size_t i = lines.start(line); i < lines.end(line); ++i)
    if (text[i] != ' ' && text[i] != '\t') return false;
  return true;
}

// A setext underline: up to three blanks, a run of "=" or of "-", trailing blanks.
bool is_setext_underline(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '=' && line[i] != '-')) return false;
  const char mark = line[i];
  while (i < line.size() && line[i] == mark) ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i == line.size();
}

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool known = false;
};

struct NodePosition {
  int start_line, start_column, end_line;
};

NodePosition position_of(cmark_node* node) {
  return {cmark_node_get_start_line(node), cmark_node_get_start_column(node),
          cmark_node_get_end_line(node)};
}

std::string_view type_name(cmark_node* node) {
  const char* name = cmark_node_get_type_string(node);
  return name ? std::string_view(name) : std::string_view();
}

bool is_table(cmark_node* node) { return type_name(node) == "table"; }

// The source byte span of every top-level block. The parser's end positions
// are unreliable (a setext heading ends a line late, some HTML blocks a line
// early, a paragraph cut short by a table has no position at all), so a block
// is taken to run up to the last non-blank line before the next block starts.
std::unordered_map<cmark_node*, Span> top_level_spans(cmark_node* document, std::string_view text,
                                                      const LineTable& lines) {
  std::vector<cmark_node*> nodes;
  std::vector<NodePosition> pos;
  for (cmark_node* n = cmark_node_first_child(document); n; n = cmark_node_next(n)) {
    nodes.push_back(n);
    pos.push_back(position_of(n));
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!is_table(nodes[i])) continue;
    // The header row is the line above the delimiter row, which is the line above
    // the first body row or, without body rows, the table's last line.
    cmark_node* header = cmark_node_first_child(nodes[i]);
    cmark_node* body = header ? cmark_node_next(header) : nullptr;
    const int delimiter_line =
        body && cmark_node_get_start_line(body) > 0 ? cmark_node_get_start_line(body) - 1 : pos[i].end_line;
    const int header_line = delimiter_line - 1;
    if (!lines.valid(header_line) || header_line == pos[i].start_line) continue;
    if (pos[i].start_line > 0 && header_line < pos[i].start_line) continue;
    // A paragraph the table interrupted keeps the table's reported start.
    if (i > 0 && pos[i - 1].start_line <= 0 && header_line > pos[i].start_line) pos[i - 1] = pos[i];
    pos[i].start_line = header_line;
    pos[i].start_column = 1;
  }

  std::unordered_map<cmark_node*, Span> spans;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodePosition& p = pos[i];
    if (!lines.valid(p.start_line)) continue;
    int last = lines.count();
    for (std::size_t k = i + 1; k < nodes.size(); ++k) {
      if (lines.valid(pos[k].start_line)) {
        last = pos[k].start_line - 1;
        break;
      }
    }
    if (last < p.start_line) last = p.start_line;
    if (cmark_node_get_type(nodes[i]) == CMARK_NODE_HEADING) {
      const std::size_t first = lines.at(p.start_line, p.start_column);
      if (first < text.size() && text[first] == '#') {
        last = p.start_line;  // an ATX heading is one line
      } else {
        for (int l = p.start_line + 1; l <= last; ++l) {
          if (is_setext_underline(text.substr(lines.start(l), lines.end(l) - lines.start(l)))) {
            last = l;
            break;
          }
        }
      }
    }
    while (last > p.start_line && is_blank_line(text, lines, last)) --last;
    Span span;
    span.begin = lines.at(p.start_line, p.start_column);
    span.end = lines.end(last);
    span.known = span.end >= span.begin;
    spans.emplace(nodes[i], span);
  }
  return spans;
}

std::string replace_angle_brackets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// A fenced code block that a CommonMark renderer shows as exactly `text`, line
// by line: the fence is longer than any run of backquotes inside, and nothing
// inside a fence is markup, so no escape or entity is needed.
std::string literal_code_block(std::string_view text) {
  std::size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  std::string out = fence + "\n";
  out.append(text);
  if (!text.empty() && text.back() != '\n') out += '\n';
  return out + fence;
}

// Characters, not bytes: what a monospaced face gives one column each.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// A table as one line per row, each cell followed by the separator and padded
// with blanks to its column's widest cell, so that the columns line up.
std::string aligned_table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], code_points(row[c]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      out += row[c];
      out.append(widths[c] - code_points(row[c]), ' ');
      out += kCellSeparator;
    }
    out += '\n';
  }
  return out;
}

std::string heading_text(std::string_view source) {
  std::string_view t = trim_white(source);
  while (!t.empty() && t.front() == '#') t.remove_prefix(1);
  return std::string(trim_white(t));
}

// The paragraphs of a tight list item are no blocks of their own: the item's
// text follows its bullet directly.
bool in_tight_item(cmark_node* paragraph) {
  cmark_node* item = cmark_node_parent(paragraph);
  if (!item || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
  cmark_node* list = cmark_node_parent(item);
  return list && cmark_node_get_type(list) == CMARK_NODE_LIST && cmark_node_get_list_tight(list);
}

struct ParserDeleter {
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

std::unique_ptr<cmark_node, NodeDeleter> parse_markdown(std::string_view text) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  if (!parser) return nullptr;
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), ext);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return std::unique_ptr<cmark_node, NodeDeleter>(cmark_parser_finish(parser.get()));
}

// The text the parser is handed and the block sources are cut from: valid
// UTF-8, NUL as U+FFFD and no byte-order mark, so that the parser's byte columns
// match this text exactly.
std::string parser_input(std::string_view markdown) {
  std::string text = utf8_lossy(markdown);
  if (text.find('\0') != std::string::npos) {
    std::string cleaned;
    cleaned.reserve(text.size() + 16);
    for (char c : text) {
      if (c == '\0') cleaned += "\xEF\xBF\xBD";
      else cleaned += c;
    }
    text = std::move(cleaned);
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

class NotesConverter {
public:
  NotesConverter(std::string_view source, std::unordered_map<cmark_node*, Span> spans)
      : source_(source), spans_(std::move(spans)) {}

  void block_start(cmark_node* node) {
    if (depth_ == 0) {
      buffer_.clear();
      top_ = node;
      const cmark_node_type type = cmark_node_get_type(node);
      code_block_ = type == CMARK_NODE_CODE_BLOCK;
      table_ = is_table(node);
      heading_ = type == CMARK_NODE_HEADING;
      size_ = 13;
      if (heading_) {
        const int level = cmark_node_get_heading_level(node);
        size_ = level == 1 ? 25 : level == 2 ? 20 : 16;
      }
    }
    if (cmark_node_get_type(node) == CMARK_NODE_ITEM) buffer_ += kBullet;
    if (table_ && type_name(node) == "table_cell") cell_start_ = buffer_.size();
    ++depth_;
  }

  void block_end(cmark_node* node) {
    if (depth_ == 1) {
      finish_top_level();
      depth_ = 0;
      return;
    }
    if (depth_ > 0) --depth_;
    const cmark_node_type type = cmark_node_get_type(node);
    const std::string_view name = type_name(node);
    if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_ITEM || name == "table_row" ||
        name == "table_header") {
      buffer_ += '\n';
      if (table_) rows_.push_back(std::move(row_)), row_.clear();
    } else if (name == "table_cell") {
      if (table_) row_.push_back(buffer_.substr(std::min(cell_start_, buffer_.size())));
      buffer_ += kCellSeparator;
    }
  }

  void text(const char* literal) {
    if (literal) buffer_ += literal;
  }
  void line_break() { buffer_ += '\n'; }

  void thematic_break() {
    if (depth_ == 0) blocks_.push_back({std::string(kRule), std::string(kRule), 13, false});
  }

  std::vector<RenderedNoteBlock> take() { return std::move(blocks_); }

private:
  void finish_top_level() {
    if (table_) {
      buffer_ = aligned_table(rows_);
      rows_.clear();
    }
    if (code_block_ || table_) {
      blocks_.push_back({literal_code_block(buffer_), buffer_, size_, true});
      return;
    }
    std::string text;
    const auto span = spans_.find(top_);
    const bool known = span != spans_.end() && span->second.known;
    if (!known) {
      // No trustworthy source: show what was collected, literally.
      text = escape_markdown(buffer_);
    } else {
      const std::string_view raw =
          source_.substr(span->second.begin, span->second.end - span->second.begin);
      text = heading_ ? heading_text(raw) : std::string(raw);
    }
    blocks_.push_back({replace_angle_brackets(text), buffer_, size_, false});
  }

  std::string_view source_;
  std::unordered_map<cmark_node*, Span> spans_;
  std::vector<RenderedNoteBlock> blocks_;
  std::string buffer_;
  int depth_ = 0;
  cmark_node* top_ = nullptr;
  std::int32_t size_ = 13;
  bool heading_ = false;
  bool code_block_ = false;
  bool table_ = false;
  // A table's cells, row by row, so that its columns can be lined up.
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> row_;
  std::size_t cell_start_ = 0;
};

}  // namespace

std::string escape_markdown(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (kEscapeSet.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::vector<RenderedNoteBlock> render_release_notes(std::string_view markdown) {
  const std::string source = parser_input(markdown);
  if (trim_white(source).empty()) return {};

  std::vector<RenderedNoteBlock> blocks;
  if (auto document = parse_markdown(source)) {
    const LineTable lines(source);
    NotesConverter converter(source, top_level_spans(document.get(), source, lines));
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
    cmark_event_type event;
    while (iter && (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      const cmark_node_type type = cmark_node_get_type(node);
      const bool enter = event == CMARK_EVENT_ENTER;
      switch (type) {
        case CMARK_NODE_DOCUMENT:
          break;
        // Leaves: the iterator reports them once, on entry.
        case CMARK_NODE_CODE_BLOCK:
        case CMARK_NODE_HTML_BLOCK:
          converter.block_start(node);
          converter.text(cmark_node_get_literal(node));
          converter.block_end(node);
          break;
        case CMARK_NODE_THEMATIC_BREAK:
          converter.thematic_break();
          break;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
          converter.text(cmark_node_get_literal(node));
          break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
          converter.line_break();
          break;
        case CMARK_NODE_PARAGRAPH:
          if (in_tight_item(node)) break;
          [[fallthrough]];
        default:
          if ((type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK) {
            if (enter) converter.block_start(node);
            else converter.block_end(node);
          }
          // Inline spans (emphasis, links, images, strikethrough) add nothing themselves.
          break;
      }
    }
    blocks = converter.take();
  }

  if (blocks.empty()) {
    // Only link reference definitions, or the like: show the text literally.
    blocks.push_back({escape_markdown(source), source, 13, false});
  }
  return blocks;
}

std::optional<std::string> resolve_notes_link(std::string_view link) {
  const auto web = [](const Url& url) -> std::optional<std::string> {
    if (url.scheme == "http" || url.scheme == "https") return url.href();
    return std::nullopt;
  };
  if (auto absolute = parse_url(link)) return web(*absolute);

  std::string base_text(repository_web_address());
  base_text += link.ends_with('/') ? "/tree/main/" : "/blob/main/";
  auto base = parse_url(base_text);
  if (!base) return std::nullopt;
  auto resolved = parse_url(link, &*base);
  if (!resolved) return std::nullopt;
  return web(*resolved);
}

}  // namespace morvanta
