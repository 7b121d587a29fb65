// Driving the host windows in this process against scrubber_sim as a
// program: window events while waiting, controls found by objectName, values
// typed as the user types them, and the machine's record of the frames it
// received. Real time; every wait has a generous limit.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/link/Can_Init.h"
#include "host/link/HostProgram.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/LinkValues.h"
#include "host/views/HostStart.h"
#include "host/views/Wardex.h"
#include "tests/support/Process.h"

// Waits with the window events running.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return WaitFor(done, limit, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

template <class W>
W* Find(QWidget* window, const char* name)
{
    return window->findChild<W*>(name);
}

// A frame as the simulated machine recorded it (--record).
struct Recorded {
    double seconds = 0;
    uint32_t id = 0;
    std::vector<int> data;
};

// The recorded frames with this identifier (every frame for id 0xFFFFFFFF).
inline std::vector<Recorded> ReadRecord(const std::string& path, uint32_t id = 0xFFFFFFFF)
{
    std::vector<Recorded> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        Recorded r;
        std::string ident;
        int length = 0;
        if (!(words >> r.seconds >> ident >> length)) continue;
        r.id = uint32_t(std::stoul(ident, nullptr, 16));
        for (std::string b; words >> b;) r.data.push_back(std::stoi(b, nullptr, 16));
        if (id == 0xFFFFFFFF || r.id == id) out.push_back(r);
    }
    return out;
}

// The payloads of the frames with one identifier, a request the protocol sent
// again (the same payload right after itself) counted once: each variable
// read at least once, in the order asked.
inline std::vector<std::vector<int>> Distinct(const std::vector<Recorded>& frames)
{
    std::vector<std::vector<int>> out;
    for (const Recorded& r : frames)
        if (out.empty() || out.back() != r.data) out.push_back(r.data);
    return out;
}

// The frames from the `from`-th on, each run of one frame counted once: what
// the host sent since an earlier look at the record, its resends (the same
// bytes again after a reply it did not see in time) included in the one.
inline std::vector<std::vector<int>> DistinctFrom(std::vector<Recorded> frames, std::size_t from)
{
    frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(std::min(from, frames.size())));
    return Distinct(frames);
}

// The byte payloads {0}, {1}, ... {n - 1}, each variable's read in turn.
inline std::vector<std::vector<int>> Indexes(int first, int n, int modulo = 256)
{
    std::vector<std::vector<int>> out;
    for (int k = first; k < first + n; ++k) out.push_back({k % modulo});
    return out;
}

// Clicks the detection window's connect button once it is listed (shown or
// not: the model's visibility) until the controller answers; a connect
// answered by nobody (a busy machine) is clicked again, as a user would.
inline bool ConnectTo(const char* button)
{
    host::Can_Init& detection = host::TheCanInit();
    auto* b = Find<QPushButton>(&detection, button);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!RunUntil([&] { return b->isVisibleTo(&detection); }, std::chrono::seconds(20))) return false;
        b->click();
        if (RunUntil([] { return host::Link().CommState == host::ST_CONNECTED; }, std::chrono::seconds(20)))
            return true;
    }
    return false;
}

// Clicks a button of the main window that starts an exchange and waits for
// the state it leads to. An exchange the engine gave up on (its answers came
// later than its resends allow: a machine starved of the processor) falls
// back to the connected state; the button is then clicked again, as a user
// would. beforeClick runs before each click (a test marks what was sent).
inline bool ClickUntilState(const char* button, int state, const std::function<void()>& beforeClick = {})
{
    auto* b = Find<QAbstractButton>(&host::TheWardex(), button);
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (beforeClick) beforeClick();
        b->click();
        const bool settled = RunUntil(
            [state] { return host::Link().CommState == state || host::Link().CommState == host::ST_CONNECTED; },
            std::chrono::seconds(60));
        if (!settled) return false;
        if (host::Link().CommState == state) return true;
    }
    return false;
}

// "Setup": the controller's setup page read.
inline bool ReadSetup()
{
    return ClickUntilState("Update_mode", host::ST_UPDATE_MODE);
}

// "Next" until the last page, then "Previous" back to the first.
inline void PageToTheEndAndBack()
{
    host::Wardex& w = host::TheWardex();
    auto* next = Find<QPushButton>(&w, "CMD_Next");
    while (next->isVisible()) next->click();
    EXPECT_EQ(host::Link().CurrentPage, host::Link().PageCount);
    auto* prev = Find<QPushButton>(&w, "CMD_Prev");
    while (prev->isVisible()) prev->click();
    EXPECT_EQ(host::Link().CurrentPage, 1);
}

// Types text into a value box and presses Enter, as the user does.
inline void EnterValue(int row, const std::string& text)
{
    auto* box = Find<QLineEdit>(&host::TheWardex(), ("Update_value(" + std::to_string(row) + ")").c_str());
    ASSERT_NE(box, nullptr);
    host::TheWardex().activateWindow();
    box->setFocus();
    QTest::keyClicks(box, QString::fromStdString(text));
    QTest::keyClick(box, Qt::Key_Return);
}
