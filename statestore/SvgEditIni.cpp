/*
 * Copies widget values between the forms and the INI file named by FileName(). LoadAll() and
 * SaveAll() open that file and hand a lambda to forEachStoredControl(), which finds each form's
 * store, classifies every component with kindOf(), drops those that optionFor() turns down and
 * passes the rest to loadControl() or saveControl(). Single values go straight to the form's
 * section, while lists, check marks and grids go through the layout routines, the last two by way
 * of adapters. Loaded() starts a load and the close hook installed by the constructor starts a
 * save; both passes are static and share one path override.
 */
#include "SvgEditIni.h"

#include "CheckListBox.h"
#include "IniFile.h"
#include "IniLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimeEdit>

#include <optional>
#include <typeinfo>
#include <vector>

using statestore::IniDateTime;
using statestore::IniFile;

namespace {

// Empty means the default path. It is shared by all stores, so a path set once counts for the
// passes of every form.
std::string fileNameOverride;

enum class Kind {
    None, Edit, DateTime, CheckBox, RadioButton, SpinEdit, TrackBar,
    Memo, RichEdit, ComboBox, ListBox, CheckListBox, StringGrid,
};

// On a reference to a polymorphic object typeid gives the dynamic class, so a derived class
// compares unequal here where qobject_cast would accept it. This keeps a TCheckListBox from being
// taken for a plain QListWidget.
template <class Control>
bool isExactly(const QObject& object)
{
    return typeid(object) == typeid(Control);
}

// The order of the tests does not matter, since an object has one exact class. The result also
// vouches for the static_casts in loadControl() and saveControl(): a class added here needs a
// matching cast there.
Kind kindOf(const QObject& object)
{
    if (isExactly<QLineEdit>(object)) return Kind::Edit;
    // QDateEdit and QTimeEdit derive from QDateTimeEdit, so one kind and one cast serve all three.
    if (isExactly<QDateTimeEdit>(object) || isExactly<QDateEdit>(object) ||
        isExactly<QTimeEdit>(object))
        return Kind::DateTime;
    if (isExactly<QCheckBox>(object)) return Kind::CheckBox;
    if (isExactly<QRadioButton>(object)) return Kind::RadioButton;
    if (isExactly<QSpinBox>(object)) return Kind::SpinEdit;
    if (isExactly<QSlider>(object)) return Kind::TrackBar;
    if (isExactly<QPlainTextEdit>(object)) return Kind::Memo;
    if (isExactly<QTextEdit>(object)) return Kind::RichEdit;
    if (isExactly<QComboBox>(object)) return Kind::ComboBox;
    if (isExactly<QListWidget>(object)) return Kind::ListBox;
    if (isExactly<TCheckListBox>(object)) return Kind::CheckListBox;
    if (isExactly<QTableWidget>(object)) return Kind::StringGrid;
    return Kind::None;
}

// Kind::None gives false, which is how labels, buttons and the store itself drop out of a pass.
bool optionFor(const TSvgEditIni& store, Kind kind)
{
    switch (kind) {
    case Kind::None: return false;
    case Kind::Edit: return store.SauveEdit;
    case Kind::DateTime: return store.SauveDateTimePicker;
    case Kind::CheckBox: return store.SauveCheckBox;
    case Kind::RadioButton: return store.SauveRadioButton;
    case Kind::SpinEdit: return store.SauveSpinEdit;
    case Kind::TrackBar: return store.SauveTrackBar;
    case Kind::Memo: return store.SauveMemo;
    case Kind::RichEdit: return store.SauveRichEdit;
    case Kind::ComboBox: return store.SauveComboBox;
    case Kind::ListBox: return store.SauveListBox;
    case Kind::CheckListBox: return store.SauveChecklistBox;
    case Kind::StringGrid: return store.SauveStringGrid;
    }
    // Reached only with a value that is none of the enumerators; such a control is skipped too.
    return false;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

std::vector<std::string> toLines(const QStringList& list)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& line : list)
        lines.push_back(utf8(line));
    return lines;
}

QStringList fromLines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list.append(qt(line));
    return list;
}

// The lines of a text document; an empty document has none.
QStringList documentLines(const QTextDocument& document)
{
    // A QTextDocument holds at least one block even without text. Without this test an empty memo
    // would be saved as one empty line instead of no lines.
    if (document.isEmpty())
        return {};
    QStringList lines;
    // Each paragraph is one block, however many rows it wraps to on screen, so resizing the window
    // does not change what is saved.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    return lines;
}

QStringList listItems(const QListWidget& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items.append(list.item(i)->text());
    return items;
}

QStringList comboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items.append(combo.itemText(i));
    return items;
}

