// The layouts that keep a list, the check marks of a check list and a grid in
// one INI section each.
//
// List:   "L0", "L1", ... one key per line, then "ItemIndex".
// Checks: "L0", "L1", ... one Boolean per item; never erased, so keys left by
//         a longer list stay.
// Grid:   "COLCOUNT", "ROWCOUNT", "COL", "ROW", "TAG", then "C<col>L<row>" for
//         every cell that is not blank.
//
// The check list and the grid are reached through the small interfaces below,
// which the store adapts to its widgets and tests implement with plain data.
// Every routine stops at the first error (IniError, std::out_of_range);
// whatever it wrote or applied before stays.
#pragma once

#include "IniFile.h"

#include <string>
#include <vector>

namespace statestore {

class CheckList {
public:
    virtual ~CheckList() = default;
    virtual int count() const = 0;
    virtual bool checked(int index) const = 0;
    virtual void setChecked(int index, bool checked) = 0;
};

// The current cell may be -1 in either direction (no current cell).
class Grid {
public:
    virtual ~Grid() = default;
    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;
    virtual int col() const = 0;
    virtual int row() const = 0;
    virtual int tag() const = 0;
    virtual std::string cell(int col, int row) const = 0;
    virtual void setColCount(int count) = 0;
    virtual void setRowCount(int count) = 0;
    virtual void setCol(int col) = 0;
    virtual void setRow(int row) = 0;
    virtual void setTag(int tag) = 0;
    virtual void setCell(int col, int row, const std::string& text) = 0;
};

// A grid read back from a file may not hold more cells than this: a damaged
// count must not make the program allocate without end.
inline constexpr long long kMaxGridCells = 1'000'000;

void WriteLines(IniFile& file, const std::string& section, const std::vector<std::string>& lines,
                int itemIndex);
// Replaces `lines` with "L0", "L1", ... up to the first missing key and gives
// back "ItemIndex" (0 when absent or not an integer).
int ReadLines(const IniFile& file, const std::string& section, std::vector<std::string>& lines);

void WriteChecks(IniFile& file, const std::string& section, const CheckList& list);
// Sets the marks from "L0", "L1", ... up to the first missing key; a key
// beyond the last item raises std::out_of_range.
void ReadChecks(const IniFile& file, const std::string& section, CheckList& list);

void WriteGrid(IniFile& file, const std::string& section, const Grid& grid);
// Leaves the grid untouched when "COLCOUNT" is absent. A count below zero, too
// many cells or a current cell outside the grid raise std::out_of_range.
void ReadGrid(const IniFile& file, const std::string& section, Grid& grid);

// Empty, or only characters whose codes are 32 or below.
bool IsBlankCell(const std::string& text);

} // namespace statestore
