// The main window's logic over a link with fake windows, a fake adapter and a
// fake clock, with a configuration of named setup variables.
#pragma once

#include <string>

#include "host/link/ConfigValues.h"
#include "host/link/DetectionValues.h"
#include "host/views/HostBuild.h"
#include "host/views/WardexCore.h"
#include "tests/host_protocol/LinkFixture.h"

class ViewsTest : public LinkTest {
public:
    // The window of a build's design (the host communicator's by default).
    explicit ViewsTest(const host::WardexDesign& design = host::HostCommunicatorDesign()) : core{link, config, design}
    {
    }
    explicit ViewsTest(const host::HostBuild& build) : ViewsTest(build.design) {}
    // With the link's frames through a fixture's own adapter.
    ViewsTest(const host::WardexDesign& design, connection::CanAdapter& linkAdapter)
        : LinkTest(linkAdapter), core{link, config, design}
    {
    }

protected:
    host::WardexCore core;
    host::WardexModel& m = core.model;

    void SetUp() override
    {
        LinkTest::SetUp();
        config.access = "0";
        config.language = "";
        for (int id = 1; id <= 500; ++id) {
            host::ParamRecord* d = host::Configuration().ParamDefs.Find(id);
            d->ParamId = id;
            d->ParamName = host::FixedWidthText("Name" + std::to_string(id), host::kNameWidth);
            d->ParamUnit = host::FixedWidthText("u", host::kUnitWidth);
        }
    }

    // The controller's list: ids first, values = id * 2 unless given.
    void Received(const std::vector<int>& ids)
    {
        values.TotalSetupVariables = int16_t(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) values.SetupValues[i] = {ids[i], 1000, 0, std::to_string(ids[i] * 2)};
    }
    void Build(const std::vector<int>& ids)
    {
        Received(ids);
        core.CopySetupTable();
        core.ShowSetupPage();
    }
    static std::vector<int> Ids(int n)
    {
        std::vector<int> ids;
        for (int i = 1; i <= n; ++i) ids.push_back(i);
        return ids;
    }
    int VisibleRows() const
    {
        int n = 0;
        for (const auto& c : m.setupRows.value) n += c.Visible;
        return n;
    }
};
