/*
 * Shows a small symbol and a wrapped, selectable status text for a DictationModel. The row is
 * refreshed by showState whenever one of six model signals fires. The choice of symbol lives in
 * the static symbolFor, so it can be worked out from a model without a widget. showState stores
 * the result in m_symbol, which shownSymbol returns.
 */
#include "views/StatusRow.h"

#include "session/DictationModel.h"
#include "views/kit/Brand.h"
#include "views/kit/Decoration.h"
#include "views/kit/SymbolIcons.h"
#include "views/kit/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;

namespace {
constexpr int symbolSize = 13;
}

StatusRow::StatusRow(DictationModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_icon(new QLabel), m_status(new QLabel)
{
    m_icon->setObjectName(u"statusIcon"_s);
    m_status->setObjectName(u"status"_s);
    // A fixed icon width keeps the text from shifting sideways when symbols of different widths
    // replace each other.
    m_icon->setFixedWidth(18);
    m_icon->setAlignment(Qt::AlignCenter);
    Decoration::markDecorative(*m_icon);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumHeight(28);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_icon);
    row->addWidget(m_status, 1);

    for (auto signal : {&DictationModel::phaseChanged, &DictationModel::indicatorChanged, &DictationModel::statusChanged,
                        &DictationModel::isLoadingCredentialsChanged, &DictationModel::isWaitingForKeyringChanged,
                        &DictationModel::canRecordChanged})
        connect(&m_model, signal, this, &StatusRow::showState);
    showState();
}

QString StatusRow::symbolFor(const DictationModel &model)
{
    // The order sets precedence: any visible indicator wins, then an hourglass while credentials
    // load or the keyring is awaited, and only then a checkmark or a key depending on canRecord.
    if (model.indicator() != DictationIndicator::hidden)
        return model.indicator().symbol();
    if (model.isLoadingCredentials() || model.isWaitingForKeyring())
        return u"hourglass"_s;
    return model.canRecord() ? u"checkmark.circle"_s : u"key"_s;
}

void StatusRow::showState()
{
    const Phase phase = m_model.phase();
    m_symbol = symbolFor(m_model);
    // The symbol turns red only while recording, and the text turns red only in the failed phase,
    // so the two colours change independently.
    const QColor tint = phase == Phase::recording ? Brand::recording() : Brand::muted();
    // The device pixel ratio is passed so the 13-by-13 symbol can be drawn for the screen's
    // density rather than scaled up.
    m_icon->setPixmap(SymbolIcons::pixmap(m_symbol, tint, {symbolSize, symbolSize}, devicePixelRatioF()));
    TextStyle{.pixelSize = 12, .colour = phase == Phase::failed ? Brand::recording() : Brand::muted()}.applyTo(*m_status);
    m_status->setText(m_model.status());
}
