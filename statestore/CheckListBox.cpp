/*
 * Hooks the model's rowsInserted signal to equip each new row with a check box, and translates
 * between bool and the item's check state.
 */
#include "CheckListBox.h"

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent)
{
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    QListWidgetItem* added = item(row);
                    added->setFlags(added->flags() | Qt::ItemIsUserCheckable);
                    // An invalid state means none was ever set, and Qt draws no box for such an
                    // item.
                    if (!added->data(Qt::CheckStateRole).isValid())
                        added->setCheckState(Qt::Unchecked);
                }
            });
}

bool TCheckListBox::checked(int index) const
{
    return item(index)->checkState() == Qt::Checked;
}

void TCheckListBox::setChecked(int index, bool checked)
{
    item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}
