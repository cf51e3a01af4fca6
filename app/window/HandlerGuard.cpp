/*
 * Calls a handler inside a try block and turns a std::exception into a message box, its what()
 * text made displayable first.
 */
#include "HandlerGuard.h"

#include "Settings.h"
#include "SystemText.h"

#include <QMessageBox>

#include <exception>

namespace HandlerGuard {

QString errorText(const QString& text)
{
    // "Disk full" gains a period; "Stop!" does not, as "!" (0x21) sorts before "." (0x2E).
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void showError(QWidget* parent, const QString& text)
{
    QMessageBox::critical(parent, QString::fromUtf8(logic::settings::kApplicationTitle), errorText(text));
}

void run(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        showError(parent, systemtext::forDisplay(error.what()));
    }
}

} // namespace HandlerGuard
