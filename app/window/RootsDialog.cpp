/*
 * Lists the library's folders and lets the player pick one change at a time. The constructor fills
 * the list once from the roots it is given and wires the buttons. Choosing to add or remove closes
 * the dialog and then emits a signal, so the list itself is never edited here.
 */
#include "RootsDialog.h"

#include "LibraryText.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using librarytext::qs;
using librarytext::shown;

namespace {

// The item's text carries suffixes for display, so the bare path and the default flag travel
// beside it under these roles.
constexpr int kPathRole = Qt::UserRole;
constexpr int kDefaultRole = Qt::UserRole + 1;

} // namespace

RootsDialog::RootsDialog(const std::vector<library::Root>& roots, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Dossiers"));
    setWindowTitle(QStringLiteral("Dossiers de la bibliothèque"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("La bibliothèque liste les démos de ces dossiers et de leurs sous-dossiers :"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListeDossiers"));
    layout->addWidget(list_);
    for (const library::Root& root : roots) {
        QString text = shown(root.path);
        if (root.isDefault)
            text += QStringLiteral("  (dossier du jeu)");
        if (!root.online)
            text += QStringLiteral("  (hors ligne)");
        auto* item = new QListWidgetItem(text, list_);
        item->setData(kPathRole, qs(root.path));
        item->setData(kDefaultRole, root.isDefault);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* add = buttons->addButton(QStringLiteral("Ajouter…"), QDialogButtonBox::ActionRole);
    add->setObjectName(QStringLiteral("AjouterDossier"));
    remove_ = buttons->addButton(QStringLiteral("Retirer"), QDialogButtonBox::ActionRole);
    remove_->setObjectName(QStringLiteral("RetirerDossier"));
    layout->addWidget(buttons);
    // Called once by hand, because the connection below reports only later changes of the current
    // item.
    enableRemove();

    connect(list_, &QListWidget::currentItemChanged, this, [this] { enableRemove(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Ajouter un dossier de démos"));
        // Cancelling the folder picker gives an empty string, and the dialog then stays open.
        if (folder.isEmpty())
            return;
        // Accepting first hides the dialog, so anything a directly connected receiver shows does
        // not open on top of it.
        accept();
        emit addChosen(folder);
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        const QListWidgetItem* item = list_->currentItem();
        // Repeats the condition of enableRemove(), so the default root is never emitted whatever
        // state the button is in.
        if (!item || item->data(kDefaultRole).toBool())
            return;
        accept();
        emit removeChosen(item->data(kPathRole).toString());
    });
    resize(560, 300);
}

// The game's own folder stays: the library is first of all its demos.
void RootsDialog::enableRemove()
{
    const QListWidgetItem* item = list_->currentItem();
    const bool isDefault = item && item->data(kDefaultRole).toBool();
    // With no current item both tests fail: the button is disabled but keeps the ordinary tooltip.
    remove_->setEnabled(item && !isDefault);
    remove_->setToolTip(isDefault ? QStringLiteral("Le dossier du jeu ne peut pas être retiré de la bibliothèque")
                                  : QStringLiteral("Retirer ce dossier de la bibliothèque (les fichiers restent sur le disque)"));
}
