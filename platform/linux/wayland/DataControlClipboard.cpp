/*
 * Serves the seat's clipboard over the wlr data-control protocol: a device bound to the seat
 * receives offers and selection events, and each written text gets a new data source that answers
 * paste requests. A write offers the standard text types plus a per-write unique type, sets the
 * source as the selection, and dispatches until the compositor either reports a selection carrying
 * that unique type or cancels the source. Offer objects gather the types announced for each offer
 * and are owned by the selection or primary slot that last named them. Paste requests hand the
 * written UTF-8 bytes to SelectionTransfer.
 */
#include "DataControlClipboard.h"

#include "SelectionTransfer.h"
#include "WaylandConnection.h"

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <QUuid>

#include <array>
#include <unistd.h>

namespace platform {

namespace {
// The text types programs ask for: the MIME ones of Wayland and the X11 target names Xwayland
// and older toolkits use.
constexpr std::array<const char *, 5> textTypes{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                                 "STRING"};

// Exact byte comparison, so this program's own unique type is never served as text.
bool isTextType(const QByteArray &type)
{
    for (const char *text : textTypes) {
        if (type == text)
            return true;
    }
    return false;
}
}

// An offer the compositor introduced, with the types it announced for it.
struct DataControlClipboard::Offer
{
    explicit Offer(zwlr_data_control_offer_v1 *offer) : proxy(offer)
    {
        // Only collects announced types; ownership is decided later, in the selection events.
        static const zwlr_data_control_offer_v1_listener listener{
            [](void *data, zwlr_data_control_offer_v1 *, const char *mimeType) {
                static_cast<Offer *>(data)->types.append(QByteArray(mimeType));
            }};
        zwlr_data_control_offer_v1_add_listener(proxy, &listener, this);
    }
    ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
    Offer(const Offer &) = delete;
    Offer &operator=(const Offer &) = delete;

    static Offer *of(zwlr_data_control_offer_v1 *offer)
    {
        // A null offer, a cleared selection, maps to no Offer.
        return offer ? static_cast<Offer *>(zwlr_data_control_offer_v1_get_user_data(offer)) : nullptr;
    }

    zwlr_data_control_offer_v1 *proxy;
    QList<QByteArray> types;
};

DataControlClipboard::DataControlClipboard(WaylandConnection &connection) : m_connection(connection)
{
    static const zwlr_data_control_device_v1_listener listener{&DataControlClipboard::dataOffer,
                                                               &DataControlClipboard::selection,
                                                               &DataControlClipboard::finished,
                                                               &DataControlClipboard::primarySelection};
    m_device = zwlr_data_control_manager_v1_get_data_device(m_connection.dataControl(), m_connection.seat());
    zwlr_data_control_device_v1_add_listener(m_device, &listener, this);
    // The seat's current selection arrives first; waiting for it keeps it apart from ours.
    m_connection.roundTrip();
}

DataControlClipboard::~DataControlClipboard()
{
    dropSource();
    delete m_selection;
    delete m_primary;
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    m_connection.flush();
}

void DataControlClipboard::clear()
{
    // After finished the device is gone, and then clearing does nothing.
    if (!m_device || !m_connection.isAlive())
        return;
    // A null source clears the seat's selection.
    zwlr_data_control_device_v1_set_selection(m_device, nullptr);
    dropSource();
    m_connection.flush();
}

bool DataControlClipboard::writeText(const QString &text)
{
    if (!m_device || !m_connection.isAlive())
        return false;
    static const zwlr_data_control_source_v1_listener listener{&DataControlClipboard::send,
                                                               &DataControlClipboard::cancelled};
    // The previous source goes only once the new one is set: the clipboard is never empty between.
    zwlr_data_control_source_v1 *previous = m_source;
    // Reset so that only a selection event for the new source can set it.
    m_announced = false;
    m_text = text.toUtf8();
    // A fresh UUID each time, so an echo of an earlier source's selection cannot count for this
    // one.
    m_ownType = "application/x-voxtrel-selection;id=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    m_source = zwlr_data_control_manager_v1_create_data_source(m_connection.dataControl());
    zwlr_data_control_source_v1_add_listener(m_source, &listener, this);
    for (const char *type : textTypes)
        zwlr_data_control_source_v1_offer(m_source, type);
    zwlr_data_control_source_v1_offer(m_source, m_ownType.constData());
    zwlr_data_control_device_v1_set_selection(m_device, m_source);
    if (previous)
        zwlr_data_control_source_v1_destroy(previous);
    // Either the compositor announces the new selection as ours, or someone else's replaces it.
    m_connection.dispatchUntil([this] { return m_announced || !m_source; });
    // false when the source was cancelled or dispatching ended before the announcement.
    return ownsSelection();
}

void DataControlClipboard::dropSource()
{
    if (m_source)
        zwlr_data_control_source_v1_destroy(m_source);
    m_source = nullptr;
    m_announced = false;
    m_ownType.clear();
}

void DataControlClipboard::takeSelection(Offer *offer)
{
    // The same offer named twice is kept; a different one frees the previous.
    if (m_selection != offer)
        delete m_selection;
    m_selection = offer;
    // Example: after a write, a selection offer listing m_ownType sets it true; another program's
    // selection later sets it false, even before cancelled arrives.
    m_announced = m_source && offer && offer->types.contains(m_ownType);
}

void DataControlClipboard::dataOffer(void *, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    // The Offer registers itself as the proxy's user data, where Offer::of finds it.
    new Offer(offer); // owned from its selection event on
}

void DataControlClipboard::selection(void *data, zwlr_data_control_device_v1 *, zwlr_data_control_offer_v1 *offer)
{
    static_cast<DataControlClipboard *>(data)->takeSelection(Offer::of(offer));
}

void DataControlClipboard::finished(void *data, zwlr_data_control_device_v1 *)
{
    // The seat is gone: nothing can be copied through this device any more.
    auto *self = static_cast<DataControlClipboard *>(data);
    self->dropSource();
    // Nulled so clear, writeText and the destructor skip the destroyed device.
    zwlr_data_control_device_v1_destroy(self->m_device);
    self->m_device = nullptr;
}

void DataControlClipboard::primarySelection(void *data, zwlr_data_control_device_v1 *,
                                            zwlr_data_control_offer_v1 *offer)
{
    auto *self = static_cast<DataControlClipboard *>(data);
    Offer *primary = Offer::of(offer);
    // Same ownership as the selection slot, but without touching m_announced.
    if (self->m_primary != primary)
        delete self->m_primary;
    self->m_primary = primary;
}

void DataControlClipboard::send(void *data, zwlr_data_control_source_v1 *source, const char *mimeType, int32_t fd)
{
    auto *self = static_cast<DataControlClipboard *>(data);
    // A request for a replaced source or a non-text type gets its fd closed at once, so the reader
    // sees the end of the data.
    if (source != self->m_source || !isTextType(QByteArray(mimeType))) {
        ::close(fd);
        return;
    }
    SelectionTransfer::start(fd, self->m_text, self);
}

void DataControlClipboard::cancelled(void *data, zwlr_data_control_source_v1 *source)
{
    // Someone else copied: the selection is no longer this program's.
    auto *self = static_cast<DataControlClipboard *>(data);
    // Only the current source's cancellation drops it.
    if (source == self->m_source)
        self->dropSource();
}

}
