/*
 * Holds an editable QTextEdit and a LiveTranscriptView in a stacked layout and shows one at a
 * time. setLive carries the text across when the mode changes. showText sends new text to
 * whichever view is showing. The m_applying flag keeps programmatic replacements from being
 * reported through `edited`, so the signal fires only for the user's changes.
 */
#include "views/kit/TranscriptEditor.h"

#include "views/kit/DocumentText.h"
#include "views/kit/LiveTranscriptView.h"
#include "views/kit/TextStyle.h"

#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {
constexpr int lineSpacing = 7;
}

TranscriptEditor::TranscriptEditor(QWidget *parent)
    : QWidget(parent), m_editor(new QTextEdit), m_live(new LiveTranscriptView), m_stack(new QStackedLayout(this))
{
    const QFont font = TextStyle{.pixelSize = 18}.font();
    // Both views get the same font, accessible name and transparent base, so switching between
    // them does not change how the text looks.
    for (QWidget *view : {static_cast<QWidget *>(m_editor), static_cast<QWidget *>(m_live)}) {
        view->setFont(font);
        view->setAccessibleName(u"Transcript"_s);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        view->setPalette(palette);
    }
    m_editor->setObjectName(u"transcriptEditor"_s);
    m_live->setObjectName(u"liveTranscript"_s);
    // Pasted rich text is inserted as plain text.
    m_editor->setAcceptRichText(false);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->document()->setDocumentMargin(0);
    // Tab moves the focus on instead of inserting a tab character.
    m_editor->setTabChangesFocus(true);
    m_live->setLineSpacing(lineSpacing);
    m_live->setFocusPolicy(Qt::NoFocus);
    // Applied once at construction so the first paragraph of the empty document already has the
    // extra spacing.
    applyLineSpacing();

    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_editor);
    m_stack->addWidget(m_live);

    // textChanged also fires for programmatic changes; the flag filters those out.
    connect(m_editor, &QTextEdit::textChanged, this, [this] {
        if (!m_applying)
            Q_EMIT edited(editorText());
    });
}

bool TranscriptEditor::isLive() const { return m_stack->currentWidget() == m_live; }

void TranscriptEditor::setLive(bool live)
{
    // The enabled state is set before the early return, so it is applied even when the mode is
    // already the one asked for.
    m_editor->setEnabled(!live);
    if (live == isLive())
        return;
    if (live) {
        // Going live seeds the live view with the editor's current text.
        m_live->setText(editorText());
        m_stack->setCurrentWidget(m_live);
    } else {
        // Coming back, only the part that differs is replaced, so the editor's cursor and
        // selection survive the switch.
        replaceDifference(m_live->text());
        m_stack->setCurrentWidget(m_editor);
    }
}

void TranscriptEditor::showText(const QString &text)
{
    if (isLive())
        m_live->setText(text);
    else
        replaceDifference(text);
}

QString TranscriptEditor::editorText() const { return DocumentText::plainText(*m_editor->document()); }

void TranscriptEditor::replaceDifference(const QString &text)
{
    m_applying = true;
    QTextCursor userCursor = m_editor->textCursor();
    // The cursor handed to DocumentText::replaceDifference is set back on the editor only when the
    // call returns true, and the spacing is then applied again to cover any new paragraphs.
    if (DocumentText::replaceDifference(*m_editor->document(), text, userCursor)) {
        m_editor->setTextCursor(userCursor);
        applyLineSpacing();
    }
    m_applying = false;
}

void TranscriptEditor::applyLineSpacing()
{
    // Every paragraph, including those the user starts, keeps the extra space between lines.
    QTextBlockFormat format;
    // LineDistanceHeight adds 7 pixels between lines instead of setting a fixed line height.
    format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor all(m_editor->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
}
