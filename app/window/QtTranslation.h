// Qt's own texts in French: the buttons of the message boxes ("Oui", "Non",
// "Annuler"), the context menus of the edit boxes, the file dialogs.
#pragma once

class QCoreApplication;

// Installs the French catalogue of Qt's texts, built into the program, in
// `application`; false when it cannot be loaded (the texts stay English).
bool installQtTranslation(QCoreApplication& application);
