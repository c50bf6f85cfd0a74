#pragma once
// The release-notes view's text: each block's Markdown turned into the styled
// text the view draws, when the block is shown. Only text and links come out:
// pictures become their alternative text (a picture would make the window
// fetch or read whatever address the notes name) and no HTML passes through.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace morvanta {

// More than this many characters of one block are not shown (a "…" follows):
// laying out one long block costs the window about 5 µs per character.
inline constexpr qsizetype kMaxShownNoteCharacters = 20000;

// Styled text (the rich-text subset of the text items) of a block's Markdown.
QString notes_styled_text(const QString& markdown);

// The literal text of a code block, handed over as a fenced block: every
// line as written, with its leading blanks and its "<".
QString notes_code_text(const QString& markdown);

class NotesText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;
  Q_INVOKABLE QString styled(const QString& markdown) const { return notes_styled_text(markdown); }
  Q_INVOKABLE QString code(const QString& markdown) const { return notes_code_text(markdown); }
};

}  // namespace morvanta
