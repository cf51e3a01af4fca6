// The control store on real widgets: which controls it saves, how their
// values come back, and when the passes run.
#include "CheckListBox.h"
#include "Forms.h"
#include "GuiTestMain.h"
#include "SvgEditIni.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// Derived from the classes of two kinds, without a meta-object of their own:
// like the drive box and the folder list, they are of neither kind.
class DriveBox : public QComboBox {
public:
    using QComboBox::QComboBox;
};
class FolderList : public QListWidget {
public:
    using QListWidget::QListWidget;
};

using StoreOptions = std::function<void(TSvgEditIni&, int index)>;

// Chainable description of the form to build: each setter returns the same object, so a temporary
// can be configured inside the call that uses it. Left untouched, it gives one store with default
// options on a form named Form1 and no close handler.
struct FormSetup {
    FormSetup& named(const QString& value) { name = value; return *this; }
    FormSetup& withStores(int count) { stores = count; return *this; }
    FormSetup& withOptions(StoreOptions value) { options = std::move(value); return *this; }
    FormSetup& withOnClose(TCloseEvent value) { onClose = std::move(value); return *this; }

    // Becomes the form's object name, which the INI file uses twice: as the section for single
    // values, [Form1], and as the prefix of the sections for lists and grids, such as
    // [Form1ComboBox1].
    QString name = QStringLiteral("Form1");
    int stores = 1;
    // Called once per store with its zero-based index, before the load pass. Left empty, the
    // stores keep the options they were constructed with.
    StoreOptions options;
    TCloseEvent onClose;
};

// Serves both as the picker's layout value and as the expected result when a stored date is
// rejected, so a test can tell "kept" from "loaded".
const QDateTime kLayoutMoment(QDate(2001, 2, 3), QTime(4, 5, 6));

// One control of each kind, two look-alikes, and the stores the setup asks for.
class TestForm : public TForm {
public:
    // The order matters. The two application probes come first, while the base class has run but
    // nothing else has. Controls get their layout values next, then the stores are created and
    // configured, then the counter is connected, and Loaded() comes last because it starts the
    // load pass, which needs all of the above in place.
    explicit TestForm(const FormSetup& setup)
    {
        listedAtStart = std::find(Application::Components().begin(),
                                  Application::Components().end(),
                                  this) != Application::Components().end();
        mainFormAtStart = Application::MainForm();
        setObjectName(setup.name);
        // Set before any store exists, so a store that binds to the closing of the form finds this
        // handler already there and has to keep calling it.
        OnClose = setup.onClose;

        edit = make<QLineEdit>("Edit1");
        edit->setText("layout");
        readOnlyEdit = make<QLineEdit>("RepProg");
        readOnlyEdit->setReadOnly(true);
        readOnlyEdit->move(464, 312);  // outside the visible area
        dateTime = make<QDateTimeEdit>("DateTimePicker1");
        dateTime->setDateTime(kLayoutMoment);
        check = make<QCheckBox>("CheckBox1");
        check->setChecked(true);
        // The radio buttons are children of the panel, not of the form. This tests that nested
        // controls are reached, and it makes the two buttons exclusive with each other, since Qt
        // groups them by parent.
        auto* panel = make<QWidget>("Panel1");
        radio1 = new QRadioButton(panel);
        radio1->setObjectName("RadioButton1");
        radio2 = new QRadioButton(panel);
        radio2->setObjectName("RadioButton2");
        radio1->setChecked(true);
        spin = make<QSpinBox>("SpinEdit1");
        // The range goes before the value because QSpinBox clamps to it. The negative minimum is
        // what lets the round trip use -42.
        spin->setRange(-100, 1000);
        spin->setValue(5);
        slider = make<QSlider>("TrackBar1");
        slider->setRange(0, 100);
        slider->setValue(3);
        memo = make<QPlainTextEdit>("Memo1");
        memo->setPlainText("Memo1");
        rich = make<QTextEdit>("RichEdit1");
        rich->setPlainText("RichEdit1");
        combo = make<QComboBox>("ComboBox1");
        combo->addItems({"a", "b", "c"});
        // Differs from 0, where QComboBox puts itself after its first items are added, so a test
        // can tell the layout choice from the one a refill leaves behind.
        combo->setCurrentIndex(1);
        list = make<QListWidget>("ListBox1");
        list->addItems({"x", "y", "z"});
        list->setCurrentRow(2);
        checkList = make<TCheckListBox>("CheckListBox1");
        checkList->addItems({"p", "q", "r"});
        checkList->setChecked(1, true);
        grid = make<QTableWidget>("StringGrid1");
        grid->setColumnCount(3);
        grid->setRowCount(2);
        grid->setItem(0, 0, new QTableWidgetItem("Head"));
        driveBox = make<DriveBox>("DriveComboBox1");
        driveBox->addItems({"c:", "d:"});
        folderList = make<FolderList>("DirectoryListBox1");
        folderList->addItem("C:\\");

        for (int i = 0; i < setup.stores; ++i) {
            // Parented to the form, which therefore owns it. Being created after the controls, the
            // stores also come last in the form's component list.
            auto* store = new TSvgEditIni(this);
            store->setObjectName(QString("SvgEditIni%1").arg(i + 1));
            if (setup.options)
                setup.options(*store, i);
        }
        // Connected after setChecked(true) above, so the layout's own tick is not counted, and
        // before Loaded(), so a change made by loading is.
        connect(check, &QCheckBox::toggled, this, [this] { ++checkHandlerRuns; });
        Loaded();
    }

