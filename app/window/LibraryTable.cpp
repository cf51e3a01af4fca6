#include "LibraryTable.h"

#include "LibraryText.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>

#include <algorithm>

using library::Column;
using library::DemoRow;
using library::DemoState;

namespace {

constexpr int kColumns = static_cast<int>(Column::Note) + 1;

// How many of a column's longest texts (by their count of bytes) are
// measured: the widest is among them.
constexpr int kMeasured = 24;

// The name and the folder never get less than this, however narrow the view.
constexpr int kElasticMinimum = 60;

bool elastic(int column)
{
    return column == int(Column::Name) || column == int(Column::Folder);
}

// The columns whose texts can run long (several maps, tags, a note): fitted,
// up to about this many characters, so that they never take the name's room.
int characterLimit(int column)
{
    switch (static_cast<Column>(column)) {
    case Column::Maps: return 20;
    case Column::Tags: return 24;
    case Column::Note: return 30;
    default: return 0;
    }
}

// Keeps the longest distinct texts seen, by their count of bytes.
class LongestTexts {
public:
    void offer(std::string text)
    {
        if (text.empty() || (texts_.size() == kMeasured && text.size() <= shortest_))
            return;
        if (std::find(texts_.begin(), texts_.end(), text) != texts_.end())
            return;
        if (texts_.size() < kMeasured) {
            texts_.push_back(std::move(text));
        } else {
            *std::min_element(texts_.begin(), texts_.end(),
                              [](const std::string& a, const std::string& b) { return a.size() < b.size(); }) = std::move(text);
        }
        if (texts_.size() == kMeasured)
            shortest_ = std::min_element(texts_.begin(), texts_.end(), [](const std::string& a, const std::string& b) {
                            return a.size() < b.size();
                        })->size();
    }

    int widest(const QFontMetrics& metrics) const
    {
        int widest = 0;
        for (const std::string& text : texts_)
            widest = std::max(widest, metrics.horizontalAdvance(librarytext::shown(text)));
        return widest;
    }

private:
    std::vector<std::string> texts_;
    std::size_t shortest_ = 0;
};

} // namespace

LibraryTable::LibraryTable(LibraryModel& model, QWidget* parent)
    : QTableView(parent)
    , model_(model)
    , fitted_(kColumns, 0)
    , playerWidths_(kColumns, 0)
{
    setModel(&model_);
    QHeaderView* header = horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    setHiddenColumns(defaultHiddenColumns());
    connect(header, &QHeaderView::customContextMenuRequested, this, &LibraryTable::showHeaderMenu);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!layingOut_)
            playerResized(column, width);
    });
    // The sorted column's header makes room for its indicator.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this] { layOutColumns(); });
    connect(&model_, &LibraryModel::textsChanged, this, [this] { fitColumns(); });
}

std::vector<int> LibraryTable::defaultHiddenColumns()
{
    return {int(Column::Note)};
}

void LibraryTable::setEmptyText(const QString& text)
{
    if (text == emptyText_)
        return;
    emptyText_ = text;
    viewport()->update();
}

void LibraryTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    if (model_.rowCount() > 0 || emptyText_.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const int margin = fontMetrics().height();
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
}

bool LibraryTable::viewportEvent(QEvent* event)
{
    // The name and the folder follow the view's width (a scroll bar that
    // comes or goes included).
    if (event->type() == QEvent::Resize)
        layOutColumns();
    return QTableView::viewportEvent(event);
}

// ------------------------------------------------------------ widths

void LibraryTable::fitColumns()
{
    const QFontMetrics metrics = fontMetrics();
    std::vector<LongestTexts> longest(kColumns);
    // The favourite's mark, every date's pattern of digits and the states
    // (a row's may change to any other at the next sync) are measured
    // whatever the rows hold.
    const auto measuredApart = [](int column) {
        return column == int(Column::Favourite) || column == int(Column::Date) || column == int(Column::State);
    };
    const library::RowStore& rows = model_.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const library::RowView row = rows.view(i);
        for (int column = 0; column < kColumns; ++column)
            if (!measuredApart(column))
                longest[column].offer(model_.systemText(row, static_cast<Column>(column)));
    }
    std::vector<int> widest(kColumns, 0);
    for (int column = 0; column < kColumns; ++column)
        widest[column] = longest[column].widest(metrics);
    DemoRow favourite;
    favourite.favourite = true;
    widest[int(Column::Favourite)] = metrics.horizontalAdvance(model_.text(favourite, Column::Favourite));
    const QString date = LibraryModel::dateText(0);
    for (const QChar digit : QStringLiteral("0123456789")) {
        QString text = date;
        for (QChar& c : text)
            if (c.isDigit())
                c = digit;
        widest[int(Column::Date)] = std::max(widest[int(Column::Date)], metrics.horizontalAdvance(text));
    }
    for (const DemoState state : {DemoState::Playable, DemoState::OtherVersion, DemoState::NoVersion,
                                  DemoState::Unreadable, DemoState::Offline, DemoState::Absent})
        widest[int(Column::State)] =
            std::max(widest[int(Column::State)], metrics.horizontalAdvance(LibraryModel::stateText(state)));

    // The margins an item of the view puts around its text, and the grid's line.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("x");
    const int padding = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width()
        - metrics.horizontalAdvance(option.text) + (showGrid() ? 1 : 0);
    for (int column = 0; column < kColumns; ++column) {
        int width = widest[column] + padding;
        if (const int limit = characterLimit(column))
            width = std::min(width, metrics.averageCharWidth() * limit + padding);
        fitted_[column] = width;
    }
    layOutColumns();
}

