// The window layout as built from Form1.ui, and the JPEG decoder that feeds
// its pictures.
#include "GuiTestMain.h"
#include "JpegImage.h"
#include "Unit1.h"
#include "ui_Form1.h"

#include <QApplication>
#include <QPalette>
#include <QTabBar>
#include <QtTest>

namespace {

// A picture of 16 x 8: red on the left half, blue on the right (baseline).
const QByteArray kRedBlueJpeg = QByteArray::fromHex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300020101010101020101010202020202040302020202"
    "0504040304060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affdb00"
    "4301020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
    "0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0affc00011080008001003011100021101031101ffc40014000100"
    "000000000000000000000000000008ffc40014100100000000000000000000000000000000ffc400160101010100"
    "0000000000000000000000000a0809ffc40014110100000000000000000000000000000000ffda000c0301000211"
    "0311003f0017a536fe08655035efffd9");

// A grey-scale progressive picture of 8 x 8: light top half, black bottom.
const QByteArray kGreyProgressiveJpeg = QByteArray::fromHex(
    "ffd8ffe000104a46494600010100000100010000ffdb004300020101010101020101010202020202040302020202"
    "0504040304060506060605060606070908060709070606080b08090a0a0a0a0a06080b0c0b0a0c090a0a0affc200"
    "0b080008000801011100ffc40014000100000000000000000000000000000006ffda00080101000000010fffc400"
    "1510010100000000000000000000000000000018ffda0008010100010502ad5fffc4001710000301000000000000"
    "000000000000000036a5e3ffda0008010100063f0240ab91ffc40014100100000000000000000000000000000000"
    "ffda0008010100013f2127ffda00080101000000107fffc40014100100000000000000000000000000000000ffda"
    "0008010100013f107fffd9");

// In the order the layout creates them, which is also their drawing order. Each name serves both
// as the control's name and as the picture's file name in the resources, so the small "c" of
// "canyon" matters.
const QStringList kThumbnails = {"Island", "canyon", "Ark", "Area22", "Volcano", "Valley",
                                 "Slipgate", "Sewer", "Salvage", "Refinery", "Quarry", "Outskirts"};

// Gives an empty array when the file cannot be opened, so callers have to check the size before
// they cut pieces from it.
QByteArray readResource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name a focus stop goes by: a tab widget takes the focus through its
// tab bar.
QString stopName(const QWidget* widget)
{
    // No widget has the focus when the window is not active. A readable name then appears in the
    // failed comparison instead of a null pointer being followed.
    if (!widget)
        return QStringLiteral("(none)");
    // The tab bar is an inner part of the tab widget, so the parent's name is the one that says
    // which control it is.
    if (qobject_cast<const QTabBar*>(widget) && widget->parentWidget())
        return widget->parentWidget()->objectName();
    return widget->objectName();
}

} // namespace

// Checks the bare layout and the decoder, without the window's startup. Every test gets a fresh
// plain widget on which the generated Ui::Form1 builds its controls, and control() finds them by
// name. Only libraryButtonHidesNothing() borrows two static functions of TForm1, and the picture
// tests use nothing but decodeJpeg(), loadJpeg() and the resources. The functions ending in _data
// supply the rows for the test of the same name. These expected values repeat the layout on
// purpose, so a change in Form1.ui that is meant has to be made here too.
class tst_layout : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void geometry_data();
    void geometry();
    void initialValues_data();
    void initialValues();
    void infoLabelsAreBoldRed();
    void textColours_data();
    void textColours();
    void console();
    void hiddenAtStart();
    void thumbnailsDrawnInOrder();
    void noPicturesInLayout();
    void tabOrder_data();
    void tabOrder();
    void libraryButtonHidesNothing();

    void embeddedPictures_data();
    void embeddedPictures();
    void colourChannels();
    void greyProgressive();
    void badData_data();
    void badData();
    void unreadableFile();

private:
    // Owns all controls as their Qt parent; ui_ holds only pointers to them.
    QWidget* host_ = nullptr;
    Ui::Form1* ui_ = nullptr;

    // Searches the whole tree below host_ for a control of that name and class. A miss ends the
    // program at once, so callers may use the result without a null check. host_ itself is not
    // among its own children and cannot be found this way.
    template <typename T = QWidget>
    T* control(const QString& name) const
    {
        auto* widget = host_->findChild<T*>(name);
        if (!widget)
            qFatal("no control %s of that class", qPrintable(name));
        return widget;
    }
};

