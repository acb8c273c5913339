#pragma once

#include "Clipboard.h"

#include <QByteArray>
#include <QList>
#include <QObject>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;

namespace platform {

class WaylandConnection;

// The clipboard through the compositor's data control, which needs neither a window nor the
// keyboard focus: the program owns the selection and hands the text to every program that pastes
// it, for as long as nobody else copies something. A text counts as copied only once the
// compositor has announced the program's own selection as the seat's. GUI thread only.
class DataControlClipboard final : public QObject, public Clipboard
{
public:
    // `connection` must offer data control and a seat, and outlive the clipboard.
    explicit DataControlClipboard(WaylandConnection &connection);
    ~DataControlClipboard() override;

    void clear() override;
    // Waits, boundedly, for the compositor's word on the new selection.
    bool writeText(const QString &text) override;

    // Whether the seat's selection is still the text this program put there last.
    bool ownsSelection() const { return m_source != nullptr && m_announced; }

private:
    struct Offer;

    void dropSource();
    void takeSelection(Offer *offer);

    static void dataOffer(void *data, zwlr_data_control_device_v1 *device, zwlr_data_control_offer_v1 *offer);
    static void selection(void *data, zwlr_data_control_device_v1 *device, zwlr_data_control_offer_v1 *offer);
    static void finished(void *data, zwlr_data_control_device_v1 *device);
    static void primarySelection(void *data, zwlr_data_control_device_v1 *device, zwlr_data_control_offer_v1 *offer);
    static void send(void *data, zwlr_data_control_source_v1 *source, const char *mimeType, int32_t fd);
    static void cancelled(void *data, zwlr_data_control_source_v1 *source);

    WaylandConnection &m_connection;
    zwlr_data_control_device_v1 *m_device = nullptr;
    zwlr_data_control_source_v1 *m_source = nullptr;
    QByteArray m_text;
    // A type offered only by this program's current source: seeing it in the seat's selection
    // tells that the compositor took that source.
    QByteArray m_ownType;
    bool m_announced = false;
    Offer *m_selection = nullptr;
    Offer *m_primary = nullptr;
};

}
