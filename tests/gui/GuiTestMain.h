// How a window test program starts: on Linux the widgets run offscreen unless
// told otherwise; on Windows they run on the Windows platform plugin, the one
// linked in (under Wine a QT_* variable of the host does not reach the
// program anyway).
#pragma once

#include <QApplication>
#include <QTest>

namespace guitest {

inline void choosePlatform()
{
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

} // namespace guitest

#define GUITEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                    \
    {                                                                                  \
        guitest::choosePlatform();                                                     \
        /* Qt's own file dialogs everywhere: a test answers them as widgets. */        \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                       \
        QApplication app(argc, argv);                                                  \
        TestClass test;                                                                \
        return QTest::qExec(&test, argc, argv);                                        \
    }