void tst_layout::init()
{
    host_ = new QWidget;
    ui_ = new Ui::Form1;
    ui_->setupUi(host_);
}

// Deleting ui_ frees the set of pointers, deleting host_ the controls. The pointers are reset
// because libraryButtonHidesNothing() calls this in the middle of a test and builds everything
// anew.
void tst_layout::cleanup()
{
    delete ui_;
    delete host_;
    ui_ = nullptr;
    host_ = nullptr;
}

void tst_layout::form()
{
    QCOMPARE(host_->objectName(), QStringLiteral("Form1"));
    QCOMPARE(host_->windowTitle(), QStringLiteral("Torvane DemoLauncher 0.7"));
    QCOMPARE(host_->size(), QSize(450, 333));
    QCOMPARE(host_->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(host_->font().pointSize(), 8);
    // Absolute positions only: a layout would move the controls.
    for (const char* container : {"Form1", "Panel1", "Panel2", "Panel3", "Panel4", "TabSheet1", "TabSheet2", "TabSheet3",
                                  "TabSheet4"}) {
        // The window is taken directly, because control() finds only what lies below it.
        const QWidget* widget = container == QLatin1String("Form1") ? host_ : control(container);
        QVERIFY2(!widget->layout(), container);
    }
}

// Positions are relative to the parent, so the parent is checked as well: a control moved to
// another panel could keep its numbers and still stand elsewhere. Many controls lie at x 464 or
// further right, outside the window's width of 450, and are part of the layout all the same.
void tst_layout::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size"); // an empty size: any size

    struct Row {
        const char* name;
        const char* parent;
        QPoint position;
        QSize size;
    };
    // A default QSize is -1 x -1 and so not valid, which geometry() takes as "do not compare". It
    // is used for labels whose size depends on the font.
    const QSize any;
    const Row rows[] = {
        {"Panel2", "Form1", {0, 0}, {449, 129}},
        {"Image1", "Panel2", {-8, 0}, {441, 121}},
        {"Island", "Panel2", {325, 13}, {100, 100}},
        {"canyon", "Panel2", {325, 13}, {100, 100}},
        {"Ark", "Panel2", {325, 13}, {100, 100}},
        {"Area22", "Panel2", {325, 13}, {100, 100}},
        {"Volcano", "Panel2", {325, 13}, {100, 100}},
        {"Valley", "Panel2", {325, 13}, {100, 100}},
        {"Slipgate", "Panel2", {325, 13}, {100, 100}},
        {"Sewer", "Panel2", {325, 13}, {100, 100}},
        {"Salvage", "Panel2", {325, 13}, {100, 100}},
        {"Refinery", "Panel2", {325, 13}, {100, 100}},
        {"Quarry", "Panel2", {325, 13}, {100, 100}},
        {"Outskirts", "Panel2", {333, 13}, {100, 100}},
        {"Label10", "Panel2", {5, 4}, any},
        {"VersionJeu", "Panel2", {121, 4}, any},
        {"Label11", "Panel2", {6, 20}, any},
        {"VersionDemo", "Panel2", {153, 20}, any},
        {"Label12", "Panel2", {6, 36}, any},
        {"LabelMod", "Panel2", {49, 36}, any},
        {"Label19", "Panel2", {6, 52}, any},
        {"NomMap", "Panel2", {46, 52}, any},
        {"Label22", "Panel2", {6, 68}, any},
        {"TailleDemo", "Panel2", {62, 68}, any},
        {"PageControl1", "Form1", {0, 128}, {449, 185}},
        {"Edit2", "TabSheet1", {0, 0}, {441, 21}},
        {"Panel3", "TabSheet1", {0, 20}, {441, 141}},
        {"FileListBox1", "Panel3", {0, 8}, {241, 97}},
        {"DirectoryListBox1", "Panel3", {256, 8}, {177, 73}},
        {"DriveComboBox1", "Panel3", {256, 86}, {177, 19}},
        {"Button5", "Panel3", {8, 112}, {425, 25}},
        {"Panel4", "TabSheet2", {0, 4}, {441, 61}},
        {"AvecDemoCFG", "Panel4", {8, 8}, {145, 17}},
        {"CheckBox2", "Panel4", {8, 24}, {161, 17}},
        {"CheckBox4", "Panel4", {8, 40}, {177, 17}},
        {"Button6", "TabSheet3", {6, 12}, {147, 25}},
        {"Button7", "TabSheet3", {6, 48}, {147, 25}},
        {"Console", "TabSheet4", {0, 0}, {441, 137}},
        {"Label1", "Form1", {0, 320}, any},
        {"Label3", "Form1", {160, 320}, any},
        {"Label5", "Form1", {352, 320}, any},
        {"RepJeu", "Form1", {464, 152}, any},
        {"RepPerso", "Form1", {464, 272}, {561, 21}},
        {"RepProg", "Form1", {464, 312}, {561, 21}},
        {"MesDocs", "Form1", {464, 224}, {561, 21}},
        {"ModDemo", "Form1", {824, 648}, {121, 21}},
        {"NomDemo", "Form1", {184, 512}, any},
        {"NomDemoExplorateur", "Form1", {464, 192}, any},
        {"AvecConsole", "Form1", {632, 32}, {97, 17}},
        {"CheckBox1", "Form1", {640, 656}, {97, 17}},
        {"Memo1", "Form1", {408, 400}, {537, 89}},
        {"Memo3", "Form1", {408, 504}, {537, 89}},
        {"Label24", "Form1", {504, 608}, any},
        {"Label25", "Form1", {504, 624}, any},
        {"Label23", "Form1", {464, 136}, any},
        {"Label7", "Form1", {464, 176}, any},
        {"Label20", "Form1", {464, 208}, any},
        {"Label21", "Form1", {464, 256}, any},
        {"Label6", "Form1", {464, 296}, any},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.name << row.parent << row.position << row.size;
}

// Without a fixed size the control must still have some width and at least 13 pixels of height.
void tst_layout::geometry()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);

    const QWidget* widget = control(name);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->pos(), position);
    if (size.isValid())
        QCOMPARE(widget->size(), size);
    else
        QVERIFY2(widget->width() > 0 && widget->height() >= 13, "a label needs room for a line of text");
}

