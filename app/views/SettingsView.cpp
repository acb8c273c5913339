/*
 * Builds the fixed-size, window-modal settings dialog from top to bottom: a header with a title
 * and a close button, a bar of two tab buttons, a divider, a stack of pages, and a footer with the
 * mark and a web site link. The Dictation and Account pages each sit in their own scroll area. The
 * Tab enum values double as indices into the page stack, so setTab alone keeps the checked button
 * and the visible page in step. The first tab depends on whether the model can record at
 * construction time. Each time the dialog is shown, showEvent gives focus to the current page.
 */
#include "views/SettingsView.h"

#include "session/DictationModel.h"
#include "views/AccountSettings.h"
#include "views/DictationSettings.h"
#include "views/kit/Brand.h"
#include "views/kit/RobotMark.h"
#include "views/kit/SymbolButton.h"
#include "views/kit/TabButton.h"
#include "views/kit/TextButton.h"
#include "views/kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A single inset is shared by the header, the tab bar and the footer, so their left and right
// edges line up.
constexpr int padding = 26;

// A 1-pixel line in the hairline colour.
QWidget *divider()
{
    // The line draws nothing by itself; auto-fill with the Window palette colour is what paints
    // the one-pixel strip.
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Brand::line());
    line->setPalette(palette);
    return line;
}

QScrollArea *scrolling(QWidget *page)
{
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Resizable content stretches each page to the viewport width. Together with the horizontal
    // bar turned off, this makes wide content wrap instead of scroll sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar only where there is more below, so it is the cue that there is.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFocusPolicy(Qt::NoFocus); // the controls inside take the Tab key, not the area
    // A thin handle in the muted text colour on no track, so the handle is what reads as one.
    const QColor handle = Brand::muted();
    // The %1 to %3 placeholders take the muted colour's red, green and blue. For a colour (120,
    // 120, 130) the handle becomes rgba(120, 120, 130, 110) at rest and alpha 200 on hover. A zero
    // height on add-line and sub-line removes the arrow buttons.
    area->verticalScrollBar()->setStyleSheet(
            u"QScrollBar:vertical { width: 10px; background: transparent; margin: 4px 2px 4px 0; }"
            "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, 110); border-radius: 3px; min-height: 32px; }"
            "QScrollBar::handle:vertical:hover { background: rgba(%1, %2, %3, 200); }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"_s
                    .arg(handle.red())
                    .arg(handle.green())
                    .arg(handle.blue()));
    area->setWidget(page);
    return area;
}

// The web site's address as a person reads it: without the scheme and a lone trailing slash.
QString readableAddress(const QUrl &url)
{
    // The path is added only when it is not a lone slash. A host h with path "/" gives "h", path
    // "/docs" gives "h/docs", and an empty path gives "h".
    QString address = url.host();
    if (url.path() != u"/"_s)
        address += url.path();
    return address;
}
}

SettingsView::SettingsView(DictationModel &model, const ViewServices &services, QWidget *parent)
    : QDialog(parent), m_model(model), m_services(services)
{
    setObjectName(u"settingsSheet"_s);
    setWindowTitle(u"Settings"_s);
    // Window modality blocks input only to the parent window and its ancestors, not to the whole
    // application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(600, 650);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Brand::ink());
    setPalette(palette);

    // The dictation page is added first and the account page second, which matches dictation = 0
    // and account = 1. setTab relies on that order when it uses the enum value as the stack index.
    m_pages = new QStackedWidget;
    m_dictationPage = new DictationSettings(m_model, m_services);
    m_accountPage = new AccountSettings(m_model, m_services);
    m_pages->addWidget(scrolling(m_dictationPage));
    m_pages->addWidget(scrolling(m_accountPage));

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // makeTabBar creates the tab buttons that setTab dereferences, so it must run before the
    // setTab call at the end of the constructor.
    stack->addWidget(makeHeader());
    stack->addWidget(makeTabBar());
    stack->addWidget(divider());
    stack->addWidget(m_pages, 1);
    stack->addWidget(makeFooter());

    // If the model cannot record yet, the dialog opens on Account.
    setTab(m_model.canRecord() ? dictation : account);
}