// Borrows the list without owning it; the adapters here live only for one read or write call.
class CheckListAdapter : public statestore::CheckList {
public:
    explicit CheckListAdapter(TCheckListBox& list) : list_(list) {}
    int count() const override { return list_.count(); }
    bool checked(int index) const override { return list_.checked(index); }
    void setChecked(int index, bool checked) override { list_.setChecked(index, checked); }

private:
    TCheckListBox& list_;
};

// Swaps the coordinates on the way: the layout code names a cell by column and row, QTableWidget
// by row and column. A mix-up would still compile, as both are int.
class GridAdapter : public statestore::Grid {
public:
    explicit GridAdapter(QTableWidget& table) : table_(table) {}
    int colCount() const override { return table_.columnCount(); }
    int rowCount() const override { return table_.rowCount(); }
    int col() const override { return table_.currentColumn(); }
    int row() const override { return table_.currentRow(); }
    // A table without the property gives an invalid QVariant, which toInt() turns into 0.
    int tag() const override { return table_.property("Tag").toInt(); }
    std::string cell(int col, int row) const override
    {
        const QTableWidgetItem* item = table_.item(row, col);
        // QTableWidget has no item for a cell that was never filled; such a cell reads as empty
        // text.
        return item ? utf8(item->text()) : std::string();
    }
    void setColCount(int count) override { table_.setColumnCount(count); }
    void setRowCount(int count) override { table_.setRowCount(count); }
    // A table has a current cell only with both coordinates, so the column
    // waits for the row, which always follows it.
    void setCol(int col) override
    {
        // With no current cell, setCol(2) passes row -1 and the table cannot keep the column. The
        // later setRow(3) then takes the 2 from here and selects row 3, column 2; currentColumn()
        // alone would still say -1.
        pendingCol_ = col;
        table_.setCurrentCell(table_.currentRow(), col);
    }
    void setRow(int row) override
    {
        table_.setCurrentCell(row, pendingCol_.value_or(table_.currentColumn()));
    }
    void setTag(int tag) override { table_.setProperty("Tag", tag); }
    void setCell(int col, int row, const std::string& text) override
    {
        // An existing item is reused, so it keeps its font, colours and flags, and empty text
        // clears it. Where there is no item, empty text creates none; a new item belongs to the
        // table after setItem().
        if (QTableWidgetItem* item = table_.item(row, col))
            item->setText(qt(text));
        else if (!text.empty())
            table_.setItem(row, col, new QTableWidgetItem(qt(text)));
    }

private:
    QTableWidget& table_;
    std::optional<int> pendingCol_;
};