// Most of these texts are what the window shows until the program fills them, such as "Inconnue"
// for both versions. Other tests rely on some of them to tell an untouched label from a written
// one.
void tst_layout::initialValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked"); // -1: not a check box

    const struct {
        const char* name;
        const char* text;
        int checked;
    } rows[] = {
        {"Label10", "Version du jeu : ", -1},
        {"VersionJeu", "Inconnue", -1},
        {"Label11", "Version de la démo : ", -1},
        {"VersionDemo", "Inconnue", -1},
        {"Label12", "Mod :", -1},
        {"LabelMod", "Base", -1},
        {"Label19", "Map :", -1},
        {"NomMap", "", -1},
        {"Label22", "Taille :", -1},
        {"TailleDemo", "", -1},
        {"Edit2", "", -1},
        {"Button5", "Lancer la démo", -1},
        {"AvecDemoCFG", "Exécuter le demo.cfg", 1},
        {"CheckBox2", "Fermer après la démo", 0},
        {"CheckBox4", "Associer les .ndm à ce logiciel", 0},
        {"Button6", "Sauvegarde des CFG", -1},
        {"Button7", "Restauration des CFG", -1},
        {"Console", "", -1},
        {"RepJeu", "RepJeu", -1},
        {"RepPerso", "", -1},
        {"RepProg", "", -1},
        {"MesDocs", "", -1},
        {"ModDemo", "ModDemo", -1},
        {"NomDemo", "NomDemo", -1},
        {"NomDemoExplorateur", "NomDemoExplorateur", -1},
        {"AvecConsole", "Console", 0},
        {"CheckBox1", "CheckBox1", 1},
        {"Memo1", "Memo1", -1},
        {"Memo3", "Memo3", -1},
        {"Label24", "Label24", -1},
        {"Label25", "Label25", -1},
        {"Label7", "Nom de la démo à lancer", -1},
        {"Edit1", "", -1},
        {"Edit3", "c:\\", -1},
        {"Edit4", "*.cfg", -1},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.name << QString::fromUtf8(row.text) << row.checked;
}

