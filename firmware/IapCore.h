// The download window's logic without the window: its edition, texts, model
// choice, start buttons and closing, over the download state, the firmware
// image, the bootloader link and the state machine. The window (IAP) binds
// its widgets to the models here and lends the timer and the file dialog.
#pragma once

#include <array>
#include <functional>
#include <iterator>
#include <string>

#include "firmware/BootloaderLink.h"
#include "firmware/DownloadMachine.h"
#include "firmware/DownloadState.h"
#include "firmware/HexReader.h"
#include "ui/Model.h"

namespace firmware {

// The window's edition, chosen by the last four characters of the program's
// file name (exact, case counts).
struct IapEdition {
    std::string suffix;       // empty: any other name
    bool chinese = true;      // ChineseTexts
    bool fullWindow = false;  // design size with the developer panel; else 6710 x 8035 twips
    bool developer = false;   // the developer edition of the state machine
};
const IapEdition& IapEditionFor(const std::string& programFileName);

// Window sizes in twips.
constexpr int SmallWindowWidth = 6710, SmallWindowHeight = 8035;
constexpr int DesignClientWidth = 11700, DesignClientHeight = 7425;

// The model list: texts and codes by position.
struct ModelRow {
    const char* text;
    int16_t code;
};
extern const std::array<ModelRow, 6> kModels;

// The start buttons by DownloadMode.
constexpr int16_t ButtonStartLoad = ModeForcedController;
constexpr int16_t ButtonSoftLoad = ModeSelectiveController;
constexpr int16_t ButtonPanelForceLoad = ModeForcedPanel;

class IapCore {
public:
    IapCore();

    // The window's other models.
    std::string Caption;
    ui::Label Label1;
    ui::TextBox Welcome, LoadFilePath;
    std::string Combo1Text;
    ui::CheckBox Check1;
    std::string WelcomeText;
    std::string DialogTitle, DialogFilter;

    DownloadState state;
    FirmwareImage image;
    DownloadBoxes boxes;
    BootloaderLink link{state, image, boxes};
    DownloadMachine machine{state, image, boxes, link};
    IapEdition edition;

    // The download timer: its interval and its switch (switching it on
    // returns when it is switched off again).
    std::function<void(int)> setTimerInterval;
    std::function<void(bool)> setTimerEnabled;
    // The window shows the models (at the end of a download and at most
    // every 100 ms meanwhile).
    std::function<void()> refresh;

    // Form_Load: edition, texts, timer interval, bootloader version 1.1.
    void Load(const std::string& programFileName);
    // A click or a change of Combo1: a listed entry (0..5) sets ModelCode.
    void ModelChosen(int listIndex);
    // The file dialog's name afterwards (empty when cancelled).
    void FileChosen(const std::string& name);
    // A click of one of the three start buttons (ButtonStartLoad ...). A
    // download that ended because its device was no longer heard while it
    // was under way leaves the device holding part of an image: that is said
    // once the timer stops (a line on the error output and a box), and the
    // program's end is marked unfinished from the moment it failed.
    void Click(int16_t button);
    // The window closes (or the program stops at exit): the adapter is
    // closed and the download ends. A download under way leaves the device
    // holding part of an image: that is said (a line on the error output
    // and a box) and the program's end is marked unfinished; so is a lost
    // device not said yet.
    void Unload();
    // The device has been taken into its bootloader and its image is not yet
    // verified: a download that ends now leaves it without a whole image.
    bool DownloadUnderWay() const;

    ui::Button& Button(int16_t button);
    static std::string HowTo(int16_t button, bool chinese);
    static std::string StopCaption(int16_t button, bool chinese);

private:
    bool Chinese() const { return state.ChineseTexts != 0; }
    bool RestartAdapter();
    void BackToIdle(int16_t button);
    void DeviceLost();
    void SayDeviceLost();

    int32_t lostAt_ = -1;  // bytes acknowledged when the device was lost; -1: not lost
};

// Texts of the window.
namespace iap_text {
std::string WelcomeLine(bool chinese);
const char* Ongoing(bool chinese);
const char* OpenFailed(bool chinese);
const char* InitFailed(bool chinese);
const char* StartFailed(bool chinese);
const char* CanOpenError(bool chinese);
const char* DownloadFailed(bool chinese);
const char* ErrorTitle(bool chinese);
const char* SelectModel(bool chinese);
// "download interrupted at N of M bytes": N bytes acknowledged of M.
std::string Interrupted(int32_t acknowledged, int32_t total, bool chinese);
// "download failed at N of M bytes: the link to the device was lost".
std::string LinkLost(int32_t acknowledged, int32_t total, bool chinese);
}  // namespace iap_text

}  // namespace firmware
