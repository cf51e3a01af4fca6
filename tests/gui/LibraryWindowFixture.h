// The library window's tests share: demos of several versions, mods and
// maps in the sandbox's game user folder, and a library window on them with
// its launches and log lines recorded.
#pragma once

#include "GuiTestSupport.h"
#include "LibraryWindow.h"
#include "Unit1.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

namespace guitest {

// The demos of the fixture: name (below the root), bytes, and the size they
// are padded to, so that sizes sort apart from names.
struct DemoFile {
    const char* path;
    const char* markers;
    int size;
};

const DemoFile kDemos[] = {
    {"base/demos/alpha.ndm", "ETQW 1.4 maps/valley", 3000},
    {"base/demos/bravo.ndm", "ETQW 1.3 maps/island maps/ark", 1000},
    {"pigmod/demos/charlie.ndm", "pigmod ETQW 1.4 maps/volcano", 5000},
    {"base/demos/delta.ndm", "no marker at all", 2000},
    // The same bytes as alpha: a duplicate.
    {"base/demos/echo.ndm", "ETQW 1.4 maps/valley", 3000},
};

inline QByteArray demoBytes(const DemoFile& demo)
{
    QByteArray bytes(demo.markers);
    bytes += QByteArray(demo.size - bytes.size(), '.');
    return bytes;
}

inline QStringList namesIn(const LibraryModel& model)
{
    QStringList names;
    for (int row = 0; row < model.shownCount(); ++row)
        names << QString::fromStdString(model.shownRow(row).name);
    return names;
}

// Opens the context menu of `widget` at `at`, as a right click does, and
// triggers its item of that object name ("" triggers none); gives the texts
// of the menu's items, separators left out.
inline QStringList chooseFromContextMenu(QWidget* widget, const QPoint& at, const QString& item)
{
    QStringList texts;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer.stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
            if (!item.isEmpty() && action->objectName() == item)
                chosen = action;
        }
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    timer.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    return texts;
}

class LibraryWindowFixture : protected MainWindowFixture<TForm1> {
protected:
    // In init(): the sandbox with the demos of kDemos.
    void openDemos()
    {
        openSandbox();
        for (const DemoFile& file : kDemos)
            writeFile(demo(QString::fromUtf8(file.path)), demoBytes(file));
        played_.clear();
        logged_.clear();
        busyTimeoutMilliseconds_ = library::OpenOptions().busyTimeoutMilliseconds;
    }

    // In cleanup(): the window goes before the sandbox.
    void closeDemos()
    {
        library_.reset();
        closeAll();
    }

    QString root() const { return sandbox_->gameUser(); }
    QString demo(const QString& relative) const { return joined(root(), relative); }

    // A library window on the sandbox's catalogue, as the main window opens
    // it but with its launches recorded; once its first sync is over.
    void openLibrary()
    {
        makeLibrary();
        showLibrary();
        settle();
    }

    // The window made, its catalogue being opened on its own thread: what
    // the test connects now sees every row that comes.
    void makeLibrary()
    {
        LibrarySetup setup;
        setup.catalogue.file = library::defaultCatalogueFile();
        setup.catalogue.defaultRoot = root().toStdString();
        setup.catalogue.installedVersion = "1.4";
        setup.catalogue.busyTimeoutMilliseconds = busyTimeoutMilliseconds_;
        setup.iniFile = sandbox_->ini().toStdString();
        setup.play = [this](const library::DemoRow& played) {
            played_ << QString::fromStdString(played.path);
            return true;
        };
        setup.log = [this](const std::string& line) { logged_ << QString::fromStdString(line); };
        library_ = std::make_unique<LibraryWindow>(std::move(setup));
    }

    void showLibrary()
    {
        library_->show();
        QVERIFY(QTest::qWaitForWindowExposed(library_.get()));
    }

    // The library the active window, whose keys and focus the test then
    // drives (offscreen, another window may keep the activation a while).
    void activateLibrary()
    {
        library_->activateWindow();
        QVERIFY(QTest::qWaitFor([this] { return QApplication::activeWindow() == library_.get(); }));
    }

    void settle()
    {
        QVERIFY(waitFor([this] { return library_->loaded() && !library_->syncing() && library_->idle(); }, 120000));
    }

    void closeLibrary()
    {
        library_->close();
        library_.reset();
    }

    void select(const QString& name)
    {
        const int row = namesIn(library_->model()).indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        library_->table()->setCurrentIndex(library_->model().index(row, int(library::Column::Name)));
    }

    // A copy: the model's rows move at its next sort.
    library::DemoRow row(const QString& name)
    {
        const int at = namesIn(library_->model()).indexOf(name);
        if (at < 0)
            qFatal("no row %s", qPrintable(name));
        return library_->model().shownRow(at);
    }

    QString detailsText() const { return library_->findChild<QLabel*>(QStringLiteral("Champs"))->text(); }

    QString cell(const QString& name, library::Column column, int role = Qt::DisplayRole)
    {
        const LibraryModel& model = library_->model();
        return model.data(model.index(namesIn(model).indexOf(name), int(column)), role).toString();
    }


    std::unique_ptr<LibraryWindow> library_;
    QStringList played_;
    QStringList logged_;
    // How long the window's catalogue waits for another program's lock.
    int busyTimeoutMilliseconds_ = 0;
};

} // namespace guitest