// Reads the text through the first class that fits, as each kind of control keeps it in another
// property. A check box counts as a button here: its caption is compared like any text, and its
// tick on its own when the row gives 0 or 1.
void tst_layout::initialValues()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, checked);

    const QWidget* widget = control(name);
    QString shown;
    if (auto* label = qobject_cast<const QLabel*>(widget))
        shown = label->text();
    else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        shown = edit->text();
    else if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget))
        shown = memo->toPlainText();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        shown = button->text();
    QCOMPARE(shown, text);
    if (checked >= 0)
        QCOMPARE(qobject_cast<const QCheckBox*>(widget)->isChecked(), checked == 1);
}

void tst_layout::infoLabelsAreBoldRed()
{
    for (const char* name : {"Label10", "VersionJeu", "Label11", "VersionDemo", "Label12", "LabelMod", "Label19",
                             "NomMap", "Label22", "TailleDemo"}) {
        const QLabel* label = control<QLabel>(name);
        QVERIFY2(label->font().bold(), name);
        QCOMPARE(label->font().pointSize(), 10);
        QCOMPARE(label->font().family(), QStringLiteral("MS Sans Serif"));
        // Both colour groups are checked, so that the red stays when another window has the focus.
        QCOMPARE(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
        QCOMPARE(label->palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::red));
        // The banner must show through once the startup sequence clears the
        // background, so the label must not paint one of its own.
        QVERIFY2(!label->autoFillBackground(), name);
    }
    // A label outside the banner as counterproof: the bold type is set on the info labels and not
    // inherited from the window.
    QVERIFY(!control("Label1")->font().bold());
}

// The role differs by control because each kind draws its text with another one: lists and edits
// with Text, labels and check boxes with WindowText. The combo box is checked for both Text and
// ButtonText, since styles differ in which of them they use.
void tst_layout::textColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("points");

    const QColor black(Qt::black);
    const QColor navy(0, 0, 128);
    QTest::newRow("Edit2") << "Edit2" << QPalette::Text << black << 8;
    QTest::newRow("FileListBox1") << "FileListBox1" << QPalette::Text << black << 8;
    QTest::newRow("DirectoryListBox1") << "DirectoryListBox1" << QPalette::Text << black << 8;
    QTest::newRow("DriveComboBox1 text") << "DriveComboBox1" << QPalette::Text << black << 8;
    QTest::newRow("DriveComboBox1 button") << "DriveComboBox1" << QPalette::ButtonText << black << 8;
    QTest::newRow("AvecDemoCFG") << "AvecDemoCFG" << QPalette::WindowText << black << 8;
    QTest::newRow("CheckBox2") << "CheckBox2" << QPalette::WindowText << black << 8;
    QTest::newRow("CheckBox4") << "CheckBox4" << QPalette::WindowText << black << 8;
    QTest::newRow("Label1") << "Label1" << QPalette::WindowText << navy << 8;
    QTest::newRow("Label3") << "Label3" << QPalette::WindowText << navy << 8;
    QTest::newRow("Label5") << "Label5" << QPalette::WindowText << navy << 8;
    for (const char* title : {"Label23", "Label7", "Label20", "Label21", "Label6"})
        QTest::newRow(title) << title << QPalette::WindowText << black << 8;
}

// Compares the colour the control ends up with, whether it was set on the control itself or came
// down from a parent.
void tst_layout::textColours()
{
    QFETCH(QString, name);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);
    QFETCH(int, points);

    const QWidget* widget = control(name);
    QCOMPARE(widget->palette().color(QPalette::Active, role), colour);
    QCOMPARE(widget->font().pointSize(), points);
}

