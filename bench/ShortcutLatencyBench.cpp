// How long a modifier tap takes from the key's release to the shortcut's action: XTest releases
// the right Super key, the raw event reaches the X11 raw-event monitor, DictationShortcutMonitor
// recognises the tap and calls its action. The floor is the same raw event reaching a bare
// XInput 2 client on a thread of its own, in the same run; "added_median_us" is what the program
// adds on top of it. Then `voxtrel --toggle`, the command a desktop's own key binding runs: from
// the command's start to the running copy's toggle action, against the in-process tap of the same
// run ("added_over_tap_median_us"). Needs an X server: run through bench/shortcut-latency.sh.
#include "BenchFigures.h"
#include "config/ServiceConfiguration.h"
#include "shell/DictationShortcutMonitor.h"

#include "ApplicationEventMonitor.h"
#include "SystemClock.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11HotKeyRegistration.h"
#include "X11LocalEventMonitor.h"
#include "PrivateBus.h"
#include "SessionBusInstances.h"
#include "X11RawEventMonitor.h"
#include "X11TestClient.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include <X11/keysym.h>
#include <xcb/xinput.h>

#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {
// The floor: a client that does nothing but wait for raw key releases and note when they came.
class BareRawClient
{
public:
    explicit BareRawClient(const QByteArray &display) : m_connection(xcb_connect(display.constData(), nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        std::free(xcb_input_xi_query_version_reply(m_connection, xcb_input_xi_query_version(m_connection, 2, 2), nullptr));
        struct
        {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE};
        xcb_input_xi_select_events(m_connection, root, 1, &selection.head);
        xcb_flush(m_connection);
        m_opcode = xcb_get_extension_data(m_connection, &xcb_input_id)->major_opcode;
        m_thread = std::thread([this] { run(); });
    }
    ~BareRawClient()
    {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    // When the next release arrived (waits up to a second for it).
    std::optional<SteadyClock::time_point> nextRelease()
    {
        std::unique_lock lock(m_mutex);
        if (!m_arrived.wait_for(lock, 1s, [this] { return !m_releases.empty(); }))
            return std::nullopt;
        const SteadyClock::time_point arrival = m_releases.front();
        m_releases.pop_front();
        return arrival;
    }

private:
    void run()
    {
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const SteadyClock::time_point now = SteadyClock::now();
                const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
                if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_opcode
                    && generic->event_type == XCB_INPUT_RAW_KEY_RELEASE) {
                    const std::lock_guard lock(m_mutex);
                    m_releases.push_back(now);
                    m_arrived.notify_one();
                }
                std::free(event);
            }
            ::poll(&descriptor, 1, 50);
        }
    }

    xcb_connection_t *m_connection;
    uint8_t m_opcode = 0;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<SteadyClock::time_point> m_releases;
    std::thread m_thread;
};

// The tap's median, for the toggle command's comparison in the same run.
double tapActionMedianUs = 0;

// Lets the event loop run for a while.
void letEventsIn(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void tapToAction(benchmark::State &state)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    std::unique_ptr<platform::X11Connection> connection = platform::X11Connection::open(QString::fromLocal8Bit(display));
    if (!connection) {
        state.SkipWithError("no X server: run through bench/shortcut-latency.sh");
        return;
    }
    platform::X11HotKeyRegistration hotKeys(*connection);
    platform::X11RawEventMonitor rawEvents(*connection);
    platform::ApplicationEventMonitor applicationEvents;
    platform::X11LocalEventMonitor localEvents(applicationEvents, rawEvents);
    platform::X11AccessibilityTrust trust(*connection);
    SystemClock clock;

    std::optional<SteadyClock::time_point> actionAt;
    QEventLoop *waiting = nullptr;
    DictationShortcutMonitor monitor({hotKeys, rawEvents, localEvents, trust, clock});
    QObject::connect(&monitor, &DictationShortcutMonitor::triggered, [&] {
        actionAt = SteadyClock::now();
        if (waiting)
            waiting->quit();
    });
    monitor.start(DictationShortcut::rightCommand);

    BareRawClient bare(display);
    X11TestClient user(QString::fromLocal8Bit(display));
    std::vector<double> added;
    std::vector<double> floor;
    std::vector<double> action;
    for (auto _ : state) {
        user.press(XK_Super_R);
        letEventsIn(5ms); // the press reaches the monitor
        actionAt.reset();
        const SteadyClock::time_point released = SteadyClock::now();
        user.release(XK_Super_R);
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        if (!actionAt)
            loop.exec();
        waiting = nullptr;
        const std::optional<SteadyClock::time_point> bareAt = bare.nextRelease();
        if (!actionAt || !bareAt) {
            state.SkipWithError("a release did not arrive");
            break;
        }
        added.push_back(bench::microseconds(*actionAt - *bareAt));
        floor.push_back(bench::microseconds(*bareAt - released));
        action.push_back(bench::microseconds(*actionAt - released));
        state.SetIterationTime(std::max(0.0, added.back()) / 1e6);
    }
    monitor.stop();
    state.counters["added_median_us"] = bench::median(added);
    state.counters["floor_median_us"] = bench::median(floor);
    state.counters["action_median_us"] = bench::median(action);
    tapActionMedianUs = bench::median(action);
}

void toggleCommandToAction(benchmark::State &state)
{
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        state.SkipWithError("dbus-daemon did not start");
        return;
    }
    platform::SessionBusInstances copy(ServiceConfiguration::fromBuild().appId, bus.connect(QStringLiteral("copy")));
    std::optional<SteadyClock::time_point> actionAt;
    QEventLoop *waiting = nullptr;
    copy.acceptActivations([](const QString &) {}, [&](const QString &) {
        actionAt = SteadyClock::now();
        if (waiting)
            waiting->quit();
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());

    std::vector<double> action;
    for (auto _ : state) {
        actionAt.reset();
        QProcess command;
        command.setProcessEnvironment(environment);
        const SteadyClock::time_point started = SteadyClock::now();
        command.start(QStringLiteral(VOXTREL_BINARY), {QStringLiteral("--toggle")});
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        if (!actionAt)
            loop.exec();
        waiting = nullptr;
        command.waitForFinished(5000);
        if (!actionAt || command.exitCode() != 0) {
            state.SkipWithError("the running copy was not asked to toggle");
            break;
        }
        action.push_back(bench::microseconds(*actionAt - started));
        state.SetIterationTime(action.back() / 1e6);
    }
    state.counters["action_median_us"] = bench::median(action);
    if (tapActionMedianUs > 0)
        state.counters["added_over_tap_median_us"] = bench::median(action) - tapActionMedianUs;
}
}

BENCHMARK(tapToAction)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(toggleCommandToAction)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