// Milliseconds and the time zone are not carried over, so a reloaded value is exact to the second.
IniDateTime toIni(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

// Builds a local time. An impossible date, such as month 13, gives an invalid QDateTime, which
// setDateTime() ignores, so the control keeps the value it had.
QDateTime fromIni(const IniDateTime& value)
{
    return QDateTime(QDate(value.year, value.month, value.day),
                     QTime(value.hour, value.minute, value.second));
}

void loadControl(const IniFile& ini, const std::string& form, QObject& control, Kind kind)
{
    const std::string name = utf8(control.objectName());
    // Joined without a separator: form "Form1" and control "Memo1" give section "Form1Memo1".
    // saveControl() has to build the same name, or saved lists are not found again.
    const std::string section = form + name;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Edit:
        // Without a stored key the control keeps its initial value; reading anyway would replace
        // it with the fallback. The other single-value kinds follow the same rule.
        if (ini.valueExists(form, name))
            static_cast<QLineEdit&>(control).setText(qt(ini.readString(form, name, {})));
        break;
    case Kind::DateTime:
        if (ini.valueExists(form, name))
            static_cast<QDateTimeEdit&>(control).setDateTime(
                fromIni(ini.readDateTime(form, name, {})));
        break;
    // The order in which a group's radio buttons load does not matter: Qt ignores false on the
    // checked button of an exclusive group, and true on another one unchecks it.
    case Kind::CheckBox:
    case Kind::RadioButton:
        if (ini.valueExists(form, name))
            static_cast<QAbstractButton&>(control).setChecked(ini.readBool(form, name, true));
        break;
    case Kind::SpinEdit:
        // setValue() clamps to the control's range: a stored 150 in a box that ends at 99 shows
        // 99. The slider does the same.
        if (ini.valueExists(form, name))
            static_cast<QSpinBox&>(control).setValue(ini.readInteger(form, name, 0));
        break;
    case Kind::TrackBar:
        if (ini.valueExists(form, name))
            static_cast<QSlider&>(control).setValue(ini.readInteger(form, name, 0));
        break;
    case Kind::Memo:
    case Kind::RichEdit:
        if (ini.sectionExists(section)) {
            std::vector<std::string> lines;
            // The returned item index has no meaning for a text and is dropped; saveControl()
            // writes 0 in its place.
            statestore::ReadLines(ini, section, lines);
            // Lines "a" and "b" become "a\nb", which setPlainText() splits into two blocks again.
            // No lines give an empty text.
            const QString text = fromLines(lines).join(QLatin1Char('\n'));
            if (kind == Kind::Memo)
                static_cast<QPlainTextEdit&>(control).setPlainText(text);
            else
                static_cast<QTextEdit&>(control).setPlainText(text);
        }
        break;
    case Kind::ComboBox:
        if (ini.sectionExists(section)) {
            auto& combo = static_cast<QComboBox&>(control);
            std::vector<std::string> lines;
            const int itemIndex = statestore::ReadLines(ini, section, lines);
            combo.clear();
            combo.addItems(fromLines(lines));
            // The index can only be set once the items are there. With three items, 3 fails the
            // test against 2 and the combo keeps the index addItems() left; -1 passes and clears
            // the selection.
            if (itemIndex <= combo.count() - 1)
                combo.setCurrentIndex(itemIndex);
        }
        break;
    case Kind::ListBox:
    case Kind::CheckListBox:
        if (ini.sectionExists(section)) {
            auto& list = static_cast<QListWidget&>(control);
            std::vector<std::string> lines;
            const int itemIndex = statestore::ReadLines(ini, section, lines);
            list.clear();
            list.addItems(fromLines(lines));
            if (itemIndex <= list.count() - 1)
                list.setCurrentRow(itemIndex);
            // The marks come after addItems() because they belong to the new items: on the emptied
            // list the first stored mark would already lie beyond the last item.
            if (kind == Kind::CheckListBox) {
                CheckListAdapter checks(static_cast<TCheckListBox&>(control));
                statestore::ReadChecks(ini, section + "Checked", checks);
            }
        }
        break;
    case Kind::StringGrid:
        if (ini.sectionExists(section)) {
            // A fresh adapter for each load, so no column left from an earlier grid can be
            // pending.
            GridAdapter grid(static_cast<QTableWidget&>(control));
            statestore::ReadGrid(ini, section, grid);
        }
        break;
    }
}

// The mirror of loadControl(): section names, keys and value types must match in both. It changes
// only the IniFile object; SaveAll() calls save() once, after the whole pass.
void saveControl(IniFile& ini, const std::string& form, QObject& control, Kind kind)
{
    const std::string name = utf8(control.objectName());
    const std::string section = form + name;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Edit:
        ini.writeString(form, name, utf8(static_cast<QLineEdit&>(control).text()));
        break;
    case Kind::DateTime:
        ini.writeDateTime(form, name, toIni(static_cast<QDateTimeEdit&>(control).dateTime()));
        break;
    case Kind::CheckBox:
    case Kind::RadioButton:
        ini.writeBool(form, name, static_cast<QAbstractButton&>(control).isChecked());
        break;
    case Kind::SpinEdit:
        ini.writeInteger(form, name, static_cast<QSpinBox&>(control).value());
        break;
    case Kind::TrackBar:
        ini.writeInteger(form, name, static_cast<QSlider&>(control).value());
        break;
    case Kind::Memo:
        statestore::WriteLines(
            ini, section, toLines(documentLines(*static_cast<QPlainTextEdit&>(control).document())),
            0);
        break;
    case Kind::RichEdit:
        statestore::WriteLines(
            ini, section, toLines(documentLines(*static_cast<QTextEdit&>(control).document())), 0);
        break;
    case Kind::ComboBox: {
        auto& combo = static_cast<QComboBox&>(control);
        // With nothing selected the index is -1 and is stored as such, so a load brings back the
        // empty selection.
        statestore::WriteLines(ini, section, toLines(comboItems(combo)), combo.currentIndex());
        break;
    }
    case Kind::ListBox:
    case Kind::CheckListBox: {
        auto& list = static_cast<QListWidget&>(control);
        statestore::WriteLines(ini, section, toLines(listItems(list)), list.currentRow());
        if (kind == Kind::CheckListBox) {
            const CheckListAdapter checks(static_cast<TCheckListBox&>(control));
            statestore::WriteChecks(ini, section + "Checked", checks);
        }
        break;
    }
    case Kind::StringGrid: {
        const GridAdapter grid(static_cast<QTableWidget&>(control));
        statestore::WriteGrid(ini, section, grid);
        break;
    }
    }
}