    // Creates a control owned by the form and names it. The name is the key, or part of the
    // section name, under which the value is stored, so renaming a control here means changing the
    // INI texts in the tests too.
    template <class Control>
    Control* make(const char* name)
    {
        auto* control = new Control(this);
        control->setObjectName(name);
        return control;
    }

    // Taken at the top of the constructor body: tells whether the base class had already listed
    // the form by then.
    bool listedAtStart = false;
    // The main form as it was at the top of the constructor body: null for the first form, the
    // earlier one for a second form.
    TForm* mainFormAtStart = nullptr;
    int checkHandlerRuns = 0;
    QLineEdit* edit;
    QLineEdit* readOnlyEdit;
    QDateTimeEdit* dateTime;
    QCheckBox* check;
    QRadioButton* radio1;
    QRadioButton* radio2;
    QSpinBox* spin;
    QSlider* slider;
    QPlainTextEdit* memo;
    QTextEdit* rich;
    QComboBox* combo;
    QListWidget* list;
    TCheckListBox* checkList;
    QTableWidget* grid;
    DriveBox* driveBox;
    FolderList* folderList;
};

// Has the signature of StoreOptions, so it can be passed to withOptions directly; the index is not
// needed.
void allOptionsOn(TSvgEditIni& store, int)
{
    for (bool* option : {&store.SauveEdit, &store.SauveDateTimePicker, &store.SauveCheckBox,
                         &store.SauveRadioButton, &store.SauveSpinEdit, &store.SauveMemo,
                         &store.SauveRichEdit, &store.SauveComboBox, &store.SauveListBox,
                         &store.SauveChecklistBox, &store.SauveStringGrid, &store.SauveTrackBar})
        *option = true;
}

// Lines of the INI file, line ends aside.
QStringList iniLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).remove('\r').split('\n', Qt::SkipEmptyParts);
}

// Truncates, so a second call within one test replaces the earlier file instead of adding to it.
void writeIni(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around it, and once per row
// where a slot of the same name ending in _data supplies rows. Since the class is declared in a
// source file, its moc output has to be included at the end.
class TestSvgEditIni : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionDefaultsAndBinding();
    void firstStartWithoutAFileSavesEveryEditAndCheckBoxOnly();
    void everyKindRoundTrips();
    void valuesThatDoNotParseSpoilOnlyTheirControl();
    void listsAndGridsFromAHandWrittenFile();
    void checkBoxHandlerRunsOnlyWhenTheTickChanges_data();
    void checkBoxHandlerRunsOnlyWhenTheTickChanges();
    void anOptionOffLeavesItsKeysAlone();
    void twoStoresUseTheOptionsOfTheLastOne();
    void formsWithoutAStoreAreNeitherLoadedNorSaved();
    void aLaterStoreLoadsEveryFormButDoesNotBind();
    void aRefusedCloseStillSavesAfterTheFormsOwnHandler();
    void aFileThatCannotBeReadOrReplacedIsToldWithALine_data();
    void aFileThatCannotBeReadOrReplacedIsToldWithALine();

private:
    // Valid only between init() and cleanup(), while the temporary folder exists.
    QString iniPath() const { return folder->filePath("TorvaneDemoLauncher.ini"); }
    // Hands back an owning pointer so that a test decides when the form dies. That matters because
    // the next form becomes the main one only if the previous main form is gone.
    std::unique_ptr<TestForm> makeForm(const FormSetup& setup = FormSetup())
    {
        return std::make_unique<TestForm>(setup);
    }

    std::unique_ptr<QTemporaryDir> folder;
};

