/*
 * Builds the account tab: a two-segment picker between the user's own key and a subscription, the
 * subscription card with its note on where audio goes, and the key card. The picker only writes to
 * the model. showState reads busy and useSubscription back and sets the picker's index, which
 * parts are visible or enabled, and the focus proxy. The widgets therefore follow the model
 * whatever changed it. showState runs once at the end of the constructor and again on each
 * busyChanged or useSubscriptionChanged.
 */
#include "views/AccountSettings.h"

#include "session/DictationModel.h"
#include "views/ApiKeyCard.h"
#include "views/kit/Brand.h"
#include "views/kit/FormRow.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/SettingsCard.h"
#include "views/kit/TextStyle.h"
#include "views/SubscriptionView.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AccountSettings::AccountSettings(DictationModel &model, const ViewServices &services, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_provider(new SegmentedControl({u"Bring your own key"_s, u"Subscription"_s})),
      m_subscriptionCard(new SettingsCard(u"A little less setup."_s, u"Let Voxtrel handle the API connection."_s)),
      m_subscriptionNote(new QLabel(u"With a subscription, audio passes through Voxtrel’s server to xAI. The server "
                                    "stores your account and usage, not recordings or transcripts."_s)),
      m_keyCard(new ApiKeyCard(model, services))
{
    m_provider->setObjectName(u"providerPicker"_s);
    m_subscriptionCard->setObjectName(u"subscriptionCard"_s);
    m_subscriptionNote->setObjectName(u"subscriptionNote"_s);
    // Index 1 is the second segment, Subscription, and index 0 means the user's own key. The
    // picker's shown index is not set here: showState sets it when the model emits
    // useSubscriptionChanged.
    connect(m_provider, &SegmentedControl::activated, this, [this](int index) { m_model.setUseSubscription(index == 1); });
    // This dereferences the model's subscription pointer, so the model must already hold a
    // subscription when this tab is built.
    m_subscriptionCard->content().addWidget(new SubscriptionView(*m_model.subscription(), services));
    TextStyle{.pixelSize = 11, .colour = Brand::muted()}.applyTo(*m_subscriptionNote);
    m_subscriptionNote->setWordWrap(true);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);
    stack->addWidget(new FormRow(u"Transcription provider"_s, m_provider));
    stack->addWidget(m_subscriptionCard);
    stack->addWidget(m_subscriptionNote);
    stack->addWidget(m_keyCard);
    stack->addStretch(1);

    connect(&m_model, &DictationModel::busyChanged, this, &AccountSettings::showState);
    connect(&m_model, &DictationModel::useSubscriptionChanged, this, &AccountSettings::showState);
    showState();
}

void AccountSettings::showState()
{
    const bool busy = m_model.busy();
    const bool subscription = m_model.useSubscription();
    m_provider->setCurrentIndex(subscription ? 1 : 0);
    m_provider->setEnabled(!busy);
    m_subscriptionCard->setVisible(subscription);
    m_subscriptionCard->setEnabled(!busy);
    m_subscriptionNote->setVisible(subscription);
    m_keyCard->setVisible(!subscription);
    // Focus goes to the picker in subscription mode and to the key card otherwise, and the key
    // card passes it on to its key field. The cast gives both branches of the conditional the same
    // type.
    setFocusProxy(subscription ? static_cast<QWidget *>(m_provider) : m_keyCard);
}
