/*
 * Feeds Markdown through render_release_notes and compares the resulting blocks, then covers
 * escape_markdown and resolve_notes_link. Most renderer cases are table rows handed to check,
 * which compares with same and prints both sides with show on a mismatch. A block carries its text
 * twice, as markdown for display and as plain with the marks removed, while its size and code flag
 * follow from the kind of block. Literal rendering of code and hostile input are tested through
 * general properties, because spelling out each result would be impractical.
 */
#include "update/notes.h"

#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "base/text.h"
#include "update/release.h"

namespace morvanta {
namespace {

// The UTF-8 bytes of the bullet U+2022 and a space. It opens each list item in the plain text, in
// numbered lists too.
const std::string kBullet = "\xE2\x80\xA2 ";
// The em dash U+2014, which replaces a thematic break in both the markdown and the plain text.
const std::string kRule = "\xE2\x80\x94";

// The square brackets around each text make leading and trailing line breaks visible in a failure
// message.
std::string show(const std::vector<RenderedNoteBlock>& blocks) {
  std::string out;
  for (const auto& b : blocks) {
    out += "{markdown=[" + b.markdown + "] plain=[" + b.plain + "] size=" + std::to_string(b.size) +
           (b.code ? " code" : "") + "}\n";
  }
  return out;
}

struct NotesCase {
  const char* what;
  std::string input;
  std::vector<RenderedNoteBlock> expected;
};

// Compares field by field, so a field added to RenderedNoteBlock goes unnoticed by these tests
// until it is added here. The length check comes first because the loop indexes both lists.
bool same(const std::vector<RenderedNoteBlock>& a, const std::vector<RenderedNoteBlock>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].markdown != b[i].markdown || a[i].plain != b[i].plain || a[i].size != b[i].size ||
        a[i].code != b[i].code)
      return false;
  }
  return true;
}

// EXPECT lets the remaining cases run after a mismatch, and the trace names the case that failed.
void check(const std::vector<NotesCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = render_release_notes(c.input);
    EXPECT_TRUE(same(got, c.expected)) << "got:\n" << show(got) << "expected:\n" << show(c.expected);
  }
}

// Level 1 gives size 25, level 2 gives 20, and the deeper levels tested give 16. The markdown
// loses the opening number signs but keeps a closing run or a setext underline: "## Fixes ##"
// becomes "Fixes ##" in markdown and "Fixes" in plain.
TEST(RenderReleaseNotes, Headings) {
  check({
      {"level 2", "## Fixes", {{"Fixes", "Fixes", 20, false}}},
      {"level 1", "# Launcher 0.2.29\n", {{"Launcher 0.2.29", "Launcher 0.2.29", 25, false}}},
      {"level 3", "### Three", {{"Three", "Three", 16, false}}},
      {"level 4", "#### Four", {{"Four", "Four", 16, false}}},
      {"level 6", "###### Six", {{"Six", "Six", 16, false}}},
      {"closing sequence stays", "## Fixes ##\n", {{"Fixes ##", "Fixes", 20, false}}},
      {"closing sequence, then a paragraph", "## Fixes ##\nText\n",
       {{"Fixes ##", "Fixes", 20, false}, {"Text", "Text", 13, false}}},
      {"setext level 1 keeps its underline", "Title\n=====\n", {{"Title\n=====", "Title", 25, false}}},
      {"setext level 2", "Sub\n---\n\nNext", {{"Sub\n---", "Sub", 20, false}, {"Next", "Next", 13, false}}},
      {"setext followed directly by a paragraph", "Title\n=====\nnext para\n",
       {{"Title\n=====", "Title", 25, false}, {"next para", "next para", 13, false}}},
      {"setext over two lines", "Two\nlines\n===\n", {{"Two\nlines\n===", "Two\nlines", 25, false}}},
      {"angle brackets and inline code", "## Use `<b>` now", {{"Use `&lt;b&gt;` now", "Use <b> now", 20, false}}},
  });
}

