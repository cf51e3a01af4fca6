#include "FileListBox.h"

#include <platform/Platform.h>

#include <QDir>
#include <QSignalBlocker>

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
    {
        const QSignalBlocker quiet(this);
        clear();
        QStringList names;
        const QDir dir(QDir::fromNativeSeparators(folder));
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (platform::matchesMask(name.toStdString(), mask_.toStdString()))
                names << name;
        }
        names.sort(Qt::CaseInsensitive);
        addItems(names);
        setCurrentRow(-1);
    }
    emit changed();
}

QString FileListBox::FileName() const
{
    const QListWidgetItem* item = currentRow() >= 0 ? currentItem() : nullptr;
    if (!item)
        return {};
    QString path = folder_;
    if (!path.endsWith(QLatin1Char(platform::kSep)))
        path += QLatin1Char(platform::kSep);
    return path + item->text();
}