// Every test and every data row starts with an empty folder of its own. The path is set before any
// form exists, because building a form with a store already reads the file; the file itself is not
// created here.
void TestSvgEditIni::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    TSvgEditIni::SetFileName(iniPath().toStdString());
}

void TestSvgEditIni::cleanup()
{
    // The forms are locals of the tests, so they are destroyed before this runs. A form still
    // listed would become part of the next test's passes and could still be the main form there.
    QVERIFY2(Application::Components().empty(), "a test left a form behind");
    TSvgEditIni::SetFileName({});
    folder.reset();
}

void TestSvgEditIni::constructionDefaultsAndBinding()
{
    auto form = makeForm();
    QVERIFY(form->listedAtStart);
    // The form is already listed when its constructor body begins, but it is not yet the main
    // form; it has become so by the end of construction.
    QCOMPARE(form->mainFormAtStart, nullptr);
    QCOMPARE(Application::MainForm(), form.get());

    const TSvgEditIni* store = TSvgEditIni::FindEditIni(form.get());
    QVERIFY(store);
    QVERIFY(TSvgEditIni::HasEditIni(form.get()));
    // Both arrays follow the same order, so an option has to be added at the same position in
    // each. The first five, from edits to spin boxes, are on by default; the other seven are off.
    const bool expected[] = {true, true, true, true, true, false, false, false, false, false,
                             false, false};
    const bool actual[] = {store->SauveEdit, store->SauveDateTimePicker, store->SauveCheckBox,
                           store->SauveRadioButton, store->SauveSpinEdit, store->SauveMemo,
                           store->SauveRichEdit, store->SauveComboBox, store->SauveListBox,
                           store->SauveChecklistBox, store->SauveStringGrid,
                           store->SauveTrackBar};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        QCOMPARE(actual[i], expected[i]);
    // The setup passed no handler, so a filled OnClose shows that the store bound itself to the
    // form.
    QVERIFY(form->OnClose);

    // Layout order: creation order, nested controls included, Qt's own
    // children (the spin box's line edit) left out.
    QStringList names;
    for (QObject* component : form->Components())
        names << component->objectName();
    QCOMPARE(names.mid(0, 8), (QStringList{"Edit1", "RepProg", "DateTimePicker1", "CheckBox1",
                                           "Panel1", "RadioButton1", "RadioButton2",
                                           "SpinEdit1"}));
    QCOMPARE(names.last(), QString("SvgEditIni1"));
    QVERIFY(!names.contains("qt_spinbox_lineedit"));

    form.reset();
    QCOMPARE(Application::MainForm(), nullptr);
}

// With no file, loading keeps the layout values, fires no handler and creates nothing; only
// closing writes.
void TestSvgEditIni::firstStartWithoutAFileSavesEveryEditAndCheckBoxOnly()
{
    auto form = makeForm();
    QCOMPARE(form->edit->text(), QString("layout"));
    QVERIFY(form->check->isChecked());
    QCOMPARE(form->spin->value(), 5);
    QCOMPARE(form->checkHandlerRuns, 0);
    QVERIFY(!QFile::exists(iniPath()));

    QVERIFY(form->close());
    // The exact file with default options: keys in creation order, an empty edit written as an
    // empty value, the date as day/month/year, and ticks as 1 or 0. The track bar, memo, lists and
    // grid are absent because their options are off.
    QCOMPARE(iniLines(iniPath()),
             (QStringList{"[Form1]", "Edit1=layout", "RepProg=", "DateTimePicker1=03/02/2001 04:05:06",
                          "CheckBox1=1", "RadioButton1=1", "RadioButton2=0", "SpinEdit1=5"}));
}

