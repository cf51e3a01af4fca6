// The file list of the demo browser: the files of one folder that match a
// mask, sorted by name.
#pragma once

#include <QListWidget>

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setMask(const QString& mask) { mask_ = mask; }
    QString mask() const { return mask_; }
    QString folder() const { return folder_; }
    // Moves to a folder and refills; raises changed() with nothing selected.
    void ApplyFilePath(const QString& folder);
    // Reads its folder again (nothing before it has one), keeping the
    // selected file while it is still there; raises changed() only when the
    // selected file has gone.
    void Update();
    // Full path of the selected file, in the form of systemtext::fromSystem
    // (the name's bytes as the system gave them); "" when nothing is selected.
    QString FileName() const;

signals:
    // Raised by every refill and every change of the selected item.
    void changed();
    void doubleClicked();

private:
    // Fills the list with the folder's files, nothing selected, quietly.
    void fill();

    QString folder_;
    QString mask_ = QStringLiteral("*.*");
};