// The markdown is the source text with angle brackets turned into entities. An ampersand is left
// alone, so an existing &amp; is not escaped twice; in plain it becomes a single &.
TEST(RenderReleaseNotes, ParagraphsAndInlines) {
  // A body that holds just a link definition has no visible content of its own, so the whole input
  // is expected back, with its punctuation escaped in markdown and unchanged in plain.
  check({
      {"empty", "", {}},
      {"only white space", " \n\n\t\r\n  ", {}},
      {"angle brackets", "1 < 2 > 0", {{"1 &lt; 2 &gt; 0", "1 < 2 > 0", 13, false}}},
      {"inline spans keep their source, plain drops the marks",
       "Use `a<b`, **bold**, ~~old~~ &amp; [docs](docs/setup.md) ![logo *x*](l.png)",
       {{"Use `a&lt;b`, **bold**, ~~old~~ &amp; [docs](docs/setup.md) ![logo *x*](l.png)",
         "Use a<b, bold, old & docs logo x", 13, false}}},
      {"soft and hard breaks", "one\ntwo  \nthree\\\nfour",
       {{"one\ntwo  \nthree\\\nfour", "one\ntwo\nthree\nfour", 13, false}}},
      {"two paragraphs", "first\n\n\nsecond\n", {{"first", "first", 13, false}, {"second", "second", 13, false}}},
      {"block quote", "> q\n> r\n", {{"&gt; q\n&gt; r", "q\nr\n", 13, false}}},
      {"HTML block", "<!--\nx\n-->\nnext\n",
       {{"&lt;!--\nx\n--&gt;", "<!--\nx\n-->\n", 13, false}, {"next", "next", 13, false}}},
      {"thematic break between paragraphs", "before\n\n---\n\nafter",
       {{"before", "before", 13, false}, {kRule, kRule, 13, false}, {"after", "after", 13, false}}},
      {"thematic break inside a block quote is ignored", "> a\n>\n> ***\n",
       {{"&gt; a\n&gt;\n&gt; ***", "a\n", 13, false}}},
      {"only a link reference definition", "[docs]: docs/setup.md\n",
       {{"\\[docs\\]: docs/setup\\.md\n", "[docs]: docs/setup.md\n", 13, false}}},
  });
}

// A whole list is one block. In plain, a tight item ends with one line break and a loose item with
// two, and the numbers of an ordered list are replaced by bullets.
TEST(RenderReleaseNotes, Lists) {
  check({
      {"tight", "- one\n- two\n", {{"- one\n- two", kBullet + "one\n" + kBullet + "two\n", 13, false}}},
      {"loose", "- one\n\n- two\n",
       {{"- one\n\n- two", kBullet + "one\n\n" + kBullet + "two\n\n", 13, false}}},
      {"ordered, then a paragraph", "1. one\n2. two\n\nend",
       {{"1. one\n2. two", kBullet + "one\n" + kBullet + "two\n", 13, false}, {"end", "end", 13, false}}},
      {"item with a code block", "- a\n\n      code\n",
       {{"- a\n\n      code", kBullet + "a\ncode\n\n", 13, false}}},
  });
}

// The text has to end with its own line break, or the closing fence would not start a line. Three
// backquotes suffice only while the text has no such run, which is why the longer fence below is
// written out by hand.
std::string fenced(const std::string& text) { return "```\n" + text + "```"; }

