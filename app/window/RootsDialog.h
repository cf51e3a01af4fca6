// "Dossiers…": the folders the library walks, where the player adds one or
// removes one. The game's own folder (the default root) cannot be removed.
// The dialog only chooses: the window asks and does the rest.
#pragma once

#include "Catalogue.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

class RootsDialog : public QDialog {
    Q_OBJECT
public:
    RootsDialog(const std::vector<library::Root>& roots, QWidget* parent);

signals:
    void addChosen(const QString& folder);
    // The root's path as the catalogue spells it.
    void removeChosen(const QString& path);

private:
    void enableRemove();

    QListWidget* list_;
    QPushButton* remove_;
};
