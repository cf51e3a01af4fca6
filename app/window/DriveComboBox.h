// The drive box of the demo browser. A "drive" is a volume's root: a drive
// letter's root on Windows, a mounted volume's root elsewhere.
#pragma once

#include <QComboBox>

class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The root of the drive shown ("C:/", "/", "/media/usb").
    QString drive() const;
    // Shows another drive and raises changed(); the drive shown already
    // (compared without regard to case on Windows) changes nothing.
    void setDrive(const QString& drive);
    // Shows a drive without raising changed(): the box follows the folder
    // list this way.
    void showDrive(const QString& drive);

    // The drive that holds a path; "" for an empty path.
    static QString driveOf(const QString& path);
    static bool sameDrive(const QString& a, const QString& b);

signals:
    void changed();

private:
    void fill();
    int indexOfDrive(const QString& drive) const;
};
