// Preloaded into the launcher by the end-to-end tests (LD_PRELOAD): records
// the text of every message box the launcher opens, one line per box, in the
// file named by TORVANE_E2E_MESSAGES, then shows the real box, which the test
// answers on the X server. X offers no way to read a box's text from outside.
// The recorder leaves LD_PRELOAD on loading, so that the programs the launcher
// starts (the stand-in game) run without it.
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace {

[[gnu::constructor]] void keepToTheLauncher()
{
    unsetenv("LD_PRELOAD");
}

using BoxFunction = QMessageBox::StandardButton (*)(QWidget*, const QString&, const QString&,
                                                    QMessageBox::StandardButtons,
                                                    QMessageBox::StandardButton);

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

// The library's own function that `ours` stands in for: the next definition
// of the same symbol after this one.
BoxFunction realFunction(BoxFunction ours)
{
    Dl_info info{};
    void* real = nullptr;
    if (dladdr(reinterpret_cast<void*>(ours), &info) && info.dli_sname)
        real = dlsym(RTLD_NEXT, info.dli_sname);
    if (!real) {
        std::fputs("MessageBoxRecorder: the real message box function was not found\n", stderr);
        std::abort();
    }
    return reinterpret_cast<BoxFunction>(real);
}

} // namespace

QMessageBox::StandardButton QMessageBox::information(QWidget* parent, const QString& title,
                                                     const QString& text, StandardButtons buttons,
                                                     StandardButton defaultButton)
{
    static const BoxFunction real = realFunction(&QMessageBox::information);
    record(text);
    return real(parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton QMessageBox::critical(QWidget* parent, const QString& title,
                                                  const QString& text, StandardButtons buttons,
                                                  StandardButton defaultButton)
{
    static const BoxFunction real = realFunction(&QMessageBox::critical);
    record(text);
    return real(parent, title, text, buttons, defaultButton);
}
