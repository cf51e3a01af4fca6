// The application's general error handler: an error that an event handler
// does not catch ends that handler and is shown in an error box captioned
// with the application title; the event loop goes on.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace HandlerGuard {

// Runs a handler; an exception it lets through is shown by showError().
void run(QWidget* parent, const std::function<void()>& handler);

// The error box. A period is added when the text's last character sorts
// after ".".
void showError(QWidget* parent, const QString& text);
QString errorText(const QString& text);

} // namespace HandlerGuard