void tst_layout::console()
{
    const auto* log = control<QPlainTextEdit>("Console");
    // The log cannot be edited, but its text can still be marked with the mouse and copied.
    QVERIFY(log->isReadOnly());
    QVERIFY(log->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(log->font().family(), QStringLiteral("Arial"));
    QCOMPARE(log->font().pointSize(), 8);
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    QVERIFY(control<QLineEdit>("Edit2")->isReadOnly());
    // The hand cursor marks the two labels that act as links; Label5 beside them keeps the arrow.
    for (const char* link : {"Label1", "Label3"})
        QCOMPARE(control(link)->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(control(QStringLiteral("Label5"))->cursor().shape(), Qt::ArrowCursor);

    const auto* pages = control<QTabWidget>("PageControl1");
    QCOMPARE(pages->count(), 4);
    const QStringList titles = {"Demo Launcher", "Options", "Sauvegarde CFG", "Console"};
    for (int i = 0; i < pages->count(); ++i) {
        // The pages are named from 1 and counted from 0, so page 0 has to be TabSheet1. The tab
        // order test picks pages by these numbers.
        QCOMPARE(pages->widget(i)->objectName(), QStringLiteral("TabSheet%1").arg(i + 1));
        QCOMPARE(pages->tabText(i), titles.at(i));
    }
    QCOMPARE(pages->currentIndex(), 0);
}

void tst_layout::hiddenAtStart()
{
    // isVisible() is false for everything while the window is not shown, so without this the
    // checks for hidden controls would pass for nothing.
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_));

    QVERIFY(!control("Panel1")->isVisible());
    // These labels are out of sight through Panel1. They must still belong to it and carry their
    // texts.
    for (const char* name : {"Label2", "Label8", "Label9", "Label16", "Label17", "Label18"}) {
        QCOMPARE(control(name)->parentWidget()->objectName(), QStringLiteral("Panel1"));
        QVERIFY2(!control<QLabel>(name)->text().isEmpty(), name);
    }
    for (const QString& name : kThumbnails)
        QVERIFY2(!control(name)->isVisible(), qPrintable(name));

    // Everything outside Panel1 and the thumbnails is shown, the working
    // state included, so that the wide view and the tab key reach it.
    for (const char* name : {"Image1", "RepJeu", "AvecConsole", "CheckBox1", "Memo1", "Button1", "Edit3"})
        QVERIFY2(control(name)->isVisible(), name);
}

void tst_layout::thumbnailsDrawnInOrder()
{
    // Siblings created later are drawn on top: the banner first, then the
    // thumbnails in their order (Outskirts on top), then the labels over them.
    QStringList order;
    // children() lists the controls in the order they were created; objects that are not widgets
    // are left out.
    for (const QObject* child : control("Panel2")->children())
        if (child->isWidgetType())
            order << child->objectName();
    const int banner = order.indexOf(QStringLiteral("Image1"));
    int previous = banner;
    // Each position must be greater than the one before. A missing thumbnail gives -1 and fails
    // the same check.
    for (const QString& name : kThumbnails) {
        const int at = order.indexOf(name);
        QVERIFY2(at > previous, qPrintable(name + " is drawn out of order"));
        previous = at;
    }
    // previous now stands at the last thumbnail, so the labels are above all of them.
    QVERIFY(order.indexOf(QStringLiteral("Label10")) > previous);
    QVERIFY(order.indexOf(QStringLiteral("TailleDemo")) > previous);
}

void tst_layout::noPicturesInLayout()
{
    // The pictures are decoded in code; the layout carries none.
    for (const QLabel* label : host_->findChildren<QLabel*>())
        QVERIFY2(label->pixmap().isNull(), qPrintable(label->objectName()));
    // The banner label stretches whatever picture it is given to its own size.
    QVERIFY(control<QLabel>("Image1")->hasScaledContents());
}

// Each row is one full round: the controls before the pages, the tab bar, the controls of the open
// page, the ones after, and RepProg again to show that the circle closes. Pages in the background
// are hidden and take no focus, so only the middle part changes. The first row has 16 + 5 + 2 = 23
// stops.
void tst_layout::tabOrder_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("stops");

    const QStringList before = {"RepProg", "RepPerso", "ModDemo", "MesDocs", "Memo2", "Edit1", "Button4", "Button3",
                                "Button2", "Button1", "Memo1", "Memo3", "Edit3", "Edit4", "CheckBox1", "PageControl1"};
    const QStringList after = {"AvecConsole", "RepProg"};
    QTest::newRow("Demo Launcher") << 0
                                   << before + QStringList{"Edit2", "FileListBox1", "DirectoryListBox1",
                                                           "DriveComboBox1", "Button5"} + after;
    QTest::newRow("Options") << 1 << before + QStringList{"AvecDemoCFG", "CheckBox2", "CheckBox4"} + after;
    QTest::newRow("Sauvegarde CFG") << 2 << before + QStringList{"Button6", "Button7"} + after;
    QTest::newRow("Console") << 3 << before + QStringList{"Console"} + after;
}