void SettingsView::setTab(Tab tab)
{
    m_tab = tab;
    m_dictationTab->setChecked(tab == dictation);
    m_accountTab->setChecked(tab == account);
    // The enum value is the page index, so any new tab needs its page added at the matching
    // position.
    m_pages->setCurrentIndex(tab);
}

void SettingsView::showEvent(QShowEvent *event)
{
    // The base event is handled first. Focus then goes to the current tab's page, so the first
    // focused control is on that page and not the close button.
    QDialog::showEvent(event);
    (m_tab == account ? m_accountPage : m_dictationPage)->setFocus(Qt::OtherFocusReason);
}

QWidget *SettingsView::makeHeader()
{
    auto *header = new QWidget;
    auto *title = new QLabel(u"Your voice. Your setup."_s);
    TextStyle{.pixelSize = 27, .weight = QFont::Medium, .tracking = -1, .colour = Brand::ink()}.applyTo(*title);
    auto *subtitle = new QLabel(u"Make this little shortcut yours."_s);
    TextStyle{.pixelSize = 12, .colour = Brand::muted()}.applyTo(*subtitle);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(7);
    titles->addWidget(title);
    titles->addWidget(subtitle);

    auto *close = new SymbolButton(u"xmark"_s, 12, 30);
    close->setObjectName(u"closeSettings"_s);
    close->setFill(Brand::surface());
    close->setAccessibleName(u"Close settings"_s);
    close->setToolTip(u"Close settings"_s);
    // reject closes the dialog the same way Escape does in a QDialog.
    connect(close, &SymbolButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(padding, padding, padding, padding);
    row->addLayout(titles);
    row->addStretch(1);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *SettingsView::makeTabBar()
{
    auto *bar = new QWidget;
    m_dictationTab = new TabButton(u"Dictation"_s);
    m_accountTab = new TabButton(u"Account"_s);
    m_dictationTab->setObjectName(u"dictationTab"_s);
    m_accountTab->setObjectName(u"accountTab"_s);
    // The tabs show the chosen tab; a click chooses, it does not toggle.
    connect(m_dictationTab, &TabButton::clicked, this, [this] { setTab(dictation); });
    connect(m_accountTab, &TabButton::clicked, this, [this] { setTab(account); });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(padding, 0, padding, 20);
    row->setSpacing(6);
    row->addWidget(m_dictationTab);
    row->addWidget(m_accountTab);
    row->addStretch(1);
    return bar;
}

QWidget *SettingsView::makeFooter()
{
    auto *footer = new QWidget;
    auto *wordmark = new QLabel(u"voxtrel"_s);
    TextStyle{.pixelSize = 12, .weight = QFont::Medium, .colour = Brand::muted()}.applyTo(*wordmark);
    // The link text is the readable form of the web site address with an arrow added; a click
    // opens the full URL.
    auto *site = new TextButton(readableAddress(m_services.webSiteURL) + u" ↗"_s,
                                {.pixelSize = 11, .colour = Brand::muted()});
    site->setObjectName(u"webSiteLink"_s);
    connect(site, &TextButton::clicked, this, [this] { m_services.browser.open(m_services.webSiteURL); });

    auto *row = new QHBoxLayout;
    row->setContentsMargins(padding, 16, padding, 16);
    row->setSpacing(8);
    row->addWidget(new RobotMark(18));
    row->addWidget(wordmark);
    row->addStretch(1);
    row->addWidget(site);
    auto *stack = new QVBoxLayout(footer);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The divider sits above the footer row and separates it from the scrolling pages.
    stack->addWidget(divider());
    stack->addLayout(row);
    return footer;
}
