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
    // Full path of the selected file, in the form of systemtext::fromSystem
    // (the name's bytes as the system gave them); "" when nothing is selected.
    QString FileName() const;

signals:
    // Raised by every refill and every change of the selected item.
    void changed();
    void doubleClicked();

private:
    QString folder_;
    QString mask_ = QStringLiteral("*.*");
};
