/*
 * Assembles the main window's content from top to bottom on a white background, and opens or
 * closes the settings sheet as the model's showSettings value changes. followSettingsRequest is
 * the one place that creates or rejects the sheet. The settings button only sets the model flag,
 * and closing the sheet clears that flag again. The sheet is held in a QPointer, so it reads as
 * null once the dialog has been destroyed.
 */
#include "views/MainView.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/CapsuleBadge.h"
#include "views/kit/RobotMark.h"
#include "views/kit/SymbolButton.h"
#include "views/kit/TextStyle.h"
#include "views/MainFooter.h"
#include "views/RecordingControls.h"
#include "views/SettingsView.h"
#include "views/StatusRow.h"
#include "views/TranscriptCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

MainView::MainView(DictationModel &model, const ViewServices &services, QWidget *parent)
    : QWidget(parent), m_model(model), m_services(services)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(32, 40, 32, 25);
    stack->setSpacing(18);
    stack->addWidget(makeHeader());
    stack->addWidget(makeTagline());
    // Stretch factor 1 gives the transcript card all spare height, while the other rows keep their
    // size hints.
    stack->addWidget(new TranscriptCard(m_model), 1);
    stack->addWidget(new StatusRow(m_model));
    stack->addWidget(new RecordingControls(m_model));
    stack->addWidget(new MainFooter(m_model));

    connect(&m_model, &DictationModel::showSettingsChanged, this, &MainView::followSettingsRequest);
    // A request made before this view existed is followed once the window can carry a sheet.
    if (m_model.showSettings())
        QMetaObject::invokeMethod(this, &MainView::followSettingsRequest, Qt::QueuedConnection);
}

MainView::~MainView()
{
    // Deleting a null pointer does nothing, so this has no effect when no sheet is open.
    delete m_sheet;
}

QDialog *MainView::settingsSheet() const { return m_sheet.data(); }

QWidget *MainView::makeHeader()
{
    auto *header = new QWidget;
    auto *wordmark = new QLabel(u"voxtrel"_s);
    TextStyle{.pixelSize = 24, .weight = QFont::DemiBold, .tracking = -1, .colour = Brand::ink()}.applyTo(*wordmark);
    auto *settings = new SymbolButton(u"slider.horizontal.3"_s, 16, 34);
    settings->setObjectName(u"settingsButton"_s);
    settings->setToolTip(u"Settings"_s);
    settings->setAccessibleName(u"Settings"_s);
    connect(settings, &SymbolButton::clicked, this, [this] { m_model.setShowSettings(true); });

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new RobotMark(30));
    row->addWidget(wordmark);
    row->addStretch(1);
    row->addWidget(new CapsuleBadge(u"GROK VOICE 2.0"_s));
    row->addWidget(settings);
    return header;
}

QWidget *MainView::makeTagline()
{
    auto *tagline = new QWidget;
    auto *headline = new QLabel(u"I’m just a (w)rapper."_s);
    TextStyle{.pixelSize = 38, .weight = QFont::Medium, .tracking = -2, .colour = Brand::ink()}.applyTo(*headline);
    auto *subline = new QLabel(u"Grok does the transcribing. You do the talking."_s);
    TextStyle{.pixelSize = 14, .colour = Brand::muted()}.applyTo(*subline);
    auto *stack = new QVBoxLayout(tagline);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(headline);
    stack->addWidget(subline);
    return tagline;
}

void MainView::followSettingsRequest()
{
    // A sheet opens only when one is requested and none is open, so repeated showSettingsChanged
    // signals never stack a second sheet.
    if (m_model.showSettings() && !m_sheet) {
        auto *sheet = new SettingsView(m_model, m_services, this);
        // The sheet blocks the window, not the program's commands: Quit and Hide answer their
        // keys while it is in front.
        sheet->addActions(window()->actions());
        m_sheet = sheet;
        // The handler clears the pointer first and defers deletion, because the sheet is still
        // inside its own signal. It then clears the model flag only if it is still set, so a close
        // that came from the model does not call the setter again.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            m_sheet = nullptr;
            sheet->deleteLater();
            if (m_model.showSettings())
                m_model.setShowSettings(false);
        });
        sheet->open();
    } else if (!m_model.showSettings() && m_sheet) {
        // Rejecting emits finished, so the handler above clears the pointer and deletes the sheet.
        m_sheet->reject();
    }
}
