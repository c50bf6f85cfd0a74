// What the release-notes view shows of the blocks the notes converter makes:
// the text as a reader sees it, the links it can click, and that nothing but
// text and links comes through (no HTML, no pictures).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/notes_text.h"
#include "update/notes.h"

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace morvanta {
namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication instance(argc, argv);
  return instance;
}

struct Shown {
  QString text;              // as the reader sees it, blocks joined by "\n"
  std::vector<QString> links;  // the targets a click hands on
  bool pictures = false;
  bool link_colour = true;   // every link in the notes' link pink
};

// A block as the view shows it: its styled text read back the way the text
// item reads it, or the literal text of a code block.
Shown shown(const RenderedNoteBlock& block) {
  const QString markdown = QString::fromStdString(block.markdown);
  Shown out;
  if (block.code) {
    out.text = notes_code_text(markdown);
    return out;
  }
  QTextDocument document;
  document.setHtml(notes_styled_text(markdown));
  out.text = document.toPlainText();
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.isImageFormat()) out.pictures = true;
      if (format.isAnchor()) {
        if (out.links.empty() || out.links.back() != format.anchorHref()) out.links.push_back(format.anchorHref());
        if (format.foreground().color() != QColor(0xff, 0xb2, 0xd4)) out.link_colour = false;
      }
    }
  }
  return out;
}

Shown shown_notes(const std::string& notes) {
  Shown all;
  for (const RenderedNoteBlock& block : render_release_notes(notes)) {
    const Shown one = shown(block);
    if (!all.text.isEmpty()) all.text += u'\n';
    all.text += one.text;
    all.links.insert(all.links.end(), one.links.begin(), one.links.end());
    all.pictures = all.pictures || one.pictures;
    all.link_colour = all.link_colour && one.link_colour;
  }
  return all;
}

TEST(NotesText, ShowsTheTextAsWritten) {
  app();
  struct Case {
    const char* what;
    std::string notes;
    QString text;
  };
  const std::vector<Case> cases = {
      {"heading and paragraph", "## Fixes\n\nSome **bold** and *slanted* text", "Fixes\nSome bold and slanted text"},
      {"angle brackets", "1 < 2 > 0", "1 < 2 > 0"},
      {"inline code keeps its angle brackets", "Use `a<b>` or `x > y`", "Use a<b> or x > y"},
      {"raw HTML is text", "Some <b>bold</b> <img src=x.png> <script>alert(1)</script>",
       "Some <b>bold</b> <img src=x.png> <script>alert(1)</script>"},
      {"HTML block is text", "<div>\n<p>hi</p>\n</div>\n", "<div> <p>hi</p> </div>"},
      {"a picture shows its words", "![the new menu](file:///dev/zero) and ![x](https://example.com/a.png)",
       "the new menu and x"},
      {"invalid UTF-8", "caf\xC3 \xFF ok", QStringLiteral("caf\uFFFD \uFFFD ok")},
      {"list", "- one\n- two\n", QStringLiteral("one\ntwo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Shown s = shown_notes(c.notes);
    EXPECT_EQ(s.text, c.text);
    EXPECT_FALSE(s.pictures);
  }
}

// Code blocks and tables arrive as code: every line, leading blank and
// character as written, and a table's columns lined up.
TEST(NotesText, CodeBlocksLineByLine) {
  app();
  struct Case {
    const char* what;
    std::string notes;
    QString text;
  };
  const std::vector<Case> cases = {
      {"fenced", "```cpp\nif (a < b && c > d) {\n    return x << 2;  // *not* emphasis\n}\n```\n",
       "if (a < b && c > d) {\n    return x << 2;  // *not* emphasis\n}"},
      {"indented, with a tab and blank lines", "    first\n\n\n      second\n    \tthird\n",
       "first\n\n\n  second\n\tthird"},
      {"entities and markup stay literal", "```\n&lt; [link](x) <b>html</b> ```\n```\n",
       "&lt; [link](x) <b>html</b> ```"},
      {"empty", "```\n```\n", ""},
      {"table", "| Setting | Default |\n|---|---|\n| fps | `60` |\n| scale | 1.0 |\n",
       "Setting  |  Default  |  \nfps      |  60       |  \nscale    |  1.0      |  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto blocks = render_release_notes(c.notes);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].code);
    EXPECT_EQ(shown(blocks[0]).text, c.text);
  }
}

TEST(NotesText, LinksAreHandedOnAsWritten) {
  app();
  const Shown s = shown_notes(
      "[docs](docs/setup.md), [top](#top), [js](javascript:alert(1)), [file](file:///etc/passwd), "
      "[web](https://example.com/a/../b?q=1&r=2), <https://autolinked.example>, "
      "[![logo](https://example.com/l.png)](https://example.com/release)");
  const std::vector<QString> expected = {"docs/setup.md", "#top", "javascript:alert(1)", "file:///etc/passwd",
                                         "https://example.com/a/../b?q=1&r=2", "https://autolinked.example"};
  EXPECT_EQ(s.links, expected);
  EXPECT_TRUE(s.link_colour);
  EXPECT_FALSE(s.pictures);
  // A linked picture keeps its words; the toolkit's reader drops the link.
  EXPECT_TRUE(s.text.endsWith(QStringLiteral("logo"))) << s.text.toStdString();
}

TEST(NotesText, LongBlocksAreCut) {
  app();
  const std::string word = "word ";
  std::string paragraph;
  while (paragraph.size() < 8u << 20) paragraph += word;
  const auto blocks = render_release_notes(paragraph + "\n\n```\n" + paragraph + "\n```\n");
  ASSERT_EQ(blocks.size(), 2u);
  QElapsedTimer timer;
  timer.start();
  const Shown text = shown(blocks[0]);
  const Shown code = shown(blocks[1]);
  EXPECT_LE(text.text.size(), kMaxShownNoteCharacters + 1);
  EXPECT_TRUE(text.text.endsWith(QStringLiteral("…")));
  EXPECT_LE(code.text.size(), kMaxShownNoteCharacters + 2);
  EXPECT_TRUE(code.text.endsWith(QStringLiteral("\n…")));
  EXPECT_TRUE(code.text.startsWith(QStringLiteral("word word ")));
  // A surrogate pair is never split at the cut.
  const QString emoji = QString(kMaxShownNoteCharacters - 1, u'a') + QStringLiteral("\U0001F600");
  EXPECT_EQ(notes_code_text(emoji), QString(kMaxShownNoteCharacters - 1, u'a') + QStringLiteral("\n…"));
}

TEST(NotesText, DeepNestingStaysText) {
  app();
  std::string quotes(15000, '>');
  quotes += " deep";
  std::string lists;
  for (int i = 0; i < 120; ++i) lists += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- x\n";
  EXPECT_TRUE(shown_notes(quotes).text.endsWith(QStringLiteral("deep")));
  EXPECT_EQ(shown_notes(lists).text.count(u'x'), 120);
}

}  // namespace
}  // namespace morvanta