// Presses the key once for each stop but the first, so 22 times for 23 stops, and notes where the
// focus lands. The way leads through the memos, where Tab has to move on and not be typed into the
// text.
void tst_layout::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, stops);

    control<QTabWidget>("PageControl1")->setCurrentIndex(page);
    host_->show();
    // Keyboard focus exists only in the active window; before that focusWidget() may be null and
    // there would be nothing to send the key to.
    QApplication::setActiveWindow(host_);
    QVERIFY(QTest::qWaitForWindowActive(host_));

    control("RepProg")->setFocus(Qt::TabFocusReason);
    QStringList visited = {stopName(QApplication::focusWidget())};
    // Starts at 1 because RepProg, where the focus was put, is already noted.
    for (qsizetype i = 1; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << stopName(QApplication::focusWidget());
    }
    QCOMPARE(visited, stops);
}

// The library's button sits at the right of the pages' tabs: within the
// narrow window, over no other control, every tab whole beside it, and the
// pages as high as without it.
void tst_layout::libraryButtonHidesNothing()
{
    // In the program's own fonts.
    TForm1::substituteFonts();
    // The controls from init() were made before the fonts were replaced, so they are thrown away
    // and built again with the new ones.
    cleanup();
    init();
    // A second window without the button serves as the measure. It is built after the font change
    // too, so the button is the only difference between the two.
    QWidget without;
    Ui::Form1 withoutUi;
    withoutUi.setupUi(&without);
    without.show();
    QVERIFY(QTest::qWaitForWindowExposed(&without));
    // Read only once the window is shown, when the tab widget has laid out its page. A button that
    // made the tab row higher would push the page down and shrink it, and the comparison below
    // would fail.
    const QRect page = withoutUi.PageControl1->currentWidget()->geometry();

    QPushButton* button = TForm1::addLibraryButton(*ui_);
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_));
    auto* pages = control<QTabWidget>("PageControl1");
    QCOMPARE(pages->currentWidget()->geometry(), page);
    QVERIFY(button->isVisible());
    QCOMPARE(button->objectName(), QStringLiteral("BoutonBibliotheque"));
    // Brought into window coordinates, since the button sits inside another control and its own
    // position would be relative to that.
    const QRect place(button->mapTo(host_, QPoint()), button->size());
    QVERIFY2(QRect(0, 0, 450, 333).contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));
    // Compares the button with every visible control. Its ancestors are skipped because they must
    // contain it, its children because they lie within it.
    for (const QWidget* widget : host_->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget == button || widget->isAncestorOf(button) || button->isAncestorOf(widget))
            continue;
        const QRect other(widget->mapTo(host_, QPoint()), widget->size());
        QVERIFY2(!other.intersects(place), qPrintable(QStringLiteral("%1 %2 at %3,%4 %5x%6, the button at %7,%8 %9x%10")
                                                          .arg(widget->objectName(), widget->metaObject()->className())
                                                          .arg(other.x()).arg(other.y()).arg(other.width()).arg(other.height())
                                                          .arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height())));
    }
    const QTabBar* tabs = pages->tabBar();
    // With less than the preferred width the tab bar would have to shorten titles or scroll.
    QVERIFY(tabs->width() >= tabs->sizeHint().width());
    // Every tab's right edge must end before the button begins, in the same window coordinates.
    for (int tab = 0; tab < tabs->count(); ++tab)
        QVERIFY(tabs->mapTo(host_, tabs->tabRect(tab).topRight()).x() < place.left());
}

// The banner is exactly as large as its label, 441 x 121. Slipgate is the one thumbnail of 102
// pixels, two more than its label is wide.
void tst_layout::embeddedPictures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("banner") << ":/banner.jpg" << QSize(441, 121);
    for (const QString& name : kThumbnails)
        QTest::newRow(qPrintable(name)) << ":/maps/" + name + ".jpg"
                                        << (name == QLatin1String("Slipgate") ? QSize(102, 100) : QSize(100, 100));
}

void tst_layout::embeddedPictures()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    const QImage image = loadJpeg(path);
    // Checked first, so that a picture that failed to load is reported by its path and not as a
    // wrong size.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_RGB32);
}

