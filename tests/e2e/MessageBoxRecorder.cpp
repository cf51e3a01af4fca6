// Preloaded into the launcher by the end-to-end tests (LD_PRELOAD): records
// the text of every message box the launcher shows, one line per box, in the
// file named by TORVANE_E2E_MESSAGES, just before the box appears on the X
// server, where the test answers it. X offers no way to read a box's text
// from outside. The launcher's main() runs QApplication::exec(): the
// recorder's stand-in for it watches the application's events, then runs the
// real event loop.
// The recorder leaves LD_PRELOAD on loading, so that the programs the launcher
// starts (the stand-in game) run without it.
#include <QApplication>
#include <QEvent>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace {

[[gnu::constructor]] void keepToTheLauncher()
{
    unsetenv("LD_PRELOAD");
}

void record(const QString& text)
{
    const char* file = std::getenv("TORVANE_E2E_MESSAGES");
    if (!file || !*file)
        return;
    if (FILE* out = std::fopen(file, "a")) {
        std::fputs((text.toUtf8() + '\n').constData(), out);
        std::fclose(out);
    }
}

// Sees every event of the application: a message box is shown.
class BoxWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (const auto* box = qobject_cast<QMessageBox*>(watched))
                record(box->text());
        }
        return QObject::eventFilter(watched, event);
    }
};

using ExecFunction = int (*)();

// The library's own function that `ours` stands in for: the next definition
// of the same symbol after this one.
ExecFunction realFunction(ExecFunction ours)
{
    Dl_info info{};
    void* real = nullptr;
    if (dladdr(reinterpret_cast<void*>(ours), &info) && info.dli_sname)
        real = dlsym(RTLD_NEXT, info.dli_sname);
    if (!real) {
        std::fputs("MessageBoxRecorder: the real event loop function was not found\n", stderr);
        std::abort();
    }
    return reinterpret_cast<ExecFunction>(real);
}

} // namespace

int QApplication::exec()
{
    static const ExecFunction real = realFunction(&QApplication::exec);
    BoxWatch watch;
    qApp->installEventFilter(&watch);
    const int status = real();
    qApp->removeEventFilter(&watch);
    return status;
}
