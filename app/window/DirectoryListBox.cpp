/*
 * Shows one folder as an indented list and moves to another on a double click, by setDirectory()
 * or by setDrive(). Both setters check the target before they call show(), so an exception leaves
 * the list and directory_ as they were. show() rebuilds the rows and records the folder as its
 * drive's current one, which setDrive() reads later; changed() follows, when directory() already
 * gives the new folder.
 */
#include "DirectoryListBox.h"

#include "DriveComboBox.h"
#include "HandlerGuard.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent)
{
    // Not a list box of the settings store: it shows the file system.
    setProperty("svgeditini_kind", "none");
    show(QDir::currentPath());
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The path is taken out of the item first: show() clears the list, which deletes the item.
        const QString folder = item->data(Qt::UserRole).toString();
        HandlerGuard::run(this, [this, folder] { setDirectory(folder); });
    });
}

// Compares the text of the paths only, without resolving links: on Windows "C:\Demos\" and
// "c:/demos" are the same folder.
bool DirectoryListBox::sameFolder(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(QDir::fromNativeSeparators(a))
               .compare(QDir::cleanPath(QDir::fromNativeSeparators(b)), cs) == 0;
}

bool DirectoryListBox::setDirectory(const QString& folder)
{
    if (sameFolder(folder, directory_))
        return false;
    const QFileInfo info(QDir::fromNativeSeparators(folder));
    // An empty name is refused here explicitly.
    if (folder.isEmpty() || !info.isDir())
        throw std::runtime_error(
            QStringLiteral("Le répertoire \"%1\" est introuvable").arg(folder).toStdString());
    show(info.absoluteFilePath());
    emit changed();
    return true;
}

void DirectoryListBox::setDrive(const QString& drive)
{
    if (drive.isEmpty() || DriveComboBox::sameDrive(drive, DriveComboBox::driveOf(directory_)))
        return;
    // The drive's root stands in for a folder not yet recorded, and below for one that has since
    // gone.
    QString target = currentFolderOfDrive_.value(drive, drive);
    if (!QFileInfo(target).isDir())
        target = drive;
    if (!QFileInfo(target).isDir() || !QFileInfo(target).isReadable())
        throw std::runtime_error(
            QStringLiteral("Le lecteur \"%1\" ne peut pas être lu")
                .arg(QDir::toNativeSeparators(drive))
                .toStdString());
    show(target);
    emit changed();
}

// Emits nothing, so the constructor can use it too. The name hides QWidget::show() within this
// class.
void DirectoryListBox::show(const QString& folder)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    directory_ = QDir::toNativeSeparators(clean);
    currentFolderOfDrive_.insert(DriveComboBox::driveOf(clean), clean);

    clear();
    // The chain of folders from the root down to the folder shown...
    QStringList chain;
    // Climbs from the folder to the root, putting each parent in front: "/home/demos" gives "/",
    // "/home", "/home/demos". It also stops where cdUp() fails.
    for (QDir dir(clean);; ) {
        chain.prepend(dir.absolutePath());
        if (dir.isRoot() || !dir.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& path : chain) {
        const QString name = QDir(path).isRoot() ? QDir::toNativeSeparators(path) : QDir(path).dirName();
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(path));
        ++depth;
    }
    // The last row is the folder shown only until the sub-folders are added, so it is selected
    // now.
    setCurrentRow(count() - 1);
    // ...then its sub-folders: folders and links to folders, never a FIFO, a
    // socket or a dangling link, which QDir::System would bring.
    const QStringList subFolders = QDir(clean).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    // depth is now the length of the chain, which sets these rows one level below the folder
    // shown: six spaces after a chain of three.
    for (const QString& name : subFolders) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + name, this);
        item->setData(Qt::UserRole, QDir::toNativeSeparators(QDir(clean).filePath(name)));
    }
}
