// Release-notes conversion: any Markdown gives blocks of valid UTF-8 text with
// a known size, and no raw angle bracket (which the view would take for markup)
// in the styled text outside code blocks.
#include "base/text.h"
#include "fuzz_support.h"
#include "update/notes.h"

using namespace morvanta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown = fuzz::text_of(data, size);
  for (const RenderedNoteBlock& block : render_release_notes(markdown)) {
    FUZZ_CHECK(is_valid_utf8(block.markdown) && is_valid_utf8(block.plain));
    if (!block.code) FUZZ_CHECK(block.markdown.find_first_of("<>") == std::string::npos);
    FUZZ_CHECK(block.size == 25 || block.size == 20 || block.size == 16 || block.size == 13);
  }
  (void)resolve_notes_link(markdown);
  (void)escape_markdown(markdown);
  return 0;
}
