/*
 * Checks the comma-separated records that the monitor's recorders write: each layout's header text
 * and whether it writes one, which scrubber-test layout a build picks from the customer ID text,
 * how BuildRow places each model box in its column, how record files are named and created, and
 * how period and time texts are parsed. Split and ReadAll read rows and files back. The
 * RowFromBoxes fixture gives every recorded box its own text built from its column number, so a
 * box in the wrong column shows by its value.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "diag/monitor/MonitorModel.h"
#include "diag/monitor/recorders/RecordFile.h"
#include "diag/monitor/recorders/RecorderFormat.h"
#include "diag/monitor/recorders/Recorders.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace diag;

using namespace diag::recorders;

namespace {

// Splits on commas and keeps empty fields. getline yields no field after a trailing comma, so one
// is added: "a," becomes "a" and "", and an empty line gives no fields.
std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the \r\n line ends as written.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Layout A has 57 columns: 55 recorded fields, then Timer(Second) and System Time. The stray
// spaces around some names are part of the expected text.
const char* const kHeaderA =
    "Traction Direction,Traction Current (A) , Traction Volt(V),Brush Current(A),Brush Volt(V),"
    "Vacuum Current(A), Vacuum Volt(V),Squeegee Current(A),Brush Deck Current(A),Accel Voltage(V),"
    "BAT Voltage(V),Mcu Temp(0C),Mofet Temp(0C),Vehicle State, Error Value, input Flag, input Flag1,"
    " input Flag2,input Flag3,Traction ddc,Traction adc,Brush ddc,Brush adc, Vacuum adc,"
    " Brush Deck Direction, Brush Adjust Flag, BEEPER SW,ONE KEY SW,SQUEEGEE SW,VALVE SW,PRESSURE SW,"
    "Hydrel SW,AUX2 ON,Aux2\xEF\xBC\x88P2 Pin9) Volt(V),Hydrel ON,SEAT SW,DIRTY WATER SW,CLEAN WATER SW,"
    "SERVICE PEDAL,BRUSH DECK UP LIMT,BRUSH DECK DOWN LIMIT,SQUEEGEE UP LIMIT,SQUEEGEE DOWN LIMIT,"
    "Corvane SW1(P2 PIN6) ,Corvane SW2(P2 PIN13),Corvane HIGH PRESSURE POSITION,Tract_l_null_current,"
    "Tract_r_null_current,Peak Timer,Peak Recovry Timer,Inhibit Timer,Inhibit Recovery Timer,"
    "PEAK CURRENT MODE,INHBIT CURRENT MODE,BRAKING MODE,Timer(Second), System Time";

// Layout B has 50 columns. Its first 34 names are as in A, names 35, 39 and 44 to 46 differ, and
// A's columns 49 to 55 are absent before the two time columns.
const char* const kHeaderB =
    "Traction Direction,Traction Current (A) , Traction Volt(V),Brush Current(A),Brush Volt(V),"
    "Vacuum Current(A), Vacuum Volt(V),Squeegee Current(A),Brush Deck Current(A),Accel Voltage(V),"
    "BAT Voltage(V),Mcu Temp(0C),Mofet Temp(0C),Vehicle State, Error Value, input Flag, input Flag1,"
    " input Flag2,input Flag3,Traction ddc,Traction adc,Brush ddc,Brush adc, Vacuum adc,"
    " Brush Deck Direction, Brush Adjust Flag, BEEPER SW,ONE KEY SW,SQUEEGEE SW,VALVE SW,PRESSURE SW,"
    "Hydrel SW,AUX2 ON,Aux2\xEF\xBC\x88P2 Pin9) Volt(V),Brush Adjust Flag,SEAT SW,DIRTY WATER SW,"
    "CLEAN WATER SW,STEP BRAKE BUF,BRUSH DECK UP LIMT,BRUSH DECK DOWN LIMIT,SQUEEGEE UP LIMIT,"
    "SQUEEGEE DOWN LIMIT,P2 PIN6 ,P2 PIN13,BRUSH DOWN PROTECT LIMIT,Tract_l_null_current,"
    "Tract_r_null_current,Timer(Second), System Time";

// Layout C: columns 1 to 46 of layout A, then the time columns.
const char* const kHeaderC =
    "Traction Direction,Traction Current (A) , Traction Volt(V),Brush Current(A),Brush Volt(V),"
    "Vacuum Current(A), Vacuum Volt(V),Squeegee Current(A),Brush Deck Current(A),Accel Voltage(V),"
    "BAT Voltage(V),Mcu Temp(0C),Mofet Temp(0C),Vehicle State, Error Value, input Flag, input Flag1,"
    " input Flag2,input Flag3,Traction ddc,Traction adc,Brush ddc,Brush adc, Vacuum adc,"
    " Brush Deck Direction, Brush Adjust Flag, BEEPER SW,ONE KEY SW,SQUEEGEE SW,VALVE SW,PRESSURE SW,"
    "Hydrel SW,AUX2 ON,Aux2\xEF\xBC\x88P2 Pin9) Volt(V),Hydrel ON,SEAT SW,DIRTY WATER SW,CLEAN WATER SW,"
    "SERVICE PEDAL,BRUSH DECK UP LIMT,BRUSH DECK DOWN LIMIT,SQUEEGEE UP LIMIT,SQUEEGEE DOWN LIMIT,"
    "Corvane SW1(P2 PIN6) ,Corvane SW2(P2 PIN13),Corvane HIGH PRESSURE POSITION,Timer(Second), System Time";

// Header texts must match byte for byte, and Split gives each layout's column count. Layout D's 28
// columns come from ColumnCount, since D has no header.
TEST(ScrubberTestHeader, ExactTextOfEachLayout)
{
    EXPECT_EQ(kHeaderA, RecordHeader(ScrubberTestLayoutA));
    EXPECT_EQ(kHeaderB, RecordHeader(ScrubberTestLayoutB));
    EXPECT_EQ(kHeaderC, RecordHeader(ScrubberTestLayoutC));
    EXPECT_EQ(57u, Split(kHeaderA).size());
    EXPECT_EQ(50u, Split(kHeaderB).size());
    EXPECT_EQ(48u, Split(kHeaderC).size());
    EXPECT_EQ(741u, std::string(kHeaderC).size());  // UTF-8, the full-width bracket three bytes
    EXPECT_EQ(28, ColumnCount(ScrubberTestLayoutD));
}

// Only the A, B and C scrubber-test layouts write a header line; D, the sepex capture and the
// cycle test do not.
TEST(ScrubberTestHeader, WrittenByTheLayoutsThatHaveOne)
{
    EXPECT_TRUE(ScrubberTestLayoutA.headerLine);
    EXPECT_TRUE(ScrubberTestLayoutB.headerLine);
    EXPECT_TRUE(ScrubberTestLayoutC.headerLine);
    EXPECT_FALSE(ScrubberTestLayoutD.headerLine);
    EXPECT_FALSE(SepexCaptureLayout.headerLine);
    EXPECT_FALSE(CycleTestLayout.headerLine);
}

// The two English builds' sets return C and D for any ID text, empty and non-numeric included. Of
// the three sets, only the base one has the period box.
TEST(ScrubberTestLayoutChoice, EnglishBuildsAlwaysTheirOwn)
{
    for (const char* id : {"18", "27", "99", "", "abc"}) {
        EXPECT_EQ(&ScrubberTestLayoutC, &LayoutCRecorderLayouts().scrubberTest(id)) << id;
        EXPECT_EQ(&ScrubberTestLayoutD, &LayoutDRecorderLayouts().scrubberTest(id)) << id;
    }
    EXPECT_TRUE(BaseRecorderLayouts().periodBox);
    EXPECT_FALSE(LayoutCRecorderLayouts().periodBox);
    EXPECT_FALSE(LayoutDRecorderLayouts().periodBox);
}

// In the base set, 18, 27 and 28 choose A, also with surrounding spaces or written as 18.0. 16,
// 17, 0, empty, non-numeric, "18x" and "1 8" choose B.
TEST(ScrubberTestLayoutChoice, FollowsTheCustomerIdText)
{
    struct Case {
        const char* id;
        const RecordLayout* layout;
    };
    const Case cases[] = {
        {"18", &ScrubberTestLayoutA},   {"27", &ScrubberTestLayoutA},   {"28", &ScrubberTestLayoutA},
        {" 18 ", &ScrubberTestLayoutA}, {"18.0", &ScrubberTestLayoutA}, {"17", &ScrubberTestLayoutB},
        {"16", &ScrubberTestLayoutB},   {"0", &ScrubberTestLayoutB},    {"18x", &ScrubberTestLayoutB},
        {"", &ScrubberTestLayoutB},  // before the first scrubber page
        {"abc", &ScrubberTestLayoutB},  {"1 8", &ScrubberTestLayoutB},
    };
    for (const Case& c : cases) EXPECT_EQ(c.layout, &BaseRecorderLayouts().scrubberTest(c.id)) << '"' << c.id << '"';
}

// Each record column names one box; give every box its own text and find it
// in its column.
class RowFromBoxes : public ::testing::Test {
protected:
    // A default model and a fixed time of day whose fraction tests the timer column's two
    // decimals.
    MonitorModel m;
    LocalDateTime now{2024, 3, 5, 12, 34, 56.5625};

    // Writes "c" plus the column number into the box behind each recorded column. Columns 27 to 32
    // are left out because those come from integer switch fields, and 49 to 55 are crsepex boxes
    // that only layout A reaches.
    void FillScrubberBoxes()
    {
        auto& s = m.scrubber;
        auto& c = m.crsepex;
        const std::vector<std::pair<int, std::string*>> boxes = {
            {1, &s.SC_Receive_Data_T[14].Text},
            {2, &s.SC_Performance[1].Text},
            {3, &s.SC_Performance[2].Text},
            {4, &s.SC_Receive_Data_T[23].Text},
            {5, &s.SC_Receive_Data_T[39].Text},
            {6, &s.SC_Receive_Data_T[24].Text},
            {7, &s.SC_Receive_Data_T[40].Text},
            {8, &s.SC_Receive_Data_T[25].Text},
            {9, &s.SC_Receive_Data_T[26].Text},
            {10, &s.SC_Performance[7].Text},
            {11, &s.SC_Performance[8].Text},
            {12, &s.SC_Receive_Data_T[34].Text},
            {13, &s.SC_Receive_Data_T[22].Text},
            {14, &s.SC_Receive_Data_T[0].Text},
            {15, &s.SC_Receive_Data_T[1].Text},
            {16, &s.SC_Receive_Data_T[2].Text},
            {17, &s.SC_Receive_Data_T[3].Text},
            {18, &s.SC_Receive_Data_T[4].Text},
            {19, &s.SC_Receive_Data_T[5].Text},
            {20, &s.SC_Receive_Data_T[20].Text},
            {21, &s.SC_Receive_Data_T[21].Text},
            {22, &s.SC_Receive_Data_T[41].Text},
            {23, &s.SC_Receive_Data_T[48].Text},
            {24, &s.SC_Receive_Data_T[42].Text},
            {25, &s.SC_Receive_Data_T[27].Text},
            {26, &s.SC_Receive_Data_T[29].Text},
            {33, &s.sc_input_flag3[3].Text},
            {34, &s.SC_Receive_Data_T[50].Text},
            {35, &s.sc_input_flag17[6].Text},
            {36, &s.sc_input_flag1[0].Text},
            {37, &s.sc_input_flag[6].Text},
            {38, &s.sc_input_flag[5].Text},
            {39, &s.sc_input_flag1[7].Text},
            {40, &s.sc_input_flag3[6].Text},
            {41, &s.sc_input_flag3[7].Text},
            {42, &s.sc_input_flag3[4].Text},
            {43, &s.sc_input_flag3[5].Text},
            {44, &s.sc_Input_SW[8].Text},
            {45, &s.sc_Input_SW[10].Text},
            {46, &s.sc_input_flag17[5].Text},
            {47, &s.SC_Receive_Data_T[31].Text},
            {48, &s.SC_Receive_Data_T[33].Text},
            {49, &c.Peak_timer.Text},
            {50, &c.Peak_recovery.Text},
            {51, &c.Inhibit_timer.Text},
            {52, &c.Inhibit_recovery.Text},
            {53, &c.SC_input_flag21[0].Text},
            {54, &c.SC_input_flag21[1].Text},
            {55, &c.SC_input_flag21[2].Text},
        };
        for (const auto& [column, text] : boxes) *text = "c" + std::to_string(column);
    }
};

TEST_F(RowFromBoxes, ScrubberRowCarriesEachBoxInItsColumn)
{
    FillScrubberBoxes();
    m.scrubber.SC_Receive_Data_T[43].Text = "0 X 1F";  // never recorded
    auto& c = m.crsepex;
    c.BEEPER_SW = 1;
    c.ONE_KEY_SW = 1;
    c.SQUEEGEE_SW = 0;
    c.VALVE_SW = 3;
    c.PRESSURE_SW = 2;
    c.Hydrel_SW = 1;
    // The switch fields are integers printed as decimal text, in the order BEEPER, ONE KEY,
    // SQUEEGEE, VALVE, PRESSURE, Hydrel.
    const std::vector<std::string> switches = {"1", "1", "0", "3", "2", "1"};  // columns 27 to 32

    // The same box must land in the same column number in every layout; the layouts differ only in
    // where they stop.
    for (const RecordLayout* layout :
         {&ScrubberTestLayoutA, &ScrubberTestLayoutB, &ScrubberTestLayoutC, &ScrubberTestLayoutD}) {
        std::string row;
        BuildRow(row, *layout, m, now);
        const auto f = Split(row);
        const int n = ColumnCount(*layout);
        ASSERT_EQ(size_t(n), f.size()) << row;
        // The last two columns are the time columns, checked after the loop. f is zero-based, so
        // column k is f[k - 1].
        for (int column = 1; column <= n - 2; ++column) {
            if (column >= 27 && column <= 32)
                EXPECT_EQ(switches[column - 27], f[column - 1]) << column;
            else
                EXPECT_EQ("c" + std::to_string(column), f[column - 1]) << column;
        }
        // 12 h 34 min 56.5625 s is 43200 + 2040 + 56.5625 = 45296.5625 seconds, shown with two
        // decimals.
        EXPECT_EQ("45296.56", f[n - 2]);  // 12:34:56.5625
        // The time-of-day column drops the fraction.
        EXPECT_EQ("12:34:56", f[n - 1]);
    }
}

// With no switch command yet, columns 27 and 29 to 32 are empty, while column 28, ONE KEY SW,
// already reads 0.
TEST_F(RowFromBoxes, SwitchStatesBeforeAnyCommand)
{
    for (const RecordLayout* layout : {&ScrubberTestLayoutA, &ScrubberTestLayoutC}) {
        std::string row;
        BuildRow(row, *layout, m, now);
        const auto f = Split(row);
        ASSERT_EQ(size_t(ColumnCount(*layout)), f.size());
        for (int column : {27, 29, 30, 31, 32}) EXPECT_EQ("", f[column - 1]) << column;
        // f[27] is column 28.
        EXPECT_EQ("0", f[27]);
    }
}

TEST_F(RowFromBoxes, LayoutCRowFromKnownTexts)
{
    FillScrubberBoxes();
    std::string row;
    BuildRow(row, ScrubberTestLayoutC, m, now);
    // Field 26, the six switch states never seen (ONE KEY SW 0), field 33.
    EXPECT_NE(std::string::npos, row.find("c26,,0,,,,,c33,c34,")) << row;
    // The row ends with column 46, the last recorded field of C, then the two time columns.
    EXPECT_TRUE(row.ends_with(",c46,45296.56,12:34:56")) << row;
}

// The sepex capture row is Text17, Text19, the seven sepex boxes, Text28 entries 2, 6, 7, 8 and 9,
// then entry 1, then the time columns. Unlisted Text28 entries must not appear.
TEST_F(RowFromBoxes, SepexCaptureAndCycleTestRows)
{
    auto& c = m.crsepex;
    m.Text17.Text = "28";
    m.Text19.Text = "0 X 3";
    std::string* sepex[] = {&c.Text22.Text, &c.Text23.Text, &c.Text24.Text, &c.Text25.Text,
                            &c.Text26.Text, &c.Text27.Text, &c.Text30.Text};
    for (int i = 0; i < 7; ++i) *sepex[i] = "s" + std::to_string(i + 3);
    for (int k : {2, 6, 7, 8, 9}) c.Text28[k].Text = "t" + std::to_string(k);
    c.Text28[1].Text = "0 X 21";

    std::string row;
    BuildRow(row, SepexCaptureLayout, m, now);
    EXPECT_EQ("28,0 X 3,s3,s4,s5,s6,s7,s8,s9,t2,t6,t7,t8,t9,0 X 21,45296.56,12:34:56", row);

    // BuildRow gets the same string again, and the expected text has no sepex fields, so it
    // replaces the row rather than appending to it.
    c.Text9.Text = "A";
    c.Text10.Text = "0";
    m.recorders.Text14.Text = "1.5";
    m.recorders.Text15.Text = "1";
    // The cycle-test row takes Text8 entries 5 to 14 and then entry 0; the other nine entries are
    // filled but must not appear.
    for (int k = 0; k < 20; ++k) c.Text8[k].Text = "e" + std::to_string(k);
    BuildRow(row, CycleTestLayout, m, now);
    EXPECT_EQ("A,0,1.5,1,e5,e6,e7,e8,e9,e10,e11,e12,e13,e14,e0,45296.56,12:34:56", row);
}

// The name is the date with dashes, then the time with dashes instead of colons and seconds
// truncated (59.999 stays 59), then the title with no separator.
TEST(RecordNames, DateTimeThenTitle)
{
    const LocalDateTime t{2024, 3, 5, 7, 8, 9.875};
    EXPECT_EQ("2024-03-05 07-08-09Scrubber Controller Performance Test Result", RecordBaseName(t, ScrubberTestTitle));
    const LocalDateTime late{2023, 12, 31, 23, 59, 59.999};
    EXPECT_EQ("2023-12-31 23-59-59CR Controller Cycle Test Result", RecordBaseName(late, CycleTestTitle));
}

// Three files made from the same base name in one folder end in .csv, then (2) and (3) before the
// extension, and the earlier files keep their lines.
TEST(RecordFileTest, SameNameGetsANumberAndNothingIsReplaced)
{
    TempDir dir;
    const std::string base = "2024-03-05 07-08-09" + std::string(SepexCaptureTitle);
    RecordFile first, second, third;
    ASSERT_TRUE(first.Create(dir.path(), base));
    ASSERT_TRUE(first.WriteLine("first"));
    ASSERT_TRUE(second.Create(dir.path(), base));
    ASSERT_TRUE(second.WriteLine("second"));
    ASSERT_TRUE(third.Create(dir.path(), base));
    EXPECT_EQ(dir.path() + "/" + base + ".csv", first.Path());
    EXPECT_EQ(dir.path() + "/" + base + " (2).csv", second.Path());
    EXPECT_EQ(dir.path() + "/" + base + " (3).csv", third.Path());
    // Lines are flushed as written: readable while the file is still open.
    EXPECT_EQ("first\r\n", ReadAll(first.Path()));
    EXPECT_EQ("second\r\n", ReadAll(second.Path()));
}

// Create fails when the folder is a plain file or two missing levels deep. The error names the
// intended path, and WriteLine then refuses.
TEST(RecordFileTest, UncreatableFileIsReported)
{
    TempDir dir;
    const std::string plainFile = dir.path() + "/not-a-folder";
    std::ofstream(plainFile) << "x";
    for (const std::string& folder : {plainFile, dir.path() + "/missing/deeper"}) {
        RecordFile f;
        EXPECT_FALSE(f.Create(folder, "name"));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_NE(std::string::npos, f.Error().find(folder + "/name.csv")) << f.Error();
        EXPECT_FALSE(f.WriteLine("row"));
    }
}

// PeriodFromText takes the leading number and ignores what follows ("2s" is 2, "3e" is 3, "1e1" is
// 10). Results below 0.1, negatives and texts with no number become 0.1 with replaceText set, and
// values beyond float range become FLT_MAX without it.
TEST(PeriodText, LeadingNumberAndTheTenthOfASecondFloor)
{
    struct Case {
        const char* text;
        float seconds;
        bool replaced;
    };
    const Case cases[] = {
        {"0.1", 0.1f, false},     {"2", 2.0f, false},        {"2s", 2.0f, false},  {" 1.5", 1.5f, false},
        {"1e1", 10.0f, false},    {"3e", 3.0f, false},       {"0.05", 0.1f, true}, {"abc", 0.1f, true},
        {"-2", 0.1f, true},       {"", 0.1f, true},          {".", 0.1f, true},    {"1e-9", 0.1f, true},
        {"1e60", FLT_MAX, false}, {"1e999", FLT_MAX, false},
    };
    for (const Case& c : cases) {
        const Period p = PeriodFromText(c.text);
        EXPECT_EQ(c.seconds, p.seconds) << '"' << c.text << '"';
        EXPECT_EQ(c.replaced, p.replaceText) << '"' << c.text << '"';
    }
}

// Seconds are truncated, not rounded: 9.99 shows 09 and 59.5 shows 59.
TEST(NumberTexts, TimeOfDay)
{
    EXPECT_EQ("07:08:09", TimeOfDayText({2024, 1, 1, 7, 8, 9.99}));
    EXPECT_EQ("23:59:59", TimeOfDayText({2024, 1, 1, 23, 59, 59.5}));
}

}  // namespace
