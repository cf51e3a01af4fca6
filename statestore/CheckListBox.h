// A list whose every item carries a check mark: items added in any way
// (addItem, addItems, insertItem) become checkable, unchecked unless they
// already hold a check state.
#pragma once

#include <QListWidget>

class TCheckListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TCheckListBox(QWidget* parent = nullptr);

    bool checked(int index) const;
    void setChecked(int index, bool checked);
};
