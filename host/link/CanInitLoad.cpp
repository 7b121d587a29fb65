/*
 * Prepares the controller-detection window. CanInitFormLoad optionally centres it, reads the
 * configuration database into the shared Configuration(), and titles the window by access level.
 * It then sets the three connect buttons' texts in the configured language, hides and disables
 * them, and clears the detection values.
 */
#include "host/link/CanInitLoad.h"

#include "host/link/DetectionValues.h"

namespace host {

std::string DetectionCaption(const std::string& accessLevel)
{
    // Access levels "0" to "3" each get their own title; any other string, including an empty one,
    // gives the plain detection title.
    if (accessLevel == "1") return "Velkor HOST (CAN) Gereric";
    if (accessLevel == "0") return "Velkor HOST (CAN) Custom";
    if (accessLevel == "2") return "Velkor HOST (CAN) Engineering";
    if (accessLevel == "3") return "Velkor HOST (CAN) Production";
    return "Controller Detection";
}

CanInitLoadResult CanInitFormLoad(CanInitModel& w, const std::string& databasePath, const CanInitLoadOptions& options,
                                  int screenWidthTwips, int screenHeightTwips)
{
    if (options.centre) {
        // Centring uses integer twips; a window larger than the screen gets a negative offset.
        w.Window.Left = (screenWidthTwips - w.Window.Width) / 2;
        w.Window.Top = (screenHeightTwips - w.Window.Height) / 2;
    }
    ConfigReadResult read = ReadConfigDatabase(databasePath, {.readRuntime = options.readRuntime});
    // On a failed read the configuration and the window's texts are left untouched, and only the
    // centring has been applied.
    if (!read.ok) return {false, read.problem};
    ConfigValues& config = Configuration();
    config = std::move(read.values);
    w.Window.Text = DetectionCaption(config.AccessLevel);

    const bool chinese = config.Chinese();
    w.DC_Connect.Text = chinese ? "连接驱动控制器" : "Connect to Drive Controller";
    w.CR1_Connect.Text = chinese ? "连接CR1控制器" : "Connect to CR1 Controller";
    w.CR2_Connect.Text = chinese ? "连接CR2控制器" : "Connect to CR2 Controller";

    for (ui::PlacedControl* button : {&w.CR1_Connect, &w.CR2_Connect, &w.DC_Connect}) {
        button->Visible = false;
        button->Enabled = false;
    }
    w.Text1.Text.clear();
    w.Timer1.Enabled = true;
    DetectionValues& d = Detection();
    d.Cr1Detected = 0;
    d.Cr2Detected = 0;
    d.DetectRow = 0;
    w.Text2.Visible = false;
    w.Timer2.Enabled = false;
    // Only on request are the co-processor's presence flag and version text reset.
    if (options.resetCoProcessor) {
        d.Stm8Present = 0;
        d.Stm8Version = "0";
    }
    return {true, {}};
}

}  // namespace host
