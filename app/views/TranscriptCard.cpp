/*
 * Builds a card that shows a DictationModel's transcript. It has a title row with the input level
 * and clock, a text area where a placeholder lies over the editor, and a footer with the word
 * count and the copy button. Edits and copy clicks go to the model. The model's phase, busy,
 * transcript, clock and level signals come back through showPhase, showEnablement, showTranscript
 * and two lambdas. The constructor ends by running each of these once, so the card matches the
 * model before any signal arrives. The card paints its own rounded background and outline.
 */
#include "views/TranscriptCard.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/LevelMeter.h"
#include "views/kit/SymbolLabel.h"
#include "views/kit/TextButton.h"
#include "views/kit/TranscriptEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {
// The placeholder texts use the muted brand colour at 80% opacity, so they read lighter than the
// muted word count in the footer.
QColor placeholderColour()
{
    QColor colour = Brand::muted();
    colour.setAlphaF(0.8f);
    return colour;
}
}

TranscriptCard::TranscriptCard(DictationModel &model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_title(new SymbolLabel(u"text.alignleft"_s, u"YOUR WORDS"_s,
                              {.pixelSize = 10, .weight = QFont::Medium, .tracking = 1, .colour = Brand::ink()})),
      m_level(new LevelMeter),
      m_clock(new QLabel),
      m_editor(new TranscriptEditor),
      m_placeholder(new QWidget),
      m_placeholderTitle(new QLabel),
      m_placeholderSubtitle(new QLabel),
      m_count(new QLabel),
      m_copy(new TextButton(u"Copy text"_s, {.pixelSize = 12, .colour = Brand::ink()}))
{
    // Object names let these children be found with findChild or matched by name in style sheets.
    m_title->setObjectName(u"cardTitle"_s);
    m_level->setObjectName(u"inputLevel"_s);
    m_clock->setObjectName(u"clock"_s);
    m_placeholder->setObjectName(u"placeholder"_s);
    m_count->setObjectName(u"wordCount"_s);
    m_copy->setObjectName(u"copyText"_s);
    TextStyle{.pixelSize = 12, .colour = Brand::muted(), .monospaced = true}.applyTo(*m_clock);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    // LevelMeter fixes its size at 44 by 6 pixels, so it is centred vertically against the taller
    // title and clock.
    titleRow->addWidget(m_level, 0, Qt::AlignVCenter);
    titleRow->addSpacing(8);
    titleRow->addWidget(m_clock);

    // The placeholder lies over the editor, a little inset, and lets the mouse through.
    TextStyle{.pixelSize = 23, .tracking = -0.5, .colour = placeholderColour()}.applyTo(*m_placeholderTitle);
    TextStyle{.pixelSize = 13, .colour = placeholderColour()}.applyTo(*m_placeholderSubtitle);
    auto *placeholderStack = new QVBoxLayout(m_placeholder);
    placeholderStack->setContentsMargins(5, 8, 0, 0);
    placeholderStack->setSpacing(9);
    placeholderStack->addWidget(m_placeholderTitle);
    placeholderStack->addWidget(m_placeholderSubtitle);
    placeholderStack->addStretch(1);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *textArea = new QWidget;
    textArea->setMinimumHeight(100);
    auto *overlay = new QStackedLayout(textArea);
    // StackAll shows every widget in the stack at once instead of one page at a time; raising the
    // placeholder keeps it drawn above the editor.
    overlay->setStackingMode(QStackedLayout::StackAll);
    overlay->addWidget(m_placeholder);
    overlay->addWidget(m_editor);
    m_placeholder->raise();

    TextStyle{.pixelSize = 11, .colour = Brand::muted()}.applyTo(*m_count);
    m_copy->setSymbol(u"doc.on.doc"_s);
    auto *footerRow = new QHBoxLayout;
    footerRow->addWidget(m_count);
    footerRow->addStretch(1);
    footerRow->addWidget(m_copy);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(23, 23, 23, 23);
    stack->setSpacing(18);
    stack->addLayout(titleRow);
    // The text area takes all spare height, with 100 pixels as its minimum, while the title and
    // footer rows keep their natural height.
    stack->addWidget(textArea, 1);
    stack->addLayout(footerRow);

    // User edits flow into the model; the model's transcriptChanged then calls showTranscript,
    // which hands the text back to the editor through showText.
    connect(m_editor, &TranscriptEditor::edited, &m_model, &DictationModel::setTranscript);
    connect(m_copy, &TextButton::clicked, &m_model, &DictationModel::copy);
    connect(&m_model, &DictationModel::phaseChanged, this, &TranscriptCard::showPhase);
    connect(&m_model, &DictationModel::busyChanged, this, &TranscriptCard::showEnablement);
    connect(&m_model, &DictationModel::transcriptChanged, this, &TranscriptCard::showTranscript);
    // The clock and level need only their one value copied across, so lambdas stand in for
    // separate slots.
    connect(&m_model, &DictationModel::clockChanged, this, [this] { m_clock->setText(m_model.clock()); });
    connect(&m_model, &DictationModel::levelChanged, this, [this] { m_level->setLevel(m_model.level()); });
    // Without these initial calls the card would show nothing for the model's current state until
    // the model next emitted each signal.
    m_clock->setText(m_model.clock());
    showPhase();
    showTranscript();
    showEnablement();
}

void TranscriptCard::showPhase()
{
    // Only the recording phase changes the look: it shows the level meter, the mic symbol and the
    // listening texts. Every other phase gets the idle title and prompt.
    const bool recording = m_model.phase() == Phase::recording;
    m_level->setVisible(recording);
    m_title->setSymbol(recording ? u"mic"_s : u"text.alignleft"_s);
    m_title->setText(recording ? u"LIVE TRANSCRIPT"_s : u"YOUR WORDS"_s);
    m_placeholderTitle->setText(recording ? u"Go on. I’m listening."_s : u"Your next thought goes here."_s);
    m_placeholderSubtitle->setText(recording ? u"Your words appear as you speak."_s
                                             : u"Press your shortcut and speak your mind."_s);
}

void TranscriptCard::showTranscript()
{
    const QString transcript = m_model.transcript();
    m_editor->showText(transcript);
    // The placeholder shows only while the transcript is empty, so typed or dictated text is never
    // covered.
    m_placeholder->setVisible(transcript.isEmpty());
    // An empty transcript shows a tagline instead of "0 words". Otherwise m_words supplies the
    // number that precedes " words".
    m_count->setText(transcript.isEmpty() ? u"One press. Any text field."_s
                                          : QString::number(m_words.countChanged(transcript)) + u" words"_s);
    // The copy button depends on whether the transcript is empty, and a transcript change emits no
    // busyChanged, so enablement is refreshed here too.
    showEnablement();
}

void TranscriptCard::showEnablement()
{
    const bool busy = m_model.busy();
    m_editor->setLive(busy);
    // Copy is enabled only with text and while the model is not busy. For example, busy with text
    // disables it, and idle with an empty transcript also disables it.
    m_copy->setEnabled(!m_model.transcript().isEmpty() && !busy);
}

void TranscriptCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so the antialiased border
    // stays sharp and inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    // The fill comes first so the outline is drawn over its edge.
    painter.fillPath(card, Brand::surface());
    painter.setPen(QPen(Brand::line(), 1));
    painter.drawPath(card);
}
