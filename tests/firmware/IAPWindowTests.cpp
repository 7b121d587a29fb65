// The download window on the offscreen platform: editions, controls, model
// and file choice, and closing it during a download.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleEditableTextInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <functional>

#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "connection/ProgramInfo.h"
#include "firmware/IAP.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace firmware;

namespace {

class IAPWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection::Conn().AdapterDeviceType = 4;
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { boxes.push_back(text); });
        ui::SetEndHandler([this](int) { ++ends; });
    }
    FakeAdapter fake;
    ProgramHarness harness{fake};
    std::vector<std::string> boxes;
    int ends = 0;
};

TEST_F(IAPWindow, EditionsBySuffix)
{
    struct Row {
        const char* name;
        int width, height;  // twips of the client area
        const char* caption;
        const char* startLoad;
        bool developerPanelInView;
    };
    const Row rows[] = {
        {"Ombril_Yantel_CAN_IAP ENG", SmallWindowWidth - 120, SmallWindowHeight - 510,
         "Ombril-Yantel Firmware Download Program", "Forced Controller FW Download", false},
        {"Ombril_Yantel_CAN_IAP DEV", DesignClientWidth, DesignClientHeight, "Ombril-Yantel Firmware Download Program",
         "Forced Controller FW Download", true},
        {"Ombril_Yantel_CAN_IAP", SmallWindowWidth - 120, SmallWindowHeight - 510, "Ombril-Yantel 在线下载固件程序",
         "强制下载控制器固件", false},
        {"Ombril_Yantel_CAN_IAP Dev", SmallWindowWidth - 120, SmallWindowHeight - 510, "Ombril-Yantel 在线下载固件程序",
         "强制下载控制器固件", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IAP w;
        w.Form_Load(r.name);
        EXPECT_EQ(ui::Px(r.width), w.width());
        EXPECT_EQ(ui::Px(r.height), w.height());
        EXPECT_EQ(r.caption, w.windowTitle().toStdString());
        EXPECT_EQ(r.startLoad, w.Start_Load->text().toStdString());
        EXPECT_EQ(ui::Px(6600), w.Frame1->x());
        EXPECT_EQ(r.developerPanelInView, w.Frame1->x() < w.width());
        EXPECT_EQ(10, w.HQ_Timer1.Interval());
        EXPECT_EQ(1, w.core.state.BootVersionMajor);
        EXPECT_TRUE(w.Welcome->toPlainText().contains("1.4"));
    }
}

TEST_F(IAPWindow, EveryControlByName)
{
    IAP w;
    w.Form_Load("Ombril_Yantel_CAN_IAP DEV");
    for (const char* name : {"Label1",     "LoadFilePath",  "Command11",
                             "Welcome",    "Status",        "ProgressBar1",
                             "Start_Load", "Soft_Load",     "Panel_Force_Load",
                             "Combo1",     "Frame1",        "Label10",
                             "Text1",      "Label9",        "Text2",
                             "Label2",     "lab_HexLenght", "Label4",
                             "Text3",      "Label8",        "Label5",
                             "Text4",      "Label7",        "Label3",
                             "Text5",      "Label6",        "Label11",
                             "Text6",      "Label12",       "Text7",
                             "Check1"})
        EXPECT_NE(nullptr, w.findChild<QWidget*>(name)) << name;
    EXPECT_EQ("Please select model", w.Combo1->currentText().toStdString());
    EXPECT_EQ("Cycle Test", w.Check1->text().toStdString());
    EXPECT_FALSE(w.Check1->isChecked());
}

TEST_F(IAPWindow, ModelChoice)
{
    IAP w;
    w.Form_Load("Ombril_Yantel_CAN_IAP DEV");
    EXPECT_EQ(0, w.core.state.ModelCode);
    w.Combo1->setCurrentIndex(5);
    EXPECT_EQ(9, w.core.state.ModelCode);
    w.Combo1->setEditText("something else");
    EXPECT_EQ(9, w.core.state.ModelCode);
    w.Combo1->setEditText("ZQMT3130");
    EXPECT_EQ(28, w.core.state.ModelCode);
}

TEST_F(IAPWindow, FileChoiceAndTheCurrentFolder)
{
    TempDir program, elsewhere;
    harness.UseProgramFolder(program.path());
    IAP w;
    w.Form_Load("Ombril_Yantel_CAN_IAP DEV");
    std::vector<std::string> asked;
    std::string answer = elsewhere.path() + "/fw 固件.hex";
    w.openFileDialog = [&](const std::string& title, const std::string& folder, const std::string& filter) {
        asked = {title, folder, filter};
        QDir::setCurrent(QString::fromStdString(elsewhere.path()));
        return answer;
    };
    w.Command11->click();
    EXPECT_EQ(
        (std::vector<std::string>{"Please select firmware to download", program.path(), "Txt File(*.hex)|*.hex|"}),
        asked);
    EXPECT_EQ(answer, w.LoadFilePath->text().toStdString());
    EXPECT_EQ(program.path(), QDir::currentPath().toStdString());
    // Cancelled: the name stays; a typed path is taken as it is.
    answer.clear();
    w.Command11->click();
    EXPECT_EQ(elsewhere.path() + "/fw 固件.hex", w.core.LoadFilePath.Text);
    w.LoadFilePath->clear();
    w.LoadFilePath->setText("/typed/path.hex");
    emit w.LoadFilePath->textEdited("/typed/path.hex");
    EXPECT_EQ("/typed/path.hex", w.core.LoadFilePath.Text);
}

// A screen reader or automation tool sets the path through the accessibility
// interface, or a program through the box's setter: the start reads that path
// (a folder, refused with its name) instead of refusing an empty one.
TEST_F(IAPWindow, PathSetWithoutTypingIsThePathTheStartReads)
{
    TempDir dir;
    IAP w;
    w.Form_Load("Ombril_Yantel_CAN_IAP DEV");
    w.show();
    const QString path = QString::fromStdString(dir.path());
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.LoadFilePath);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->editableTextInterface(), nullptr);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"setText", [&] { w.LoadFilePath->setText(path); }},
        {"accessible value", [&] { box->setText(QAccessible::Value, path); }},
        {"accessible replaceText", [&] { box->editableTextInterface()->replaceText(0, 0, path); }},
    };
    for (const auto& [how, set] : ways) {
        SCOPED_TRACE(how);
        w.LoadFilePath->clear();
        EXPECT_EQ("", w.core.LoadFilePath.Text);
        set();
        EXPECT_EQ(dir.path(), w.core.LoadFilePath.Text);
        w.Start_Load->click();
        EXPECT_EQ("Forced Controller FW Download", w.Start_Load->text().toStdString());
        EXPECT_EQ("Download Failed" + hex_text::NotAFile(dir.path(), false), w.Status->toPlainText().toStdString());
    }
    // The cycle-test box toggled the same way.
    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(w.Check1);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(check->actionInterface(), nullptr);
    check->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(w.core.Check1.Value);
}

