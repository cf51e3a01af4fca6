// The list, check-mark and grid layouts over an INI file held in memory.
#include "IniLayouts.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace statestore;

// The marks sit in a public vector so that a test can compare them whole. Access goes through
// at(), so an index past the last item throws std::out_of_range instead of touching memory outside
// the vector.
class FakeCheckList : public CheckList {
public:
    explicit FakeCheckList(std::vector<bool> marks) : marks(std::move(marks)) {}
    int count() const override { return static_cast<int>(marks.size()); }
    bool checked(int index) const override { return marks.at(index); }
    void setChecked(int index, bool checked) override { marks.at(index) = checked; }
    std::vector<bool> marks;
};

// Setters only store what they are given: changing a count neither drops cells nor checks the
// current cell. A range error seen in a test therefore comes from ReadGrid, and an old cell
// disappears only when something writes over it.
class FakeGrid : public Grid {
public:
    int colCount() const override { return cols; }
    int rowCount() const override { return rows; }
    int col() const override { return currentCol; }
    int row() const override { return currentRow; }
    int tag() const override { return tagValue; }
    std::string cell(int c, int r) const override
    {
        // Keys are column first, then row. A cell nobody set reads as empty text, and find() keeps
        // this const reader from adding entries.
        const auto found = cells.find({c, r});
        return found == cells.end() ? std::string() : found->second;
    }
    void setColCount(int count) override { cols = count; }
    void setRowCount(int count) override { rows = count; }
    void setCol(int c) override { currentCol = c; }
    void setRow(int r) override { currentRow = r; }
    void setTag(int t) override { tagValue = t; }
    void setCell(int c, int r, const std::string& text) override { cells[{c, r}] = text; }

    int cols = 0, rows = 0, currentCol = -1, currentRow = -1, tagValue = 0;
    std::map<std::pair<int, int>, std::string> cells;
};

// GoogleTest builds a new fixture for each test, so `ini` starts empty and section names such as
// "S" and "G" can be reused between tests.
class IniLayoutsTest : public ::testing::Test {
protected:
    // Never saved: every case works on the file in memory.
    IniFile ini{"never-saved.ini"};
};

TEST_F(IniLayoutsTest, AListRoundTripsAndAShorterListDropsTheOldKeys)
{
    // Five lines leave L0 to L4. The second write has three, so L3 and L4 must go: a reader that
    // runs to the first missing key would otherwise return "d" and "e" as well.
    WriteLines(ini, "Form1ComboBox1", {"a", "b", "c", "d", "e"}, 4);
    WriteLines(ini, "Form1ComboBox1", {"x", " y ", ""}, 1);
    EXPECT_FALSE(ini.valueExists("Form1ComboBox1", "L3"));

    // The initial entry shows that reading replaces the list instead of appending to it.
    std::vector<std::string> lines{"layout"};
    EXPECT_EQ(ReadLines(ini, "Form1ComboBox1", lines), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"x", " y ", ""}));
}