TEST(RenderReleaseNotes, CodeBlocksAndTables) {
  // Follows each cell, the last one included, so the expected rows end in spaces.
  const std::string bar = "  |  ";
  const std::string table = "A" + bar + "B" + bar + "\n1" + bar + "2" + bar + "\n";
  const std::string one_column = "A" + bar + "\n1" + bar + "\n";
  // The widest first cell has 10 characters but 11 bytes, as its accented letter takes two.
  // Setting therefore gets three spaces and fps seven; padding by bytes would add one more.
  // Default makes the second column 7 wide, so the empty cell becomes seven spaces.
  const std::string aligned = "Setting   " + bar + "Default" + bar + "\n" +  //
                              "fps       " + bar + "60     " + bar + "\n" +  //
                              "r\xC3\xA9solution" + bar + "       " + bar + "\n";
  // Fenced text is literal, so a less-than sign stays as it is here, unlike in paragraphs.
  // Indented code and tables come back fenced as well, and a language name such as sh is dropped.
  check({
      {"fenced code", "```\nx*2\n```\n", {{fenced("x*2\n"), "x*2\n", 13, true}}},
      {"less-than in code", "```sh\na<b\n```", {{fenced("a<b\n"), "a<b\n", 13, true}}},
      {"indented code", "    let x = (1);\n", {{fenced("let x = (1);\n"), "let x = (1);\n", 13, true}}},
      {"table", "| A | B |\n|---|---|\n| 1 | 2 |\n", {{fenced(table), table, 13, true}}},
      {"code right after a table", "| A |\n|---|\n| 1 |\n```\nx<y\n```\nafter\n",
       {{fenced(one_column), one_column, 13, true},
        {fenced("x<y\n"), "x<y\n", 13, true},
        {"after", "after", 13, false}}},
      {"table interrupting a paragraph", "*x*\ny\n| A |\n|---|\n| 1 |\n\n## After\n",
       {{"*x*\ny", "x\ny", 13, false}, {fenced(one_column), one_column, 13, true}, {"After", "After", 20, false}}},
      {"backquotes inside lengthen the fence", "~~~\na ``` b\n~~~\n",
       {{"````\na ``` b\n````", "a ``` b\n", 13, true}}},
      // Cells are padded to their column's widest cell, counted in characters.
      {"columns line up", "| Setting | Default |\n|---|---|\n| fps | 60 |\n| r\xC3\xA9solution | |\n",
       {{fenced(aligned), aligned, 13, true}}},
  });
}

// What the view's Markdown renderer makes of a code block or table must be the
// block's own text, every line and character kept.
TEST(RenderReleaseNotes, CodeBlocksAndTablesRenderLiterally) {
  // Covers the four characters that cmark escapes in code text. One pass over the source keeps the
  // ampersand of an inserted entity from being escaped again.
  const auto html_escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '&') out += "&amp;";
      else if (c == '"') out += "&quot;";
      else out += c;
    }
    return out;
  };
  const std::vector<std::string> inputs = {
      "```\nif (a < b && c > d) {\n    return x * 2;  // *not* emphasis\n}\n```\n",
      "```\n&lt; stays &amp; literal \\ [link](x) <b>html</b>\n\n\n  two blank lines above\n```\n",
      "    indented\n      more\n\tand a tab\n",
      "````\n``` inside\n````\n",
      "| Key | Value |\n|---|---|\n| `a<b` | **x** \\| y |\n| - | # |\n",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const auto blocks = render_release_notes(input);
    // Stops the test here, because the lines below read blocks[0].
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].code);
    char* html = cmark_markdown_to_html(blocks[0].markdown.data(), blocks[0].markdown.size(), CMARK_OPT_DEFAULT);
    // cmark returns a string the caller must free, so it is copied before the release.
    const std::string rendered = html;
    std::free(html);
    // The bare code tag also requires a fence without a language name, which cmark would turn into
    // a class attribute.
    EXPECT_EQ(rendered, "<pre><code>" + html_escaped(blocks[0].plain) + "</code></pre>\n");
  }
}

// The markdown of headings, paragraphs and lists keeps the line ends of the source, while plain
// has line feeds only: "Text one\rtwo" becomes "Text one\ntwo". Code is fenced anew, so it has
// line feeds in both.
TEST(RenderReleaseNotes, CarriageReturnLineEnds) {
  check({
      {"lone CR", "## Fixes\r\rText one\rtwo\r",
       {{"Fixes", "Fixes", 20, false}, {"Text one\rtwo", "Text one\ntwo", 13, false}}},
      {"CR LF", "- one\r\n- two\r\n\r\nTitle\r\n===\r\n",
       {{"- one\r\n- two", kBullet + "one\n" + kBullet + "two\n", 13, false}, {"Title\r\n===", "Title", 25, false}}},
      {"CR LF code", "```\r\na\r\n```\r\n", {{fenced("a\n"), "a\n", 13, true}}},
  });
}

