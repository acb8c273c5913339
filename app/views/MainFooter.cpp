/*
 * Shows a one-line summary of the language, the delivery and the transcription route at the foot
 * of the main view. It is redrawn from the model on four signals and once at construction, and a
 * one-pixel rule is painted along its top edge.
 */
#include "views/MainFooter.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

MainFooter::MainFooter(DictationModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_language(new QLabel), m_delivery(new QLabel), m_route(new QLabel)
{
    m_language->setObjectName(u"footerLanguage"_s);
    m_delivery->setObjectName(u"footerDelivery"_s);
    m_route->setObjectName(u"footerRoute"_s);
    auto *separator = new QLabel(u"·"_s);
    const TextStyle style{.pixelSize = 10, .colour = Brand::muted()};
    for (QLabel *label : {m_language, separator, m_delivery, m_route})
        style.applyTo(*label);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 17, 0, 0);
    row->setSpacing(7);
    row->addWidget(m_language);
    row->addWidget(separator);
    row->addWidget(m_delivery);
    row->addStretch(1);
    row->addWidget(m_route);

    for (auto signal : {&DictationModel::languageChanged, &DictationModel::autoPasteChanged,
                        &DictationModel::useSubscriptionChanged, &DictationModel::subscriptionChanged})
        connect(&m_model, signal, this, &MainFooter::showSettings);
    showSettings();
}

// Only "de" and "en" have names; any other value reads as automatic, so "fr" gives "Auto
// language".
QString MainFooter::languageTitle(const QString &language)
{
    if (language == u"de"_s)
        return u"German"_s;
    if (language == u"en"_s)
        return u"English"_s;
    return u"Auto language"_s;
}

void MainFooter::showSettings()
{
    m_language->setText(languageTitle(m_model.language()));
    m_delivery->setText(m_model.autoPaste() ? u"Copy & auto-paste"_s : u"Copy to clipboard"_s);
    // In subscription mode, the subscription's remaining description replaces the route text, so
    // the model must hold a subscription then.
    m_route->setText(m_model.useSubscription() ? m_model.subscription()->remainingDescription()
                                               : u"Own key · Audio → xAI Cloud"_s);
}

void MainFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The row's 17-pixel top margin keeps the labels clear of this line.
    painter.fillRect(QRect(0, 0, width(), 1), Brand::line());
}