void tst_layout::colourChannels()
{
    const QImage image = decodeJpeg(kRedBlueJpeg);
    QCOMPARE(image.size(), QSize(16, 8));
    QCOMPARE(image.format(), QImage::Format_RGB32);

    // Both points keep away from the edge between the colours at x = 8. The limits of 230 and 30
    // leave room for the loss of JPEG, yet swapped red and blue channels would fail at once.
    const QColor left = image.pixelColor(2, 4);
    const QColor right = image.pixelColor(13, 4);
    QVERIFY2(left.red() > 230 && left.green() < 30 && left.blue() < 30, qPrintable(left.name()));
    QVERIFY2(right.blue() > 230 && right.red() < 30 && right.green() < 30, qPrintable(right.name()));

    // Format_RGB32 requires the unused byte to be 0xff in every pixel.
    for (int y = 0; y < image.height(); ++y) {
        // Reads the raw pixels, because pixelColor() reports this format as opaque whatever the
        // fourth byte holds.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(line[x]), 255);
    }
}

// A single grey value has to be spread over all three channels, so red, green and blue must be
// equal. The samples are the first and the last row, well inside the light and the dark half.
void tst_layout::greyProgressive()
{
    const QImage image = decodeJpeg(kGreyProgressiveJpeg);
    QCOMPARE(image.size(), QSize(8, 8));
    const QColor light = image.pixelColor(4, 0);
    const QColor dark = image.pixelColor(4, 7);
    QCOMPARE(light.red(), light.green());
    QCOMPARE(light.green(), light.blue());
    QVERIFY2(light.red() > 180, qPrintable(light.name()));
    QVERIFY2(dark.red() < 30, qPrintable(dark.name()));
}

// All the damaged data is cut from good pictures, so each row goes wrong at a different stage of
// decoding. A picture that is only partly there counts as bad too, even if just the end marker is
// missing.
void tst_layout::badData_data()
{
    QTest::addColumn<QByteArray>("data");

    const QByteArray banner = readResource(QStringLiteral(":/banner.jpg"));
    // The resource must really have been read: an empty array would turn all the cut rows into the
    // "empty" one.
    QVERIFY(banner.size() > 1000);
    // The marker that opens the compressed picture data; all that lies before it is header.
    const qsizetype pictureStart = banner.indexOf("\xff\xda");
    QVERIFY(pictureStart > 0);

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a JPEG") << QByteArray("GIF89a, not a picture at all");
    QTest::newRow("start marker only") << QByteArray("\xff\xd8", 2);
    QTest::newRow("cut inside the header") << banner.left(pictureStart / 2);
    QTest::newRow("cut after the header") << banner.left(pictureStart + 20);
    QTest::newRow("cut halfway") << banner.left(banner.size() / 2);
    QTest::newRow("end marker missing") << banner.left(banner.size() - 2);
    QByteArray zeroWidth = kRedBlueJpeg;
    // After the frame marker come two bytes of length, one of precision and two of height: 2 + 2 +
    // 1 + 2 = 7, so the width is at 7 and 8. The change is made to a copy, and the shared picture
    // stays intact.
    const qsizetype frame = zeroWidth.indexOf("\xff\xc0");
    zeroWidth[frame + 7] = 0; // the width's two bytes
    zeroWidth[frame + 8] = 0;
    QTest::newRow("zero width") << zeroWidth;
    QByteArray garbled = banner;
    // Overwrites every seventh byte of the picture data. The header and the last two bytes are
    // spared, so the file still looks whole from outside and the damage is found only while
    // decoding.
    for (qsizetype i = pictureStart + 20; i < garbled.size() - 2; i += 7)
        garbled[i] = char(0xff);
    QTest::newRow("garbled picture data") << garbled;
}

void tst_layout::badData()
{
    QFETCH(QByteArray, data);
    // Returning at all proves that libjpeg did not end the process.
    QVERIFY(decodeJpeg(data).isNull());
}

// A path that is not in the resources and an empty one both give a null image, the same answer as
// for bad data.
void tst_layout::unreadableFile()
{
    QVERIFY(loadJpeg(QStringLiteral(":/maps/NoSuchMap.jpg")).isNull());
    QVERIFY(loadJpeg(QString()).isNull());
}

int main(int argc, char** argv)
{
    // Has to run before QApplication is made, because the platform is picked in its constructor.
    guitest::choosePlatform();
    // Registers the embedded pictures by hand. Resources linked in from a static library are not
    // registered on their own, and every ":/" path would then fail to open.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    tst_layout test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layout.moc"
