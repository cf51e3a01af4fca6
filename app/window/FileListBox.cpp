/*
 * Lists one folder's files and gives the full path of the chosen one. ApplyFilePath() and Update()
 * both refill through fill(), which works with signals blocked, so each of them decides for itself
 * whether changed() is raised. An item shows a readable name but carries the system's own in
 * Qt::UserRole, by which Update() finds the selection again and FileName() builds the path.
 */
#include "FileListBox.h"

#include "SystemText.h"

#include <platform/Platform.h>

#include <QSignalBlocker>

#include <algorithm>
#include <string>
#include <vector>

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent)
{
    // Not a list box of the settings store: it shows the file system.
    setProperty("svgeditini_kind", "none");
    connect(this, &QListWidget::currentRowChanged, this, [this] { emit changed(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit doubleClicked(); });
}

void FileListBox::ApplyFilePath(const QString& folder)
{
    folder_ = folder;
    fill();
    emit changed();
}

void FileListBox::Update()
{
    if (folder_.isEmpty())
        return;
    const QListWidgetItem* selected = currentRow() >= 0 ? currentItem() : nullptr;
    if (!selected) {
        fill();
        return;
    }
    // Copied before fill(), whose clear() deletes the item that selected points to.
    const QVariant selectedName = selected->data(Qt::UserRole);
    fill();
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(Qt::UserRole) == selectedName) {
            // The same file is selected again, so this row change must not raise changed().
            const QSignalBlocker quiet(this);
            setCurrentRow(row);
            return;
        }
    }
    emit changed();
}

void FileListBox::fill()
{
    const QSignalBlocker quiet(this);
    clear();
    // Every entry but folders and volume labels, its name kept as the bytes
    // the system gave: each item shows a readable name and holds the one
    // that opens the file.
    struct Entry {
        std::string name;
        QString shown;
    };
    std::vector<Entry> entries;
    platform::FolderEnumeration enumeration(
        systemtext::toSystem(folder_), systemtext::toSystem(mask_),
        platform::ReadOnly | platform::Hidden | platform::SysFile | platform::Archive);
    for (platform::DirEntry entry; enumeration.next(entry);)
        entries.push_back({entry.name, systemtext::forDisplay(entry.name)});
    // Names that differ only in case are ordered by their bytes, which fixes their order: "A.dem"
    // comes before "a.dem", 0x41 being less than 0x61.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.shown, this);
        item->setData(Qt::UserRole, systemtext::fromSystem(entry.name));
    }
    setCurrentRow(-1);
}

QString FileListBox::FileName() const
{
    const QListWidgetItem* item = currentRow() >= 0 ? currentItem() : nullptr;
    if (!item)
        return {};
    QString path = folder_;
    // A folder that already ends in the separator does not get a second one.
    if (!path.endsWith(QLatin1Char(platform::kSep)))
        path += QLatin1Char(platform::kSep);
    return path + item->data(Qt::UserRole).toString();
}
