/*
 * Lists the roots of the mounted volumes, each item showing the native form and carrying the root
 * itself as its data, which lookups and comparisons use. A choice by the user and setDrive() raise
 * changed(); showDrive() stays silent, so that a folder list can move the box without being called
 * back.
 */
#include "DriveComboBox.h"

#include <QDir>
#include <QStorageInfo>

DriveComboBox::DriveComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Not a combo box of the settings store: it lists the machine's drives.
    setProperty("svgeditini_kind", "none");
    fill();
    const int current = indexOfDrive(driveOf(QDir::currentPath()));
    setCurrentIndex(current >= 0 ? current : 0);
    // activated comes from the user's choice only, not from setCurrentIndex(), which keeps
    // showDrive() silent.
    connect(this, &QComboBox::activated, this, [this] { emit changed(); });
}

void DriveComboBox::fill()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort(Qt::CaseInsensitive);
    for (const QString& root : roots)
        addItem(QDir::toNativeSeparators(root), root);
}

QString DriveComboBox::drive() const
{
    return currentData().toString();
}

void DriveComboBox::setDrive(const QString& newDrive)
{
    // The same test as in showDrive(), needed here as well to know whether anything changes and
    // changed() is due.
    if (newDrive.isEmpty() || sameDrive(newDrive, drive()))
        return;
    showDrive(newDrive);
    emit changed();
}

void DriveComboBox::showDrive(const QString& newDrive)
{
    if (newDrive.isEmpty() || sameDrive(newDrive, drive()))
        return;
    int index = indexOfDrive(newDrive);
    // A drive missing from the list, such as one mounted since fill(), is added at the end, out of
    // the sorted order.
    if (index < 0) {
        addItem(QDir::toNativeSeparators(newDrive), newDrive);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

QString DriveComboBox::driveOf(const QString& path)
{
    if (path.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // Takes the first character for the drive letter: "d:/demos" gives "D:/".
    return path.left(1).toUpper() + QStringLiteral(":/");
#else
    QStorageInfo volume(path);
    // A path that does not exist yet belongs to the volume of its nearest
    // existing parent.
    QString probe = QDir::cleanPath(path);
    // Drops the last part until a volume is found: "/media/usb/new/a" is tried as
    // "/media/usb/new", then "/media/usb". An empty probe stands for the root.
    while (!volume.isValid() && probe.contains(QLatin1Char('/')) && probe != QStringLiteral("/")) {
        probe = probe.section(QLatin1Char('/'), 0, -2);
        volume = QStorageInfo(probe.isEmpty() ? QStringLiteral("/") : probe);
    }
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
#endif
}

// Expects roots in the form driveOf() gives; separators are not converted, so "C:\" and "C:/"
// differ.
bool DriveComboBox::sameDrive(const QString& a, const QString& b)
{
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

int DriveComboBox::indexOfDrive(const QString& wanted) const
{
    for (int i = 0; i < count(); ++i)
        if (sameDrive(itemData(i).toString(), wanted))
            return i;
    return -1;
}
