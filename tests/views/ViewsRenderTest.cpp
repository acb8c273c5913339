// Renders the main window's states, the settings sheet's two tabs and a signed-in subscription
// panel offscreen, checks a few pixels that show the look went through, and writes each picture
// as a PNG into the build folder for a person to look at.
#include "RelayServicePeer.h"
#include "subscription/SubscriptionAccount.h"
#include "ViewHarness.h"
#include "views/kit/Brand.h"
#include "views/MainView.h"
#include "views/SettingsView.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds the PNG path inside the folder named by VOXTREL_SCREENSHOT_DIR. mkpath(".") creates that
// folder when it is missing and does nothing when it exists, so every call can run it.
QString screenshotPath(const QString &name)
{
    QDir folder(QStringLiteral(VOXTREL_SCREENSHOT_DIR));
    folder.mkpath(u"."_s);
    return folder.filePath(name + u".png"_s);
}

// Lays the widget out at `size`, lets it settle, and returns what it draws.
QImage render(QWidget &widget, QSize size)
{
    widget.resize(size);
    widget.show();
    // The widget is shown before posted events are drained, so queued layout and polish work has
    // run and the grab sees the final geometry.
    drainPostedEvents();
    // RGB32 drops alpha, so pixelColor comparisons against opaque brand colours are not thrown off
    // by transparency.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void save(const QImage &image, const QString &name)
{
    const QString path = screenshotPath(name);
    // Stops the test and prints the path if the write fails. The read-back on the next line checks
    // that the file decodes at the picture's size.
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    EXPECT_EQ(QImage(path).size(), image.size());
}

bool containsColour(const QImage &image, const QRect &area, const QColor &colour)
{
    // QRect's right() and bottom() are inclusive, so the loops cover every pixel of the area. The
    // first pixel within 2 of the colour ends the search, and an empty area gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (sameColour(image.pixelColor(x, y), colour, 2))
                return true;
    return false;
}

QRect areaOf(const QWidget &widget, const QWidget &root)
{
    // mapTo needs root to be an ancestor of widget. The result is the widget's rectangle in root's
    // coordinates, which are the coordinates of root's grabbed image.
    return QRect(widget.mapTo(&root, QPoint(0, 0)), widget.size());
}

// The name is both the test-name suffix and the screenshot name. setUp drives the harness into the
// state before the view is built.
struct MainState
{
    const char *name;
    std::function<void(ViewHarness &)> setUp;
};

class MainWindowPicture : public testing::TestWithParam<MainState>
{};

TEST_P(MainWindowPicture, IsDrawnInTheLightLookAndSaved)
{
    ViewHarness h;
    h.create(false);
    h.m().setShortcutAvailable(true);
    GetParam().setUp(h);
    // The view is created after setUp, so it opens on whatever phase the model has already
    // reached.
    MainView view(h.m(), h.services());
    const QImage image = render(view, {780, 720});
    ASSERT_EQ(image.size(), QSize(780, 720));

    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white)) << "white background";
    const auto &record = child<QWidget>(view, u"recordButton"_s);
    const QRect button = areaOf(record, view);
    EXPECT_EQ(button.size(), QSize(186, 50));
    // 12 px in from the capsule's left edge, at its vertical centre, lies on the fill and clear of
    // the label.
    EXPECT_TRUE(sameColour(image.pixelColor(button.left() + 12, button.center().y()), Brand::ink()))
        << "the main button is an ink capsule";
    const QRect status = areaOf(child<QWidget>(view, u"status"_s), view);
    // Compares two booleans, so red text without a failure fails the test, and so does a failure
    // without red text.
    EXPECT_EQ(containsColour(image, status, Brand::recording()), h.m().phase() == DictationModel::Phase::failed)
        << "the status text is red exactly after a failure";
    save(image, u"main-"_s + QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(
    States, MainWindowPicture,
    testing::Values(
        MainState{"idle", [](ViewHarness &h) { ASSERT_TRUE(h.m().useKeyForSession(h.apiKey)); }},
        MainState{"recording",
                  [](ViewHarness &h) {
                      h.startRecording();
                      h.serverSends(created);
                      h.speak(4.2);
                      // Moves the fake clock on by the same 4.2 s that was spoken, before the
                      // partial transcript arrives.
                      h.fakes.clock.advance(4200ms);
                      h.serverSends(partial("So the plan for Tuesday is to ship the new onboarding flow and then "
                                            "spend the afternoon on the release notes"));
                  }},
        MainState{"failed",
                  [](ViewHarness &h) {
                      // Unlike the recording case, the server never sends created here, and the
                      // clock is then moved on 15 s.
                      h.startRecording();
                      h.speak(1.5);
                      h.fakes.clock.advance(15s);
                  }}),
    [](const testing::TestParamInfo<MainState> &info) { return std::string(info.param.name); });

TEST(SettingsPicture, BothTabsAreDrawnAndSaved)
{
    ViewHarness h;
    h.create(false);
    ASSERT_TRUE(h.m().useKeyForSession(h.apiKey));
    h.m().setVocabulary(u"Voxtrel\nKubernetes\nDr. Ngozi Okonjo"_s);
    for (auto [tab, name] : {std::pair{SettingsView::dictation, u"settings-dictation"_s},
                             std::pair{SettingsView::account, u"settings-account"_s}}) {
        // Each tab gets a fresh sheet inside the loop, so the second picture carries no state from
        // the first.
        SettingsView sheet(h.m(), h.services());
        sheet.setTab(tab);
        const QImage image = render(sheet, {600, 650});
        ASSERT_EQ(image.size(), QSize(600, 650));
        const QRect selectedTab =
            areaOf(child<QWidget>(sheet, tab == SettingsView::dictation ? u"dictationTab"_s : u"accountTab"_s), sheet);
        // 4 px inside the tab's left edge, at its centre, samples the tab's background rather than
        // its label.
        EXPECT_TRUE(sameColour(image.pixelColor(selectedTab.left() + 4, selectedTab.center().y()), Brand::ink()))
            << "the selected tab is ink";
        save(image, name);
    }
}

TEST(SubscriptionPicture, ASignedInAccountIsDrawnAndSaved)
{
    RelayServicePeer peer;
    RelayServicePeer::Account scripted;
    scripted.status = RelayServicePeer::statusJson(5400);
    peer.setAccount(scripted);
    ViewHarness h;
    h.createWithRelay(peer.baseURL());
    h.m().setUseSubscription(true);
    SubscriptionAccount &account = *h.m().subscription();
    // Waits up to 15000 ms until neither the account nor the catalogue is loading. On timeout it
    // returns false, which the callers' asserts turn into a stop.
    const auto settle = [&account] {
        return processEventsUntil([&account] { return !account.loading() && !account.catalogLoading(); }, 15000);
    };
    account.requestCode(u"ada@example.com"_s);
    ASSERT_TRUE(settle());
    account.verify(u"123456"_s);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(account.signedIn()) << account.message().toStdString();

    SettingsView sheet(h.m(), h.services());
    sheet.setTab(SettingsView::account);
    // This first render only shows the panel, which starts the plan request. Its image is
    // discarded; the render after settling is the one checked and saved.
    render(sheet, {600, 650});
    ASSERT_TRUE(settle()) << "the panel loads the plans when shown";
    const QImage image = render(sheet, {600, 650});
    EXPECT_TRUE(shown(child<QWidget>(sheet, u"accountLines"_s), sheet));
    save(image, u"subscription-signed-in"_s);
}

} // namespace
