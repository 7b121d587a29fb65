// The adapters that join the link to the program's pieces: a timer model as a
// link timer, the detection window's model as its link part, the
// configuration as the link's configuration, and a checked setup file as the
// lines the command sender writes.
#pragma once

#include <functional>
#include <vector>

#include "host/link/CanInitLoad.h"
#include "host/link/ConfigValues.h"
#include "host/link/SetupFile.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

// A window timer's model; sync copies the model into the window's timer.
class TimerModelLink : public LinkTimer {
public:
    TimerModelLink(ui::TimerModel& model, std::function<void()> sync) : m_(model), sync_(std::move(sync)) {}
    int IntervalMs() const override { return m_.IntervalMs; }
    void SetIntervalMs(int ms) override { Set(ms, m_.Enabled); }
    void Start() override { Set(m_.IntervalMs, true); }
    void Stop() override { Set(m_.IntervalMs, false); }
    bool Active() const override { return m_.Enabled; }

private:
    void Set(int ms, bool enabled)
    {
        m_.IntervalMs = ms;
        m_.Enabled = enabled;
        if (sync_) sync_();
    }
    ui::TimerModel& m_;
    std::function<void()> sync_;
};

// The detection window's status box and visibility, as the dispatch tick
// writes them.
class DetectionModelPart : public DetectionWindowPart {
public:
    DetectionModelPart(CanInitModel& model, std::function<void()> sync) : m_(model), sync_(std::move(sync)) {}
    void SetText2(const std::string& text) override
    {
        m_.Text2.Text = text;
        if (sync_) sync_();
    }
    void Hide() override
    {
        m_.Window.Visible = false;
        if (sync_) sync_();
    }

private:
    CanInitModel& m_;
    std::function<void()> sync_;
};

// Language and access level from the configuration database's values.
struct ConfiguredLink : LinkConfig {
    std::string LanguageSetting() const override { return Configuration().LanguageSetting; }
    std::string AccessLevel() const override { return Configuration().AccessLevel; }
};

// The data lines of a setup file that passed its check, as the line writes
// send them (address, then the eight words).
std::vector<SetupLineFields> SetupFileFieldsOf(const SetupCheckResult& checked);

}  // namespace host