// Deep nesting would exhaust the stack of code that recurses once per level, and long delimiter
// runs expose quadratic matching. The checks ask for at least one block, valid UTF-8 and no raw
// less-than sign. That last check holds because no input here puts one inside a code block, where
// it would be kept.
TEST(RenderReleaseNotes, HostileInputNeverBreaks) {
  const std::vector<std::pair<const char*, std::string>> inputs = {
      {"deep block quotes", std::string(100'000, '>') + " x"},
      {"deep lists", [] {
         // The indent climbs from 0 to 78 spaces in steps of two and then drops back to 0, 500
         // times over.
         std::string s;
         for (int i = 0; i < 20'000; ++i) s += std::string(static_cast<std::size_t>(i % 40) * 2, ' ') + "- x\n";
         return s;
       }()},
      {"brackets", std::string(200'000, '[') + std::string(200'000, ']')},
      {"emphasis runs", std::string(200'000, '*') + "a" + std::string(200'000, '_')},
      {"huge body", [] {
         // Whole pieces are appended until the length reaches 4,000,000 bytes, so the last one may
         // run past it.
         std::string s;
         while (s.size() < 4'000'000) s += "Paragraph with `code` and <tags> & [links](x).\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
         return s;
       }()},
      {"NUL, invalid UTF-8 and a byte-order mark", std::string("\xEF\xBB\xBF# T\0tle\n\xFF\xFE text\n", 19)},
  };
  for (const auto& [what, input] : inputs) {
    SCOPED_TRACE(what);
    const auto blocks = render_release_notes(input);
    ASSERT_FALSE(blocks.empty());
    for (const auto& b : blocks) {
      EXPECT_TRUE(is_valid_utf8(b.markdown));
      EXPECT_TRUE(is_valid_utf8(b.plain));
      EXPECT_EQ(b.markdown.find('<'), std::string::npos);
    }
  }
  // The length is given because the text contains a NUL, where a string built from the literal
  // alone would end. It counts 3 bytes for the byte-order mark, 3 for "# T", 1 for the NUL, 3 for
  // "tle" and 1 for the line break, 11 in all. The mark must vanish, or the line would not be a
  // heading, and the NUL must become U+FFFD.
  const auto heading = render_release_notes(std::string("\xEF\xBB\xBF# T\0tle\n", 11));
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading[0].markdown, "T\xEF\xBF\xBDtle");
  EXPECT_EQ(heading[0].size, 25);
}

TEST(EscapeMarkdown, EscapesExactlyTheEighteenCharacters) {
  EXPECT_EQ(escape_markdown("\\`*_{}[]()#+-.!|<>"),
            "\\\\\\`\\*\\_\\{\\}\\[\\]\\(\\)\\#\\+\\-\\.\\!\\|\\<\\>");
  // Other punctuation, white space and multi-byte characters pass through unchanged.
  EXPECT_EQ(escape_markdown("a~b=c:\"d\" 'e' $f% & \xC3\xA9\xE2\x80\xA2\n\t"),
            "a~b=c:\"d\" 'e' $f% & \xC3\xA9\xE2\x80\xA2\n\t");
  EXPECT_EQ(escape_markdown(""), "");
}

TEST(ResolveNotesLink, AbsoluteRelativeFolderAndOtherLinks) {
  // The expected addresses are built from the same function, so they follow a change of the
  // repository address.
  const std::string web(repository_web_address());
  struct Case {
    std::string link;
    std::optional<std::string> expected;
  };
  // Relative links resolve against /blob/main/, so "../README.md" climbs out of main, while a path
  // ending in a slash goes to /tree/main/. Absolute web links are normalised: scheme and host in
  // lower case, the default port 443 dropped and "/a/./b/../c" reduced to "/a/c". Other schemes
  // give no address.
  const std::vector<Case> cases = {
      {"docs/setup.md", web + "/blob/main/docs/setup.md"},
      {"docs/", web + "/tree/main/docs/"},
      {"", web + "/blob/main/"},
      {"#top", web + "/blob/main/#top"},
      {"./CHANGES.md?plain=1", web + "/blob/main/CHANGES.md?plain=1"},
      {"../README.md", web + "/blob/README.md"},
      {"https://Example.COM:443/a/./b/../c?q#f", "https://example.com/a/c?q#f"},
      {"HTTP://example.com", "http://example.com/"},
      {"mailto:team@example.com", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://example.com/file", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(resolve_notes_link(c.link), c.expected);
  }
}

}  // namespace
}  // namespace morvanta
