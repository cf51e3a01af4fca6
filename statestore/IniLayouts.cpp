/*
 * Maps text lists, check marks and grids to keys of one INI section and back. List keys are
 * numbered from 0 and reading stops at the first missing number, so numbering must have no gaps.
 * Everything works on the IniFile in memory; saving it is left to the caller.
 */
#include "IniLayouts.h"

#include <algorithm>
#include <stdexcept>

namespace statestore {

namespace {

std::string lineKey(int index)
{
    return "L" + std::to_string(index);
}

std::string cellKey(int col, int row)
{
    return "C" + std::to_string(col) + "L" + std::to_string(row);
}

} // namespace

void WriteLines(IniFile& file, const std::string& section, const std::vector<std::string>& lines,
                int itemIndex)
{
    // Without this, saving three lines over five would leave L3 and L4 behind, and ReadLines would
    // return them too.
    file.eraseSection(section);
    for (std::size_t i = 0; i < lines.size(); ++i)
        file.writeString(section, lineKey(static_cast<int>(i)), lines[i]);
    file.writeInteger(section, "ItemIndex", itemIndex);
}

int ReadLines(const IniFile& file, const std::string& section, std::vector<std::string>& lines)
{
    lines.clear();
    // An empty line is stored as "L1=" and still exists, so it does not end the loop.
    for (int i = 0; file.valueExists(section, lineKey(i)); ++i)
        lines.push_back(file.readString(section, lineKey(i), {}));
    return file.readInteger(section, "ItemIndex", 0);
}

void WriteChecks(IniFile& file, const std::string& section, const CheckList& list)
{
    for (int i = 0; i < list.count(); ++i)
        file.writeBool(section, lineKey(i), list.checked(i));
}

void ReadChecks(const IniFile& file, const std::string& section, CheckList& list)
{
    for (int i = 0; file.valueExists(section, lineKey(i)); ++i) {
        // Marks before this one are already applied when it throws.
        if (i >= list.count())
            throw std::out_of_range("check mark " + std::to_string(i) + " beyond the last item");
        list.setChecked(i, file.readBool(section, lineKey(i), false));
    }
}

bool IsBlankCell(const std::string& text)
{
    // Empty text counts as blank, as do control characters. The cast keeps UTF-8 bytes above 127
    // from comparing as negative.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

void WriteGrid(IniFile& file, const std::string& section, const Grid& grid)
{
    file.eraseSection(section);
    file.writeInteger(section, "COLCOUNT", grid.colCount());
    file.writeInteger(section, "ROWCOUNT", grid.rowCount());
    file.writeInteger(section, "COL", grid.col());
    file.writeInteger(section, "ROW", grid.row());
    file.writeInteger(section, "TAG", grid.tag());
    for (int row = 0; row < grid.rowCount(); ++row) {
        for (int col = 0; col < grid.colCount(); ++col) {
            const std::string text = grid.cell(col, row);
            // Blank cells get no key and read back as empty, so a cell holding only spaces loses
            // them.
            if (!IsBlankCell(text))
                file.writeString(section, cellKey(col, row), text);
        }
    }
}

void ReadGrid(const IniFile& file, const std::string& section, Grid& grid)
{
    // WriteGrid stores this key for every grid, so without it there is nothing to restore and the
    // grid stays untouched.
    if (!file.valueExists(section, "COLCOUNT"))
        return;
    const int colCount = file.readInteger(section, "COLCOUNT", grid.colCount());
    const int rowCount = file.readInteger(section, "ROWCOUNT", grid.rowCount());
    // Checked before the grid is resized. The product is taken in 64 bits, since 100000 by 100000
    // would overflow an int.
    if (colCount < 0 || rowCount < 0 ||
        static_cast<long long>(colCount) * rowCount > kMaxGridCells)
        throw std::out_of_range("grid size out of range");
    grid.setColCount(colCount);
    grid.setRowCount(rowCount);

    const int col = file.readInteger(section, "COL", grid.col());
    // -1 is accepted besides the real columns. The new size is already set when this throws.
    if (col < -1 || col >= colCount)
        throw std::out_of_range("current column outside the grid");
    grid.setCol(col);
    const int row = file.readInteger(section, "ROW", grid.row());
    if (row < -1 || row >= rowCount)
        throw std::out_of_range("current row outside the grid");
    grid.setRow(row);
    grid.setTag(file.readInteger(section, "TAG", grid.tag()));

    // Every cell is set, so old text disappears where no key exists.
    for (int r = 0; r < rowCount; ++r)
        for (int c = 0; c < colCount; ++c)
            grid.setCell(c, r, file.readString(section, cellKey(c, r), {}));
}

} // namespace statestore