TEST_F(IAPWindow, ClosingDuringADownloadClosesTheAdapterAndEnds)
{
    TempDir dir;
    const std::string path = dir.path() + "/fw.hex";
    {
        std::ofstream out(path, std::ios::binary);
        out << hexfile::Image(0x08008000, hexfile::Bytes(4096));
    }
    IAP w;
    w.Form_Load("Ombril_Yantel_CAN_IAP DEV");
    w.show();
    w.core.LoadFilePath.Text = path;
    connection::Conn().AdapterOpen = 1;
    // Closed once the download has sent a few requests (however slowly the
    // machine runs it), or after a generous deadline.
    bool downloading = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
        if (fake.transmitted.size() <= 3 && waited.elapsed() < 60000) return;
        poll.stop();
        downloading = w.core.state.Downloading;
        w.close();
    });
    poll.start(10);
    w.Start_Load->click();  // returns when the window has closed
    EXPECT_TRUE(downloading);
    EXPECT_EQ(1, ends);
    EXPECT_EQ(0, connection::Conn().AdapterOpen);
    EXPECT_FALSE(w.HQ_Timer1.Enabled());
    EXPECT_GE(fake.Count("close"), 2);  // the restart's and the closing's
    EXPECT_GT(fake.transmitted.size(), 3u);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// A close, or the safe stop at exit (a lost display), during a download that
// has the device in its bootloader says how far it got, in a box in the
// window's language and always in English on the error output, and the
// program ends with status 1. Before the device is found, and in the cycle
// test's pause after a verified round, it ends as usual with 0.
TEST_F(IAPWindow, EndingDuringADownloadSaysHowFarItGot)
{
    struct Row {
        const char* name;
        int16_t state;
        int32_t acknowledged;
        bool finalCheckPassed;
        const char* edition;
        const char* box;  // nullptr: none, status 0
    };
    const Row rows[] = {
        {"probing", iap::Probe, 0, false, "Ombril_Yantel_CAN_IAP ENG", nullptr},
        {"waiting for the model", iap::WaitModel, 0, false, "Ombril_Yantel_CAN_IAP ENG", nullptr},
        {"version asked", iap::ReadVersion, 0, false, "Ombril_Yantel_CAN_IAP ENG",
         "download interrupted at 0 of 3333 bytes"},
        {"sending data", iap::DataPhase, 640, false, "Ombril_Yantel_CAN_IAP DEV",
         "download interrupted at 640 of 3333 bytes"},
        {"checking a page", iap::PageCheck, 1024, false, "Ombril_Yantel_CAN_IAP",
         "下载中断：控制器已收到 3333 字节中的 1024 字节"},
        {"final check asked", iap::FinalCheck, 3333, false, "Ombril_Yantel_CAN_IAP ENG",
         "download interrupted at 3333 of 3333 bytes"},
        {"cycle pause after a verified round", iap::FinalCheck, 3333, true, "Ombril_Yantel_CAN_IAP ENG", nullptr},
    };
    std::vector<int> codes;
    ui::SetEndHandler([&](int code) { codes.push_back(code); });
    for (const bool atExit : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (atExit ? ", safe stop at exit" : ", window closed"));
            boxes.clear();
            codes.clear();
            connection::ForgetEndUnfinishedForTesting();
            IAP w;
            w.Form_Load(r.edition);
            w.show();
            connection::Conn().AdapterOpen = 1;
            w.core.image.HexLength = 3333;
            w.core.state.Downloading = true;
            EnterState(w.core.state, r.state);
            w.core.state.ChunkPosition = r.acknowledged;
            w.core.state.FinalCheckPassed = r.finalCheckPassed;
            if (atExit)
                connection::RunSafeStop();
            else
                w.close();
            EXPECT_EQ(0, connection::Conn().AdapterOpen);
            EXPECT_FALSE(w.core.state.Downloading);
            if (!atExit) {
                EXPECT_EQ(std::vector<int>{r.box ? 1 : 0}, codes);
            }
            EXPECT_EQ(r.box != nullptr, connection::EndUnfinished());
            if (r.box) {
                ASSERT_EQ(1u, boxes.size());
                EXPECT_EQ(r.box, boxes[0]);
            } else {
                EXPECT_TRUE(boxes.empty()) << boxes[0];
            }
            // A second run of the stop says nothing more.
            connection::RunSafeStop();
            EXPECT_EQ(r.box ? 1u : 0u, boxes.size());
        }
    }
}