// Changes every control, closes, and loads into a second form. The inner block matters: it
// destroys the first form, so the second starts as the main form with fresh layout values, and
// whatever differs from the layout must have come from the file.
void TestSvgEditIni::everyKindRoundTrips()
{
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58));
    {
        auto form = makeForm(FormSetup().withOptions(allOptionsOn));
        form->edit->setText("C:\\Demos\\été");
        form->readOnlyEdit->setText("/opt/launcher");
        form->dateTime->setDateTime(moment);
        form->check->setChecked(false);
        form->radio2->setChecked(true);
        form->spin->setValue(-42);
        form->slider->setValue(77);
        form->memo->setPlainText("one\n\n three ");
        // Rich text is stored as plain text: the bold is lost and the break becomes a line end, so
        // "bold text\nsecond" is expected back.
        form->rich->setHtml("<b>bold</b> text<br>second");
        form->combo->clear();
        form->combo->addItems({"k", "l"});
        form->combo->setCurrentIndex(1);
        // No selection is a value to be stored as well; the layout selects row 2, so a skipped -1
        // would show up as 2.
        form->list->setCurrentRow(-1);
        form->checkList->addItem("s");
        // Row 3 is the "s" just added. With the layout's tick on row 1, the marks expected back
        // are false, true, false, true.
        form->checkList->setChecked(3, true);
        form->checkList->setCurrentRow(0);
        form->grid->setColumnCount(4);
        // Spaces around a cell's text must survive, whereas a cell holding nothing but spaces
        // comes back empty or without an item.
        form->grid->setItem(1, 3, new QTableWidgetItem(" cell "));
        form->grid->setItem(0, 1, new QTableWidgetItem("  "));
        form->grid->setCurrentCell(1, 2);
        // The grid's "Tag" is a dynamic property, and it is stored along with the size and the
        // current cell.
        form->grid->setProperty("Tag", 9);
        QVERIFY(form->close());
    }
    auto form = makeForm(FormSetup().withOptions(allOptionsOn));
    QCOMPARE(form->edit->text(), QString("C:\\Demos\\été"));
    QCOMPARE(form->readOnlyEdit->text(), QString("/opt/launcher"));
    QCOMPARE(form->dateTime->dateTime(), moment);
    QVERIFY(!form->check->isChecked());
    QVERIFY(!form->radio1->isChecked());
    QVERIFY(form->radio2->isChecked());
    QCOMPARE(form->spin->value(), -42);
    QCOMPARE(form->slider->value(), 77);
    QCOMPARE(form->memo->toPlainText(), QString("one\n\n three "));
    QCOMPARE(form->rich->toPlainText(), QString("bold text\nsecond"));
    QCOMPARE(form->combo->count(), 2);
    QCOMPARE(form->combo->currentText(), QString("l"));
    QCOMPARE(form->list->count(), 3);
    QCOMPARE(form->list->currentRow(), -1);
    QCOMPARE(form->checkList->count(), 4);
    QCOMPARE(form->checkList->currentRow(), 0);
    QCOMPARE((QList<bool>{form->checkList->checked(0), form->checkList->checked(1),
                          form->checkList->checked(2), form->checkList->checked(3)}),
             (QList<bool>{false, true, false, true}));
    QCOMPARE(form->grid->columnCount(), 4);
    QCOMPARE(form->grid->rowCount(), 2);
    QCOMPARE(form->grid->currentRow(), 1);
    QCOMPARE(form->grid->currentColumn(), 2);
    QCOMPARE(form->grid->property("Tag").toInt(), 9);
    QCOMPARE(form->grid->item(0, 0)->text(), QString("Head"));
    QCOMPARE(form->grid->item(1, 3)->text(), QString(" cell "));
    QVERIFY(!form->grid->item(0, 1) || form->grid->item(0, 1)->text().isEmpty());
    // The look-alikes kept their layout and never reached the file.
    QCOMPARE(form->driveBox->count(), 2);
    for (const QString& line : iniLines(iniPath()))
        QVERIFY2(!line.contains("DriveComboBox1") && !line.contains("DirectoryListBox1") &&
                     !line.contains("qt_"),
                 qPrintable(line));
}