TEST_F(IniLayoutsTest, AnEmptyMemoIsOnlyItsItemIndex)
{
    // With no lines there is no L0, so ItemIndex alone makes the section exist. That lets a saved
    // empty memo clear the text it had.
    WriteLines(ini, "Form1Memo1", {}, 0);
    EXPECT_TRUE(ini.sectionExists("Form1Memo1"));
    EXPECT_FALSE(ini.valueExists("Form1Memo1", "L0"));
    EXPECT_EQ(ini.readString("Form1Memo1", "ItemIndex", ""), "0");

    std::vector<std::string> lines{"Memo1"};
    EXPECT_EQ(ReadLines(ini, "Form1Memo1", lines), 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(IniLayoutsTest, AListEndsAtTheFirstMissingKey)
{
    // The lower-case key is found as L0, so key lookup ignores case. L2 is missing, so L3 is not
    // reached.
    ini.writeString("Form1ListBox1", "l0", "first");
    ini.writeString("Form1ListBox1", "L1", "second");
    ini.writeString("Form1ListBox1", "L3", "after a gap");
    std::vector<std::string> lines;
    ReadLines(ini, "Form1ListBox1", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

TEST_F(IniLayoutsTest, ItemIndexReadsAsAnIntegerWithDefaultZero)
{
    // A number comes back as it stands, even 5 for a list of one line: the index is not fitted to
    // the list. Text that is no number gives 0.
    const std::pair<const char*, int> cases[] = {{"5", 5}, {"-1", -1}, {"word", 0}, {"", 0}};
    for (const auto& [text, expected] : cases) {
        // A file for each case keeps one case's keys out of the next.
        IniFile file("never-saved.ini");
        file.writeString("S", "L0", "a");
        file.writeString("S", "ItemIndex", text);
        std::vector<std::string> lines;
        EXPECT_EQ(ReadLines(file, "S", lines), expected) << '"' << text << '"';
    }
    IniFile withoutIndex("never-saved.ini");
    withoutIndex.writeString("S", "L0", "a");
    std::vector<std::string> lines;
    EXPECT_EQ(ReadLines(withoutIndex, "S", lines), 0);
}

TEST_F(IniLayoutsTest, CheckMarksOfALongerListStayAndReadingStopsPastTheLastItem)
{
    WriteChecks(ini, "Form1CheckListBox1Checked", FakeCheckList({true, false, true, true, true}));
    // This rewrites L0 to L2 only, unlike WriteLines, so the section now holds 0, 1, 0, 1, 1.
    WriteChecks(ini, "Form1CheckListBox1Checked", FakeCheckList({false, true, false}));
    EXPECT_EQ(ini.readString("Form1CheckListBox1Checked", "L3", ""), "1");
    EXPECT_EQ(ini.readString("Form1CheckListBox1Checked", "L4", ""), "1");

    FakeCheckList three({true, false, true});
    EXPECT_THROW(ReadChecks(ini, "Form1CheckListBox1Checked", three), std::out_of_range);
    // The three marks that fit were applied before the throw on L3; nothing is rolled back.
    EXPECT_EQ(three.marks, (std::vector<bool>{false, true, false}));
}

TEST_F(IniLayoutsTest, ACheckMarkHoldingAWordIsUnchecked)
{
    // The word clears a mark that was set, and 2 counts as checked because it is not zero. The gap
    // at L2 ends the reading, so the 1 under L3 never reaches the fourth item.
    ini.writeString("S", "L0", "word");
    ini.writeString("S", "L1", "2");
    ini.writeString("S", "L3", "1");
    FakeCheckList list({true, false, false, false});
    ReadChecks(ini, "S", list);
    EXPECT_EQ(list.marks, (std::vector<bool>{false, true, false, false}));
}

TEST_F(IniLayoutsTest, AGridRoundTripsWithoutItsBlankCells)
{
    FakeGrid grid;
    grid.cols = 3;
    grid.rows = 2;
    grid.currentCol = 2;
    grid.currentRow = 1;
    grid.tagValue = 7;
    // Two cells hold only blanks or control characters and (1, 1) is not set at all; these are the
    // three keys expected to be missing below.
    grid.cells = {{{0, 0}, "Head"}, {{1, 0}, "   "}, {{2, 0}, "\t\x01 "},
                  {{0, 1}, " padded "}, {{2, 1}, "C:\\x"}};
    WriteGrid(ini, "Form1StringGrid1", grid);

    EXPECT_EQ(ini.readString("Form1StringGrid1", "C0L0", ""), "Head");
    EXPECT_EQ(ini.readString("Form1StringGrid1", "C0L1", ""), " padded ");
    EXPECT_EQ(ini.readString("Form1StringGrid1", "C2L1", ""), "C:\\x");
    for (const char* blank : {"C1L0", "C2L0", "C1L1"})
        EXPECT_FALSE(ini.valueExists("Form1StringGrid1", blank)) << blank;

    FakeGrid back;
    // The file has no C1L0 and the fake keeps its cells when resized, so this text goes only if
    // ReadGrid writes empty text for a missing key.
    back.cells = {{{1, 0}, "stale"}};
    ReadGrid(ini, "Form1StringGrid1", back);
    EXPECT_EQ(back.cols, 3);
    EXPECT_EQ(back.rows, 2);
    EXPECT_EQ(back.currentCol, 2);
    EXPECT_EQ(back.currentRow, 1);
    EXPECT_EQ(back.tagValue, 7);
    EXPECT_EQ(back.cell(0, 0), "Head");
    EXPECT_EQ(back.cell(1, 0), "");
    EXPECT_EQ(back.cell(0, 1), " padded ");
}

TEST_F(IniLayoutsTest, BlankCellsAreThoseOfControlCharactersAndBlanksOnly)
{
    for (const char* blank : {"", " ", "\t\r\n", "\x1f "})
        EXPECT_TRUE(IsBlankCell(blank)) << '"' << blank << '"';
    // The last text is one accented letter in UTF-8. Its bytes are negative where char is signed,
    // so a plain signed comparison with the blank would wrongly call it blank.
    for (const char* text : {"!", " a", "\xC3\xA9"})
        EXPECT_FALSE(IsBlankCell(text)) << '"' << text << '"';
}

TEST_F(IniLayoutsTest, AGridSectionWithoutColCountLeavesTheGridAlone)
{
    // Without COLCOUNT neither the row count nor the cell is applied, although both are present.
    ini.writeString("G", "ROWCOUNT", "9");
    ini.writeString("G", "C0L0", "x");
    FakeGrid grid;
    grid.cols = 2;
    grid.rows = 1;
    grid.cells = {{{0, 0}, "layout"}};
    ReadGrid(ini, "G", grid);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_EQ(grid.cell(0, 0), "layout");
}

TEST_F(IniLayoutsTest, CountsAndCurrentCellThatDoNotParseKeepTheGridsValues)
{
    // A COLCOUNT that is present but no number does not stop the reading: the grid keeps its 4
    // columns, takes 2 rows, and C1L1 is read. The empty ROW and the absent COL keep the current
    // cell.
    ini.writeString("G", "COLCOUNT", "three");
    ini.writeString("G", "ROWCOUNT", "2");
    ini.writeString("G", "ROW", "");
    ini.writeString("G", "C1L1", "kept");
    FakeGrid grid;
    grid.cols = 4;
    grid.rows = 1;
    grid.currentCol = 3;
    grid.currentRow = 0;
    ReadGrid(ini, "G", grid);
    EXPECT_EQ(grid.cols, 4);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.currentCol, 3);
    EXPECT_EQ(grid.currentRow, 0);
    EXPECT_EQ(grid.cell(1, 1), "kept");
}

TEST_F(IniLayoutsTest, ACurrentCellOrSizeOutsideTheGridIsAnError)
{
    struct Case {
        const char* colCount;
        const char* rowCount;
        const char* col;
        const char* row;
    };
    // In a 2 by 2 grid the valid indexes are 0 and 1, so column 2 is the first one outside. The
    // last case has a valid current cell, so its size alone is refused: 100000 times 100000 is ten
    // billion cells, more than a 32-bit int can hold.
    const Case cases[] = {
        {"2", "2", "2", "0"},   {"2", "2", "0", "5"},        {"2", "2", "-2", "0"},
        {"-1", "2", "0", "0"},  {"100000", "100000", "0", "0"},
    };
    for (const Case& c : cases) {
        IniFile file("never-saved.ini");
        file.writeString("G", "COLCOUNT", c.colCount);
        file.writeString("G", "ROWCOUNT", c.rowCount);
        file.writeString("G", "COL", c.col);
        file.writeString("G", "ROW", c.row);
        file.writeString("G", "C0L0", "never read");
        FakeGrid grid;
        EXPECT_THROW(ReadGrid(file, "G", grid), std::out_of_range)
            << c.colCount << 'x' << c.rowCount << " at " << c.col << ',' << c.row;
        // Still empty, so the error comes before this cell is filled.
        EXPECT_EQ(grid.cell(0, 0), "");
    }
}

} // namespace
