#pragma once

#include "ModelHarness.h"
#include "SpeechServicePeer.h"
#include "views/kit/LightAppearance.h"
#include "views/ViewServices.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <stdexcept>

// A real DictationModel on the test doubles, in the light appearance the program uses, with
// what the views need besides it.
class ViewHarness : public ModelHarness
{
public:
    static inline const QUrl webSite{QStringLiteral("https://voxtrel.app")};
    static inline const QUrl console{QStringLiteral("https://console.x.ai")};

    ViewHarness() { LightAppearance::apply(); }

    // The help the sheet shows under the shortcut; empty shows none.
    QString triggerBinding;
    // The desktop's list of command shortcuts; none by default.
    platform::CommandShortcuts *commandShortcuts = nullptr;

    ViewServices services()
    {
        return {fakes.browser, fakes.accessibility, webSite, console, triggerBinding, commandShortcuts};
    }

    // A model whose subscription account talks to a local relay peer at `baseURL`.
    DictationModel &createWithRelay(const QString &baseURL)
    {
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        configuration.apiHost = QStringLiteral("127.0.0.1:9");
        configuration.serviceURL = baseURL;
        configuration.paymentHosts = {QStringLiteral("checkout.stripe.com"), QStringLiteral("billing.stripe.com")};
        configuration.tls = SpeechServicePeer::clientTls();
        model = std::make_unique<DictationModel>(
            fakes.platform(), preferences,
            DictationModel::Options{.persistPreferences = false, .configuration = configuration, .restoreCredential = false,
                                    .credentialLoader = {}});
        return *model;
    }
};

// The child of `root` with this object name; a missing one fails the test.
template<typename T>
T &child(const QObject &root, const QString &name)
{
    T *found = root.findChild<T *>(name);
    if (!found)
        throw std::runtime_error("no child named " + name.toStdString());
    return *found;
}

// Whether the widget is shown when its window is: it and every parent up to `root` are visible
// or would be.
inline bool shown(const QWidget &widget, const QWidget &root)
{
    return widget.isVisibleTo(&root);
}

inline QColor textColour(const QWidget &widget) { return widget.palette().color(QPalette::WindowText); }

// The colour of the most opaque pixel of a label's picture.
inline QColor pictureColour(const QLabel &label)
{
    const QImage image = label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    return QColor(qRed(best), qGreen(best), qBlue(best));
}

inline bool sameColour(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