void TestSvgEditIni::valuesThatDoNotParseSpoilOnlyTheirControl()
{
    // One bad value per kind: a date missing from the calendar, an empty tick, words where numbers
    // belong, a current column 7 in a grid of two columns, and marks for five rows where the list
    // has three.
    writeIni(iniPath(), "[Form1]\n"
                        "Edit1=from file\n"
                        "DateTimePicker1=31/02/2020 10:00:00\n"
                        "CheckBox1=\n"
                        "RadioButton2=word\n"
                        "SpinEdit1=word\n"
                        "TrackBar1=$10\n"
                        "[Form1StringGrid1]\nCOLCOUNT=2\nROWCOUNT=2\nCOL=7\nC0L0=unread\n"
                        "[Form1CheckListBox1]\nL0=p\nL1=q\nL2=r\nItemIndex=0\n"
                        "[Form1CheckListBox1Checked]\nL0=1\nL1=word\nL2=1\nL3=1\nL4=0\n");
    auto form = makeForm(FormSetup().withOptions(allOptionsOn));
    QCOMPARE(form->edit->text(), QString("from file"));
    // 31 February is rejected, so the picker keeps its layout moment.
    QCOMPARE(form->dateTime->dateTime(), kLayoutMoment);
    QVERIFY(form->check->isChecked());
    // A word counts as checked for a radio button, which the layout had left unchecked. In the
    // check list below, the same word clears the mark that the layout had set on row 1.
    QVERIFY(form->radio2->isChecked());
    // A word turns into 0 here rather than keeping the layout's 5, and that 0 is saved again on
    // closing.
    QCOMPARE(form->spin->value(), 0);
    // "$10" is read as hexadecimal, hence 16.
    QCOMPARE(form->slider->value(), 16);
    // The grid took its size, then stopped at the current cell.
    QCOMPARE(form->grid->columnCount(), 2);
    QCOMPARE(form->grid->item(0, 0)->text(), QString("Head"));
    // The marks up to the last item were set before the extra key failed.
    QVERIFY(form->checkList->checked(0));
    QVERIFY(!form->checkList->checked(1));
    QVERIFY(form->checkList->checked(2));
    // Every control, the failing ones included, is saved again.
    QVERIFY(form->close());
    const QStringList lines = iniLines(iniPath());
    QVERIFY(lines.contains("[Form1StringGrid1]"));
    QVERIFY(lines.contains("COLCOUNT=2"));
    QVERIFY(lines.contains("DateTimePicker1=03/02/2001 04:05:06"));
    QVERIFY(lines.contains("SpinEdit1=0"));
}

void TestSvgEditIni::listsAndGridsFromAHandWrittenFile()
{
    // Covers matching section names regardless of case, a section without lines, a gap in the
    // numbering, an index beyond the last item, and a grid section without COLCOUNT.
    writeIni(iniPath(), "[form1memo1]\nItemIndex=0\n"
                        "[Form1RichEdit1]\nL0=first\nL1=second\nL3=gap\n"
                        "[Form1ComboBox1]\nL0=k\nL1=l\nL2=m\nItemIndex=5\n"
                        "[Form1ListBox1]\nL0=u\nL1=v\nItemIndex=-1\n"
                        "[Form1StringGrid1]\nROWCOUNT=9\nC0L0=ignored\n");
    auto form = makeForm(FormSetup().withOptions(allOptionsOn));
    // The section exists but holds no lines, so the memo is emptied instead of keeping its layout
    // text.
    QCOMPARE(form->memo->toPlainText(), QString());
    // Reading stops at the first missing number: L2 is absent, so L3 is not reached.
    QCOMPARE(form->rich->toPlainText(), QString("first\nsecond"));
    QCOMPARE(form->combo->count(), 3);
    QCOMPARE(form->combo->currentIndex(), 0);  // as refilling left it
    QCOMPARE(form->list->count(), 2);
    QCOMPARE(form->list->currentRow(), -1);
    // Without COLCOUNT the rest of the grid section is ignored: neither the nine rows nor the cell
    // text is taken.
    QCOMPARE(form->grid->rowCount(), 2);
    QCOMPARE(form->grid->item(0, 0)->text(), QString("Head"));
    // The old form must go first. Assigning over it would build the new form while the old one was
    // still the main form.
    form.reset();

    writeIni(iniPath(), "[Form1ComboBox1]\nL0=k\nItemIndex=word\n"
                        "[Form1ListBox1]\nItemIndex=0\n");
    form = makeForm(FormSetup().withOptions(allOptionsOn));
    QCOMPARE(form->combo->currentIndex(), 0);
    QCOMPARE(form->list->count(), 0);
    form.reset();
}