// Whatever the path names, a start answers at once with a line in the status
// box and leaves the window idle (a start still waiting on the FIFO after a
// generous limit is released and counts as a failure). The refusal of the
// path is in the window's language; a reading of the file's content is not.
TEST_F(IAPWindow, FirmwarePathsThatNameNoFileAreAnsweredAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo.hex";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const auto sparse = [&](const std::string& name, off_t size) {
        const std::string path = hexfile::SparseFile(dir.path() + "/" + name, size);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    };
    const std::string huge = sparse("huge.hex", off_t(64) << 30);
    const std::string limit = sparse("limit.hex", off_t(MaxHexFileBytes));
    const std::string missing = dir.path() + "/missing.hex";
    struct Text {
        const char* english;
        const char* chinese;
    };
    const Text notAFile = {" (not a regular file; please choose a HEX file)", " (不是普通文件，请选择Hex文件)"};
    struct Row {
        const char* name;
        std::string path;
        Text head, tail;
    };
    const Row rows[] = {
        {"directory", dir.path(), {"Cannot read the file: ", "无法读取文件："}, notAFile},
        {"FIFO", fifo, {"Cannot read the file: ", "无法读取文件："}, notAFile},
        {"/dev/zero", "/dev/zero", {"Cannot read the file: ", "无法读取文件："}, notAFile},
        {"missing file",
         missing,
         {"Cannot read the file: ", "无法读取文件："},
         {" (No such file or directory)", " (No such file or directory)"}},
        {"sparse file above the limit",
         huge,
         {"File too large: ", "文件太大："},
         {" (over 64 MB, not a firmware HEX file)", " (超过 64 MB，不是固件的Hex文件)"}},
    };
    struct Edition {
        const char* program;
        bool chinese;
        const char* failed;
        const char* idle;
    };
    const Edition editions[] = {
        {"Ombril_Yantel_CAN_IAP ENG", false, "Download Failed", "Forced Controller FW Download"},
        {"Ombril_Yantel_CAN_IAP DEV", false, "Download Failed", "Forced Controller FW Download"},
        {"Ombril_Yantel_CAN_IAP", true, "下载失败. ", "强制下载控制器固件"},
    };
    for (const Edition& e : editions) {
        SCOPED_TRACE(e.program);
        IAP w;
        w.Form_Load(e.program);
        w.show();
        const auto start = [&](const std::string& path, const std::string& message) {
            boxes.clear();
            w.LoadFilePath->setText(QString::fromStdString(path));
            emit w.LoadFilePath->textEdited(w.LoadFilePath->text());
            EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] { w.Start_Load->click(); }));
            // Idle: the start refused with the reader's line, nothing running.
            EXPECT_EQ(e.failed + message, w.Status->toPlainText().toStdString());
            ASSERT_EQ(1u, boxes.size());
            EXPECT_EQ(message, boxes[0]);
            EXPECT_FALSE(w.core.state.Downloading);
            EXPECT_FALSE(w.HQ_Timer1.Enabled());
            for (QPushButton* b : {w.Start_Load, w.Soft_Load, w.Panel_Force_Load}) EXPECT_TRUE(b->isEnabled());
            EXPECT_EQ(e.idle, w.Start_Load->text().toStdString());
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            const auto pick = [&](const Text& t) { return std::string(e.chinese ? t.chinese : t.english); };
            start(r.path, pick(r.head) + r.path + pick(r.tail));
        }
        // A file at the limit is read (once: 64 MB is slow to read on a busy
        // machine): its content's fault is the same text in every edition.
        if (e.chinese) {
            SCOPED_TRACE("file at the limit");
            start(limit, hex_text::NotARecord(1));
        }
    }
}

}  // namespace
