/*
 * Loads the built-in French texts and gives them to the application, which owns the translator as
 * its parent.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QTranslator>

// Resources compiled into a static library are registered by hand.
static void initTranslationResources()
{
    // The macro declares an external function, so it has to be used outside any namespace.
    Q_INIT_RESOURCE(translations);
}

bool installQtTranslation(QCoreApplication& application)
{
    initTranslationResources();
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral(":/translations/qtbase_fr.qm"))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