// Visits the components of every form that carries a store, with the
// options of its last store. Forms and controls that a handler destroys
// during the pass are skipped.
template <class Visit>
void forEachStoredControl(Visit visit)
{
    // Applying a value can run signal handlers that create or destroy forms, which could upset a
    // loop over the live list. The copy fixes the set of forms at the start, and a QPointer turns
    // null when its object dies.
    std::vector<QPointer<TForm>> forms;
    for (TForm* form : Application::Components())
        forms.emplace_back(form);
    for (const QPointer<TForm>& form : forms) {
        if (!form)
            continue;
        const TSvgEditIni* store = TSvgEditIni::FindEditIni(form);
        if (!store)
            continue;
        const std::string formName = utf8(form->objectName());
        // Copied only when the form's turn comes, so components that handlers of earlier forms
        // added to it are still visited.
        std::vector<QPointer<QObject>> components;
        for (QObject* component : form->Components())
            components.emplace_back(component);
        for (const QPointer<QObject>& component : components) {
            if (!component)
                continue;
            const Kind kind = kindOf(*component);
            if (!optionFor(*store, kind))
                continue;
            // The guard sits inside the loop, so one bad entry costs only its own control. It also
            // keeps such errors away from the outer handlers of LoadAll() and SaveAll(), which
            // would report the whole file as failed.
            try {
                visit(formName, *component, kind);
            } catch (...) {
                // One control's failure is dropped; the pass goes on.
            }
        }
    }
}

} // namespace

TSvgEditIni::TSvgEditIni(TForm* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("SvgEditIni"));
    // While the first form is being built there is no main form yet, so its store takes the close
    // hook. Stores on later forms install none, and one save on close covers all forms.
    if (owner && !Application::MainForm()) {
        boundForm_ = owner;
        // Must be copied before OnClose is replaced, or the hook would call itself without end. A
        // handler assigned to OnClose later replaces the hook, and closing then no longer saves.
        previousClose_ = owner->OnClose;
        owner->OnClose = [this](TForm* sender, TCloseAction& action) {
            FormCloseHook(sender, action);
        };
    }
}

void TSvgEditIni::Loaded()
{
    report(LoadAll());
}

void TSvgEditIni::FormCloseHook(TForm* sender, TCloseAction& action)
{
    // Runs first so that whatever the form's own handler changes in the controls is still saved.
    // If it throws, the save is not reached.
    if (previousClose_)
        previousClose_(sender, action);
    report(SaveAll());
}

void TSvgEditIni::report(const std::optional<std::string>& failure) const
{
    // Calling an empty std::function would throw, so a store without a handler stays silent about
    // the failure.
    if (failure && OnFileError)
        OnFileError(*failure);
}

std::optional<std::string> TSvgEditIni::LoadAll()
{
    // Fetched outside the try block because the error line needs it.
    const std::string path = FileName();
    try {
        const IniFile ini(path);
        forEachStoredControl([&](const std::string& form, QObject& control, Kind kind) {
            loadControl(ini, form, control, kind);
        });
    } catch (...) {
        // An unreadable file loads nothing.
        return "Lecture des réglages dans " + path + " a échoué";
    }
    return std::nullopt;
}

std::optional<std::string> TSvgEditIni::SaveAll()
{
    const std::string path = FileName();
    const std::string failed = "Enregistrement des réglages dans " + path + " a échoué";
    try {
        // The existing content is read first, so entries of forms not open now and of kinds
        // switched off survive the save.
        IniFile ini(path);
        forEachStoredControl([&](const std::string& form, QObject& control, Kind kind) {
            saveControl(ini, form, control, kind);
        });
        // When nothing differs the file is not written, so an unchanged read-only file raises no
        // error.
        if (ini.modified())
            ini.save();
    } catch (const statestore::IniReadOnlyError&) {
        return failed + " : fichier en lecture seule";
    } catch (...) {
        // The file stays as it was.
        return failed;
    }
    return std::nullopt;
}

// Needs a non-null form. qobject_cast also accepts classes derived from TSvgEditIni, unlike the
// exact match used for controls.
TSvgEditIni* TSvgEditIni::FindEditIni(const TForm* form)
{
    TSvgEditIni* last = nullptr;
    for (QObject* component : form->Components())
        if (auto* store = qobject_cast<TSvgEditIni*>(component))
            last = store;
    return last;
}

bool TSvgEditIni::HasEditIni(const TForm* form)
{
    return FindEditIni(form) != nullptr;
}

std::string TSvgEditIni::FileName()
{
    return fileNameOverride.empty() ? statestore::defaultIniFilePath() : fileNameOverride;
}

// Takes effect at the next pass, as each one asks FileName() anew. A path changed between load and
// save therefore sends the values to the new file; to load from it as well, set it before Loaded()
// runs.
void TSvgEditIni::SetFileName(const std::string& path)
{
    fileNameOverride = path;
}
