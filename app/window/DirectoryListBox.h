// The folder list of the demo browser: the chain of folders from the drive's
// root down to the folder shown, then that folder's sub-folders.
#pragma once

#include <QHash>
#include <QListWidget>

class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    // The folder shown, in native form, without a trailing separator but for
    // a drive's root.
    QString directory() const { return directory_; }
    // Moves to another folder (compared as file names) and raises changed();
    // false when the folder is the one shown, which changes nothing.
    // Throws std::runtime_error when the folder does not exist.
    bool setDirectory(const QString& folder);
    // Moves to the drive's current folder (the folder last shown on it, its
    // root at first) unless a folder of that drive is shown; raises changed().
    // Throws std::runtime_error when the drive cannot be read.
    void setDrive(const QString& drive);

signals:
    void changed();

private:
    void show(const QString& folder);
    static bool sameFolder(const QString& a, const QString& b);

    QString directory_;
    QHash<QString, QString> currentFolderOfDrive_;
};