int LibraryTable::neededWidth(int column) const
{
    return std::max(fitted_[column], headerWidth(column));
}

// The header's text, and the sort indicator's room beside it on the sorted
// column only (the header's own hint keeps that room on every column).
int LibraryTable::headerWidth(int column) const
{
    const QHeaderView* header = horizontalHeader();
    int width = header->sectionSizeHint(column);
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() != column) {
        QStyleOptionHeader option;
        option.initFrom(header);
        // Measured bold, as the header shows the sections of the rows chosen.
        QFont bold = header->font();
        bold.setBold(true);
        option.fontMetrics = QFontMetrics(bold);
        option.text = model_.headerData(column, Qt::Horizontal).toString();
        const QSize plain = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
        width = std::min(width, std::max(plain.width(), header->minimumSectionSize()));
    }
    return width;
}

void LibraryTable::layOutColumns()
{
    const QScopedValueRollback<bool> guard(layingOut_, true);
    QHeaderView* header = horizontalHeader();
    int used = 0;
    std::vector<int> shared;
    for (int column = 0; column < kColumns; ++column) {
        if (header->isSectionHidden(column))
            continue;
        if (playerWidths_[column] == 0 && elastic(column)) {
            shared.push_back(column);
            continue;
        }
        const int width = playerWidths_[column] > 0 ? playerWidths_[column] : neededWidth(column);
        header->resizeSection(column, width);
        used += width;
    }
    if (shared.empty())
        return;
    const int left = viewport()->width() - used;
    if (shared.size() == 1) {
        header->resizeSection(shared[0], std::max({left, kElasticMinimum, headerWidth(shared[0])}));
        return;
    }
    // The name first: it takes what it needs, leaving the folder a quarter
    // at least; what both leave is shared between them.
    const int name = neededWidth(int(Column::Name));
    const int folder = neededWidth(int(Column::Folder));
    const int nameWidth = left >= name + folder
        ? name + (left - name - folder) / 2
        : std::max(kElasticMinimum, std::min(name, left - std::min(folder, std::max(kElasticMinimum, left / 4))));
    header->resizeSection(int(Column::Name), nameWidth);
    header->resizeSection(int(Column::Folder), std::max(left - nameWidth, kElasticMinimum));
}

void LibraryTable::playerResized(int column, int width)
{
    playerWidths_[column] = width;
    // The name and the folder take what the player's width leaves them.
    layOutColumns();
}

void LibraryTable::setPlayerWidths(const std::vector<int>& widths)
{
    for (int column = 0; column < kColumns; ++column)
        playerWidths_[column] = column < int(widths.size()) ? std::max(widths[column], 0) : 0;
    layOutColumns();
}

void LibraryTable::forgetPlayerWidths()
{
    setPlayerWidths({});
}

std::vector<int> LibraryTable::hiddenColumns() const
{
    std::vector<int> hidden;
    for (int column = 0; column < kColumns; ++column)
        if (horizontalHeader()->isSectionHidden(column))
            hidden.push_back(column);
    return hidden;
}

void LibraryTable::setHiddenColumns(const std::vector<int>& columns)
{
    for (int column = 0; column < kColumns; ++column)
        hideColumn(column, column != int(Column::Name) && std::find(columns.begin(), columns.end(), column) != columns.end());
}

void LibraryTable::hideColumn(int column, bool hidden)
{
    {
        // A column hidden or shown again keeps the width the player gave it.
        const QScopedValueRollback<bool> guard(layingOut_, true);
        setColumnHidden(column, hidden);
    }
    layOutColumns();
}

// ------------------------------------------------------------ the header's menu

void LibraryTable::showHeaderMenu(const QPoint& position)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MenuColonnes"));
    for (int column = 0; column < kColumns; ++column) {
        const QString title = model_.headerData(column, Qt::Horizontal).toString();
        QAction* shown = menu.addAction(column == int(Column::Favourite) ? QStringLiteral("★ Favori") : title);
        shown->setObjectName(QStringLiteral("Colonne%1").arg(column));
        shown->setCheckable(true);
        shown->setChecked(!isColumnHidden(column));
        // A table without names would list nothing a player can tell apart.
        shown->setEnabled(column != int(Column::Name));
        connect(shown, &QAction::toggled, this, [this, column](bool on) { hideColumn(column, !on); });
    }
    menu.addSeparator();
    QAction* fit = menu.addAction(QStringLiteral("Largeurs ajustées au contenu"));
    fit->setObjectName(QStringLiteral("LargeursAuto"));
    fit->setToolTip(QStringLiteral("Oublier les largeurs choisies à la souris"));
    connect(fit, &QAction::triggered, this, [this] { forgetPlayerWidths(); });
    menu.exec(horizontalHeader()->mapToGlobal(position));
}
