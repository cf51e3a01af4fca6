// The library's table as the player reads it: every column fitted to the
// texts of all the rows (the name and the folder share the room that is
// left), the widths the player sets and the columns they hide kept, a menu
// on the header to hide or show a column, and a sentence in place of the
// rows while none is shown.
#pragma once

#include "LibraryModel.h"

#include <QTableView>

#include <vector>

class LibraryTable : public QTableView {
    Q_OBJECT
public:
    LibraryTable(LibraryModel& model, QWidget* parent);

    // Said in the middle of the table while it shows no row; "" says nothing.
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return emptyText_; }

    // The width the player gave each column, 0 for a column fitted to its
    // texts, as the INI file keeps them.
    const std::vector<int>& playerWidths() const { return playerWidths_; }
    void setPlayerWidths(const std::vector<int>& widths);
    // Every column fitted to its texts again.
    void forgetPlayerWidths();
    std::vector<int> hiddenColumns() const;
    // Hides exactly these columns (the name is always shown).
    void setHiddenColumns(const std::vector<int>& columns);

    // The columns shown by default: all but the note, which the details pane
    // and the name's tool tip show whole.
    static std::vector<int> defaultHiddenColumns();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Measures the widest text of each column over every row.
    void fitColumns();
    // Gives each column its width: the player's, else its texts' (within
    // bounds); the name and the folder share what is left of the view.
    void layOutColumns();
    // The width a column's texts and its header need (the sort indicator
    // included), and the widest a fitted column may take.
    int neededWidth(int column) const;
    int headerWidth(int column) const;
    void hideColumn(int column, bool hidden);
    void showHeaderMenu(const QPoint& position);
    void playerResized(int column, int width);

    LibraryModel& model_;
    std::vector<int> fitted_;       // the widest text of each column, padding included
    std::vector<int> playerWidths_; // 0: fitted
    QString emptyText_;
    bool layingOut_ = false;
};