// The layout has the box ticked, so of these values only "0" changes it and runs the handler.
// Other numbers and words all count as ticked.
void TestSvgEditIni::checkBoxHandlerRunsOnlyWhenTheTickChanges_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("handlerRuns");
    QTest::newRow("same tick") << "1" << true << 0;
    QTest::newRow("other tick") << "0" << false << 1;
    QTest::newRow("2 is ticked") << "2" << true << 0;
    QTest::newRow("-1 is ticked") << "-1" << true << 0;
    QTest::newRow("a word is ticked") << "oui" << true << 0;
}

void TestSvgEditIni::checkBoxHandlerRunsOnlyWhenTheTickChanges()
{
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    QFETCH(int, handlerRuns);
    writeIni(iniPath(), "[Form1]\nCheckBox1=" + stored + "\n");
    auto form = makeForm();
    QCOMPARE(form->check->isChecked(), ticked);
    QCOMPARE(form->checkHandlerRuns, handlerRuns);
}

void TestSvgEditIni::anOptionOffLeavesItsKeysAlone()
{
    writeIni(iniPath(), "[Form1]\nCheckBox1=0\nEdit1=old\n");
    auto form = makeForm(FormSetup().withOptions([](TSvgEditIni& store, int) { store.SauveCheckBox = false; }));
    QVERIFY(form->check->isChecked());
    QCOMPARE(form->edit->text(), QString("old"));
    form->edit->setText("new");
    QVERIFY(form->close());
    const QStringList lines = iniLines(iniPath());
    // The box is ticked on the form, so saving it would have written 1. The old 0 shows that
    // closing updates single keys and leaves the rest of the file in place.
    QVERIFY(lines.contains("CheckBox1=0"));
    QVERIFY(lines.contains("Edit1=new"));
}

void TestSvgEditIni::twoStoresUseTheOptionsOfTheLastOne()
{
    writeIni(iniPath(), "[Form1]\nEdit1=stored\nCheckBox1=0\n"
                        "[Form1ComboBox1]\nL0=z\nItemIndex=0\n");
    // The first store turns everything on; the second keeps the defaults apart from the check box.
    // If the options were merged or the first store won, the box would be cleared and the combo
    // box would hold the single item "z".
    auto form = makeForm(FormSetup().withStores(2).withOptions([](TSvgEditIni& store, int index) {
        if (index == 0)
            allOptionsOn(store, index);
        else
            store.SauveCheckBox = false;
    }));
    QCOMPARE(TSvgEditIni::FindEditIni(form.get())->objectName(), QString("SvgEditIni2"));
    QCOMPARE(form->edit->text(), QString("stored"));
    QVERIFY(form->check->isChecked());
    QCOMPARE(form->combo->count(), 3);

    form->combo->setCurrentIndex(2);
    QVERIFY(form->close());
    const QStringList lines = iniLines(iniPath());
    QVERIFY(lines.contains("CheckBox1=0"));
    QVERIFY(lines.contains("L0=z"));
    QVERIFY(!lines.contains("Form1Memo1"));
}

void TestSvgEditIni::formsWithoutAStoreAreNeitherLoadedNorSaved()
{
    writeIni(iniPath(), "[Form2]\nEdit1=stored\n");
    auto main = makeForm();
    auto second = makeForm(FormSetup().named("Form2").withStores(0));
    QCOMPARE(second->edit->text(), QString("layout"));
    QVERIFY(!TSvgEditIni::HasEditIni(second.get()));
    QCOMPARE(TSvgEditIni::FindEditIni(second.get()), nullptr);

    second->edit->setText("typed");
    QVERIFY(main->close());
    const QStringList lines = iniLines(iniPath());
    QVERIFY(lines.contains("Edit1=stored"));
    QVERIFY(!lines.contains("Edit1=typed"));
    // Proves that the save pass did run, so the untouched Form2 value is not just the result of
    // nothing being written.
    QVERIFY(lines.contains("[Form1]"));
}

void TestSvgEditIni::aLaterStoreLoadsEveryFormButDoesNotBind()
{
    auto main = makeForm();
    QVERIFY(main->close());  // writes Edit1=layout for Form1
    main->edit->setText("changed since");

    auto second = makeForm(FormSetup().named("Form2"));
    QCOMPARE(second->mainFormAtStart, main.get());
    // Only the main form's store hooks into closing; the later form's handler stays empty.
    QVERIFY(!second->OnClose);
    // Its load pass went over the main window too.
    QCOMPARE(main->edit->text(), QString("layout"));

    second->edit->setText("second");
    // Closing the second form writes nothing. Its values reach the file when the main form closes,
    // even though the second form is closed by then, since it still exists.
    QVERIFY(second->close());
    QVERIFY(!iniLines(iniPath()).contains("[Form2]"));
    QVERIFY(main->close());
    QVERIFY(iniLines(iniPath()).contains("[Form2]"));
    QVERIFY(iniLines(iniPath()).contains("Edit1=second"));
}

