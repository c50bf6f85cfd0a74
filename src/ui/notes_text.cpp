#include "ui/notes_text.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <vector>

namespace morvanta {

namespace {

const QColor kLinkColour(0xff, 0xb2, 0xd4);
const QString kMonoFamily = QStringLiteral("JetBrains Mono");
const QString kMore = QStringLiteral("…");

// At most the shown number of characters, never splitting a surrogate pair.
QString shown_part(const QString& text, bool* cut) {
  *cut = text.size() > kMaxShownNoteCharacters;
  if (!*cut) return text;
  qsizetype end = kMaxShownNoteCharacters;
  if (text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

struct Edit {
  int position;
  int length;
  QString text;
  QTextCharFormat format;
};

}  // namespace

QString notes_styled_text(const QString& markdown) {
  // The notes arrive with every "<" and ">" as an entity, which keeps HTML out
  // but shows literally in code spans and breaks autolinks. The renderer here
  // takes no HTML at all, so the writer's own characters can go back.
  QString source = markdown;
  source.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  source.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  bool cut = false;
  source = shown_part(source, &cut);
  if (cut) source += kMore;

  QTextDocument document;
  document.setMarkdown(source, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                QTextDocument::MarkdownNoHTML));

  // Markdown that comes out as nothing although it holds text is shown as it
  // was written, unstyled.
  if (document.toPlainText().trimmed().isEmpty() && !source.trimmed().isEmpty()) document.setPlainText(source);

  std::vector<Edit> edits;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QTextCharFormat format = fragment.charFormat();
      QString text = fragment.text();
      bool changed = false;
      if (format.isImageFormat()) {
        text = format.stringProperty(QTextFormat::ImageAltText);
        format.clearProperty(QTextFormat::ObjectType);
        format.clearProperty(QTextFormat::ImageName);
        format.clearProperty(QTextFormat::ImageAltText);
        format.clearProperty(QTextFormat::ImageTitle);
        format.clearProperty(QTextFormat::ImageWidth);
        format.clearProperty(QTextFormat::ImageHeight);
        changed = true;
      }
      if (format.fontFixedPitch()) {
        format.setFontFamilies({kMonoFamily});
        changed = true;
      }
      if (format.isAnchor()) {
        format.setForeground(kLinkColour);
        changed = true;
      }
      if (changed) edits.push_back({fragment.position(), fragment.length(), text, format});
    }
  }
  // From the end, so that earlier positions stay valid.
  QTextCursor cursor(&document);
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
    cursor.setPosition(it->position);
    cursor.setPosition(it->position + it->length, QTextCursor::KeepAnchor);
    cursor.insertText(it->text, it->format);
  }

  // The block's padding is its only margin: no paragraph or list margin at
  // its top or bottom edge.
  for (QTextBlock edge : {document.firstBlock(), document.lastBlock()}) {
    QTextBlockFormat format = edge.blockFormat();
    if (edge == document.firstBlock()) format.setTopMargin(0);
    if (edge == document.lastBlock()) format.setBottomMargin(0);
    cursor.setPosition(edge.position());
    cursor.setBlockFormat(format);
  }

  // The view sets the face and size: the document's own defaults must not win.
  QString html = document.toHtml();
  static const QRegularExpression body_style(QStringLiteral("<body style=\"[^\"]*\">"));
  html.replace(body_style, QStringLiteral("<body>"));
  return html;
}

QString notes_code_text(const QString& markdown) {
  // A fence of three or more backquotes on the first and on the last line.
  const qsizetype first_end = markdown.indexOf(u'\n');
  QString text = markdown;
  if (first_end >= 3) {
    const QString fence = markdown.left(first_end);
    const bool all_backquotes = fence.count(u'`') == fence.size();
    // The text between the fences, without the line break before the last.
    if (all_backquotes && markdown.size() > 2 * first_end && markdown.endsWith(u'\n' + fence)) {
      const qsizetype inner = markdown.size() - 2 * first_end - 2;
      text = inner > 0 ? markdown.mid(first_end + 1, inner) : QString();
    }
  }
  bool cut = false;
  QString shown = shown_part(text, &cut);
  if (cut) shown += u'\n' + kMore;
  return shown;
}

}  // namespace morvanta
