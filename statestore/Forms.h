// Small stand-ins for the parts of a desktop form framework that the control
// store relies on, built on Qt Widgets.
//
// - TForm: a form (a top-level QWidget) with a replaceable close handler,
//   OnClose. Every close (title bar or close()) builds a close action, caHide
//   unless the handler chooses another; caNone keeps the form open, caFree
//   deletes it, caMinimize minimises it.
// - Application::Components(): every TForm in creation order. A form is listed
//   from the start of its construction (the TForm base constructor) until its
//   destruction.
// - Application::MainForm(): the first form whose construction has finished,
//   null before that (and again once that form is destroyed).
// - TForm::Components(): the form's components in layout order: its named
//   descendant objects in creation order, wherever they lie (also outside the
//   visible area). Qt's internal children (names beginning with "qt_") and
//   unnamed objects are left out; the components of a child form belong to
//   that form.
//
// Construction protocol: a form derived from TForm builds its controls (uic's
// setupUi), sets its own OnClose if it has one, creates its stores, connects
// its handlers and, as the last statement of its constructor, calls Loaded().
// Loaded() plays the after-reading notification: it calls Loaded() on every
// store among the form's components, in order, then marks the form as created
// (it becomes the main form when it is the first).
#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QCloseEvent;

enum TCloseAction { caNone, caHide, caFree, caMinimize };

class TForm;
using TCloseEvent = std::function<void(TForm* sender, TCloseAction& action)>;

class TForm : public QWidget {
    Q_OBJECT

public:
    explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TForm() override;

    // Called with the form and the close action on every close.
    TCloseEvent OnClose;

    QList<QObject*> Components() const;

protected:
    // The last call of a derived form's constructor (see above).
    void Loaded();

    void closeEvent(QCloseEvent* event) override;
};

namespace Application {

const std::vector<TForm*>& Components();
TForm* MainForm();

} // namespace Application
