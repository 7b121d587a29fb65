// Every caption, and the largest value of the boxes the identity frames fill,
// fit their controls on the monitor, the panel and the dialog, in both
// languages. With SCREENSHOT_DIR set the windows are saved there as pictures.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "connection/Form2.h"
#include "diag/BaseMonitorBuild.h"
#include "diag/DiagProgram.h"
#include "diag/monitor/Form1.h"
#include "diag/panel/Form3.h"
#include "tests/support/MonitorWindowHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TextFit.h"
#include "ui/Forms.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The monitor's group boxes that are never shown.
const std::vector<std::string> NeverShown = {"Controller_select", "Debugframe", "Frame1"};

class TextFit : public ::testing::TestWithParam<bool> {
protected:
    bool Chinese() const { return GetParam(); }
    std::string Language() const { return Chinese() ? "chinese" : "english"; }
    // The edition in the language under test: the Chinese one, or " ENG"
    // (connects at once) / " DEV" (waits for OK) in English.
    const connection::Edition& Edition(bool waits) const
    {
        const std::string name = Chinese() ? "tool" : waits ? "tool DEV" : "tool ENG";
        return connection::EditionFor(BaseEditions(), name);
    }
    FakeAdapter fake;
    MonitorWindowHarness harness{fake};  // boxes and ends written down
};

TEST_P(TextFit, MonitorShowsCaptionsAndLargestIdentityValuesWhole)
{
    connection::Form2 dialog(fake, connection::Conn(), Edition(false));
    dialog.Form_Load();  // connects and opens the monitor in that language
    Form1& f = TheForm1();
    MonitorModel& m = f.core.m;
    m.Controller_ID.Text = "255(0xFF)";
    m.Firmware_Major.Text = m.Firmware_Minor.Text = m.Firmware_Minor_Minor.Text = "255";
    m.Code_Checksum.Text = m.EE_Checksum.Text = "0xFFFF";
    m.Total_Parameter.Text = "255";
    m.Box("STM8_Major")->Text = "1";
    m.Box("STM8_Minor")->Text = "65535";
    f.Sync();
    SaveScreenshotIfAsked(f, "monitor-" + Language());
    EXPECT_EQ("", Joined(CutTexts(f, NeverShown)));
}

TEST_P(TextFit, PanelShowsItsCaptionsWhole)
{
    connection::Form2 dialog(fake, connection::Conn(), Edition(false));
    dialog.Form_Load();
    Form3 panel(TheForm1().core.m.scrubber.SC_Receive_Data_T[43].Text);
    panel.Sync();
    SaveScreenshotIfAsked(panel, "panel-" + Language());
    EXPECT_EQ("", Joined(CutTexts(panel)));
}

TEST_P(TextFit, DialogShowsItsCaptionsAndLargestValuesWhole)
{
    connection::Form2 dialog(fake, connection::Conn(), Edition(true));
    dialog.Form_Load();
    // The hexadecimal boxes at their widest values.
    auto widest = [&](QLineEdit* box, int digits) {
        QString best;
        for (const char* d : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}) {
            const QString text = QString(d).repeated(digits);
            if (box->fontMetrics().horizontalAdvance(text) > box->fontMetrics().horizontalAdvance(best)) best = text;
        }
        box->setText(best);
    };
    widest(dialog.Text2, 8);
    widest(dialog.Text3, 8);
    widest(dialog.Text5, 2);
    widest(dialog.Text6, 2);
    SaveScreenshotIfAsked(dialog, "dialog-" + Language());
    EXPECT_EQ("", Joined(CutTexts(dialog)));
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, TextFit, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Chinese" : "English"; });

}  // namespace