void TestSvgEditIni::aRefusedCloseStillSavesAfterTheFormsOwnHandler()
{
    int calls = 0;
    bool fileExistedInHandler = true;
    TForm* sender = nullptr;
    TCloseAction actionOffered = caNone;
    // The handler captures locals by reference. They are declared before the form and so outlive
    // it; keep that order.
    auto form = makeForm(FormSetup().withOnClose([&](TForm* from, TCloseAction& action) {
        ++calls;
        fileExistedInHandler = QFile::exists(iniPath());
        sender = from;
        actionOffered = action;
        action = caNone;
    }));
    form->show();
    form->edit->setText("first close");
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QCOMPARE(calls, 1);
    QCOMPARE(sender, form.get());
    QCOMPARE(actionOffered, caHide);
    // No file existed while the form's own handler ran, yet it is there after close(): saving
    // comes second, and happens even though the handler refused the close.
    QVERIFY(!fileExistedInHandler);
    QVERIFY(iniLines(iniPath()).contains("Edit1=first close"));

    form->edit->setText("second close");
    QVERIFY(!form->close());
    // One more call for the second close, so binding does not stack up handlers from one close to
    // the next.
    QCOMPARE(calls, 2);
    QVERIFY(iniLines(iniPath()).contains("Edit1=second close"));
}

void TestSvgEditIni::aFileThatCannotBeReadOrReplacedIsToldWithALine_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QStringList>("told");
    // %1 stands for the path, which is known only once the test has its folder; the test fills it
    // in before comparing.
    const QString readFailed = "Lecture des réglages dans %1 a échoué";
    const QString saveFailed = "Enregistrement des réglages dans %1 a échoué";
    // No read failure is expected here: a file whose folder cannot exist counts as missing, as on
    // a first start. Only the save has something to report.
    QTest::newRow("a file where its folder should be") << "file above" << QStringList{saveFailed};
    QTest::newRow("a folder in its place") << "folder" << QStringList{readFailed, saveFailed};
    QTest::newRow("a read-only file")
        << "read-only" << QStringList{saveFailed + " : fichier en lecture seule"};
}

// The form still closes; the file, or whatever stands in its place, stays
// as it was; the store's handler hears one line per failed pass.
void TestSvgEditIni::aFileThatCannotBeReadOrReplacedIsToldWithALine()
{
    QFETCH(QString, obstacle);
    QFETCH(QStringList, told);
    QString path = iniPath();
    if (obstacle == "file above") {
        writeIni(folder->filePath("blocker"), "not a folder");
        path = folder->filePath("blocker/TorvaneDemoLauncher.ini");
    } else if (obstacle == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        writeIni(path, "[Form1]\nEdit1=kept\n");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    }
    // Replaces the path set by init(), and must come before the form is built because the load
    // pass runs during construction.
    TSvgEditIni::SetFileName(path.toStdString());
    QStringList lines;
    auto form = makeForm(FormSetup().withOptions([&](TSvgEditIni& store, int) {
        // Installed through the options so that it is in place before the load pass; set after
        // makeForm(), it would miss the read failure.
        store.OnFileError = [&](const std::string& line) { lines << QString::fromStdString(line); };
    }));
    form->show();
    form->edit->setText("changed");
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());

    for (QString& line : told)
        line = line.arg(path);
    // Compares the whole list, so an extra line, a missing one or a save reported before the read
    // would fail the test.
    QCOMPARE(lines, told);
    if (obstacle == "file above")
        QCOMPARE(iniLines(folder->filePath("blocker")), QStringList{"not a folder"});
    else if (obstacle == "folder")
        QVERIFY(QFileInfo(path).isDir());
    else
        QCOMPARE(iniLines(path), (QStringList{"[Form1]", "Edit1=kept"}));
}

GUITEST_MAIN(TestSvgEditIni)

#include "tst_svgeditini.moc"
