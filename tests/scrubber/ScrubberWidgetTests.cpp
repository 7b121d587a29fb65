/*
 * Checks the scrubber page of the monitor window: that each of its controls exists with the
 * expected name, parent frame, place, alignment and initial text, and that data pages dispatched
 * to the window's core reach those controls once the window syncs. The fixture builds one Form1 on
 * a fake adapter, and a helper packs each page into an eight-byte data frame on identifier 0x080.
 * The first test only inspects the freshly built window. The second feeds pages, syncs, reads the
 * boxes and labels, then renders the whole window to an image file.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "diag/BaseMonitorBuild.h"
#include "diag/monitor/Form1.h"
#include "diag/monitor/scrubber/ScrubberLayout.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace diag;

namespace {

// Each of the four values goes through ui::Px, so the expected rectangles below can be written in
// the same units as the window's design.
QRect Twips(int left, int top, int width, int height)
{
    return QRect(ui::Px(left), ui::Px(top), ui::Px(width), ui::Px(height));
}

class ScrubberWidgetTest : public ::testing::Test {
protected:
    // The window gets the fake adapter, a default connection and the base monitor build, so no
    // real bus is involved.
    ScrubberWidgetTest() : f(fake, connection::Conn(), diag::BaseMonitorBuild()) {}

    void Page(uint8_t page, std::initializer_list<uint8_t> data)
    {
        // The first byte is always 29 and the second is the page number; bytes not given in data
        // stay zero.
        std::array<uint8_t, 8> p{29, page};
        std::size_t i = 2;
        for (uint8_t b : data) p[i++] = b;
        // For example, Page(1, {0x20, 0x00, 0x81, 0, 0, 0}) dispatches 29, 1, 0x20, 0, 0x81, 0, 0,
        // 0 on identifier 0x080.
        f.core.Dispatch(MakeDataFrame(0x080, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}));
    }
    QLineEdit* Box(const char* name) { return f.findChild<QLineEdit*>(name); }
    QLabel* LabelNamed(const char* name) { return f.findChild<QLabel*>(name); }

    ProgramHarness harness;  // the connection state the window reads, at program start
    FakeAdapter fake;
    // Declared after fake, so the adapter already exists when the window is built with it, and the
    // window is destroyed first.
    Form1 f;
};

TEST_F(ScrubberWidgetTest, EveryControlExistsInItsGroupBox)
{
    // There are 55 receive boxes, numbered 0 to 54, and each must be read-only.
    for (int i = 0; i < 55; ++i) {
        const QString name = QString("SC_Receive_Data_T(%1)").arg(i);
        QLineEdit* w = f.findChild<QLineEdit*>(name);
        ASSERT_NE(nullptr, w) << name.toStdString();
        EXPECT_TRUE(w->isReadOnly()) << i;
        // The layout table decides where each box belongs: the window itself, the performance
        // frame, or otherwise the runtime frame. Its geometry must match the table's place
        // exactly.
        const scrubber::Place p = scrubber::ItemPlace(i);
        QWidget* parent = p.area == scrubber::Area::Window        ? static_cast<QWidget*>(&f)
                          : p.area == scrubber::Area::Performance ? f.SC_performance_frame
                                                                  : f.SC_HB_runtime_frame;
        EXPECT_EQ(parent, w->parentWidget()) << i;
        EXPECT_EQ(Twips(p.left, p.top, p.width, p.height), w->geometry()) << i;
    }
    // The 149 labels, numbered 0 through 148, must all exist.
    for (int i = 0; i <= 148; ++i) EXPECT_NE(nullptr, f.findChild<QLabel*>(QString("SC3120Label(%1)").arg(i))) << i;
    // These seven flag rows have eight boxes each.
    for (const char* row : {"sc_input_flag", "sc_input_flag1", "sc_input_flag2", "sc_input_flag3", "sc_input_flag4",
                            "sc_input_flag17", "sc_error_flag"})
        for (int k = 0; k < 8; ++k)
            EXPECT_NE(nullptr, f.findChild<QLineEdit*>(QString("%1(%2)").arg(row).arg(k))) << row << k;
    // These three rows have four boxes each, and the switch row below has twelve.
    for (const char* row : {"sc_input_flag5", "sc_input_flag18", "sc_error_flag1"})
        for (int k = 0; k < 4; ++k)
            EXPECT_NE(nullptr, f.findChild<QLineEdit*>(QString("%1(%2)").arg(row).arg(k))) << row << k;
    for (int k = 0; k < 12; ++k) EXPECT_NE(nullptr, f.findChild<QLineEdit*>(QString("sc_Input_SW(%1)").arg(k)));

    // Places given in the window's design.
    EXPECT_EQ(Twips(6000, 720, 315, 330), Box("SC_Receive_Data_T(44)")->geometry());
    EXPECT_EQ(Twips(1680, 1320, 800, 330), Box("SC_Receive_Data_T(43)")->geometry());
    EXPECT_EQ(Twips(3600, 480, 1215, 450), Box("SC_Direction")->geometry());
    EXPECT_EQ(Twips(3600, 960, 1200, 450), Box("SC_Performance(1)")->geometry());
    EXPECT_EQ(Twips(3600, 5280, 1215, 450), Box("SC_Performance(8)")->geometry());
    EXPECT_FALSE(Box("SC_Performance(8)")->isReadOnly());
    EXPECT_EQ(Twips(4320, 360 + 480 * 9, 800, 270), Box("sc_input_flag(5)")->geometry());
    EXPECT_EQ(Twips(11640, 360 + 480 * 17, 800, 300), Box("sc_input_flag5(1)")->geometry());
    EXPECT_EQ(Twips(9240, 360 + 480 * 8, 800, 270), Box("sc_error_flag1(0)")->geometry());
    EXPECT_EQ(Twips(11640, 360 + 480 * 15, 800, 270), Box("sc_Input_SW(11)")->geometry());
    EXPECT_EQ(Twips(13680, 360 + 480 * 17, 800, 270), Box("sc_input_flag18(3)")->geometry());
    EXPECT_EQ(Qt::AlignCenter, Box("sc_error_flag(0)")->alignment());
    EXPECT_EQ("123", Box("SC_Direction")->text());
    EXPECT_EQ("Customer ID", LabelNamed("Label1")->text());
    EXPECT_EQ("MOTOR STATE", LabelNamed("SC3120Label(54)")->text());
    // These three receive boxes exist but start hidden.
    EXPECT_TRUE(Box("SC_Receive_Data_T(14)")->isHidden());
    EXPECT_TRUE(Box("SC_Receive_Data_T(35)")->isHidden());
    EXPECT_TRUE(Box("SC_Receive_Data_T(36)")->isHidden());
}

TEST_F(ScrubberWidgetTest, PagesReachTheBoxes)
{
    // Pages 1 to 4 and 6 to 10 are sent; page 5 is left out.
    Page(1, {0x20, 0x00, 0x81, 0, 0, 0});
    Page(2, {0, 0x10, 0, 0, 0, 0x20});
    Page(3, {129, 245, 1, 0, 0x07, 0xD0});
    Page(4, {100, 100, 0, 1, 100, 7});
    Page(6, {0, 0, 0, 0, 0x02, 0x58});
    Page(7, {0, 0, 0x06, 0xD8, 100, 5});
    Page(8, {0x32, 0x30, 0, 0, 0, 0});
    Page(9, {99, 3, 4, 100, 64, 0x0A});
    Page(10, {100, 110, 120, 130, 140, 0x40});
    // The boxes are read only after Sync, so the checks below see what the window shows after that
    // call.
    f.Sync();

    // Page 1's first data byte, 0x20, is shown in this hex form.
    EXPECT_EQ("0 X 20", Box("SC_Receive_Data_T(0)")->text());
    // Page 9's bytes 99, 3 and 0x0A appear in boxes 43, 44 and 48.
    EXPECT_EQ("99", Box("SC_Receive_Data_T(43)")->text());
    EXPECT_EQ("3", Box("SC_Receive_Data_T(44)")->text());
    EXPECT_EQ("1.29", Box("SC_Receive_Data_T(46)")->text());
    EXPECT_EQ("0 X A", Box("SC_Receive_Data_T(48)")->text());
    EXPECT_EQ("92.5", Box("SC_Receive_Data_T(22)")->text());
    EXPECT_EQ("25.1", Box("SC_Receive_Data_T(34)")->text());
    EXPECT_EQ("FWD", Box("SC_Direction")->text());
    EXPECT_EQ("-88", Box("SC_Performance(1)")->text());
    EXPECT_EQ("9.9", Box("SC_Performance(2)")->text());
    EXPECT_EQ("24.7", Box("SC_Performance(8)")->text());
    EXPECT_EQ("1", Box("sc_input_flag(7)")->text());
    EXPECT_EQ("0", Box("sc_input_flag(6)")->text());
    EXPECT_EQ("1", Box("sc_error_flag(0)")->text());
    EXPECT_EQ("1", Box("sc_input_flag17(6)")->text());
    EXPECT_EQ("1", Box("sc_input_flag18(3)")->text());
    EXPECT_EQ("H", Box("sc_Input_SW(0)")->text());
    EXPECT_EQ("H", Box("sc_Input_SW(11)")->text());
    EXPECT_EQ("Accel PWR", LabelNamed("Label2")->text());
    EXPECT_EQ("STM8_IN13", LabelNamed("SC3120Label(143)")->text());
    EXPECT_EQ("Brush Adjust Flag", LabelNamed("SC3120Label(5)")->text());
    EXPECT_FALSE(f.SC_HB_runtime_frame->isHidden());
    EXPECT_TRUE(f.Sepex_HB_runtime_frame->isHidden());

    // A water-flow customer switches the captions at its next page.
    Page(9, {18, 3, 4, 100, 64, 0x0A});
    // The new page 9 changes only its first byte, from 99 to 18. After the next Sync that one byte
    // switches the captions of labels 143 and 5 and clears sc_input_flag18(3).
    f.Sync();
    EXPECT_EQ("Hydrel ON", LabelNamed("SC3120Label(143)")->text());
    EXPECT_EQ("Water Flow Level", LabelNamed("SC3120Label(5)")->text());
    EXPECT_EQ("0", Box("sc_input_flag18(3)")->text());

    // The whole window renders (a private folder: parallel runs never share the file).
    f.resize(ui::Px(20990), ui::Px(10800));
    // The rendered image goes into a temporary folder of its own.
    TempDir dir;
    EXPECT_TRUE(f.grab().save(QString::fromStdString(dir.path() + "/scrubber.png")));
}

}  // namespace
