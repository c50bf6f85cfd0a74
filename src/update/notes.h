#pragma once
// Release notes: Markdown turned into the blocks the release-notes view draws,
// the escaping that makes text display literally, and where a clicked link leads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvanta {

struct RenderedNoteBlock {
  std::string markdown;  // for the view's styled-text renderer; "<" and ">" as entities
  std::string plain;     // shown unstyled when `markdown` cannot be rendered
  std::int32_t size = 13;  // 25, 20, 16 for headings of level 1, 2, 3-6; else 13
  bool code = false;       // code blocks and tables: monospaced on a dark background
};

// One block per top-level Markdown block, in source order. Never fails; text
// of only white space gives no block at all.
std::vector<RenderedNoteBlock> render_release_notes(std::string_view markdown);

// Every character of \ ` * _ { } [ ] ( ) # + - . ! | < > preceded by a backslash.
std::string escape_markdown(std::string_view text);

// An absolute http(s) address for a link written in the notes: absolute links
// as they are, relative ones against the repository's web pages; none otherwise.
std::optional<std::string> resolve_notes_link(std::string_view link);

}  // namespace morvanta
