/*
 * Keeps the process-wide list of live forms and the main form pointer, which the TForm
 * constructor, destructor and Loaded() update and the Application functions read. Closing runs
 * through closeEvent, where OnClose may change the action before it is carried out.
 */
#include "Forms.h"

#include "SvgEditIni.h"

#include <QCloseEvent>

#include <algorithm>

namespace {

std::vector<TForm*>& forms()
{
    // Built on first use, so the list exists however early the first form is constructed.
    static std::vector<TForm*> list;
    return list;
}

TForm*& mainForm()
{
    static TForm* form = nullptr;
    return form;
}

void collectComponents(const QObject* parent, QList<QObject*>& components)
{
    for (QObject* child : parent->children()) {
        if (qobject_cast<TForm*>(child))
            continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            components.append(child);
        // Skipped names are still descended into, so a named control inside an unnamed container
        // is found.
        collectComponents(child, components);
    }
}

} // namespace

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    forms().push_back(this);
}

TForm::~TForm()
{
    std::erase(forms(), this);
    if (mainForm() == this)
        mainForm() = nullptr;
}

QList<QObject*> TForm::Components() const
{
    QList<QObject*> components;
    collectComponents(this, components);
    return components;
}

void TForm::Loaded()
{
    for (QObject* component : Components())
        if (auto* store = qobject_cast<TSvgEditIni*>(component))
            store->Loaded();
    if (!mainForm())
        mainForm() = this;
}

void TForm::closeEvent(QCloseEvent* event)
{
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    switch (action) {
    case caNone:
        event->ignore();
        break;
    case caHide:
        event->accept();
        break;
    case caFree:
        event->accept();
        // Deletion waits for the event loop, because this handler is still running on the form.
        deleteLater();
        break;
    case caMinimize:
        event->ignore();
        showMinimized();
        break;
    }
}

namespace Application {

const std::vector<TForm*>& Components()
{
    return forms();
}

TForm* MainForm()
{
    return mainForm();
}

} // namespace Application
