/*
 * Runs a callback on the application's aboutToQuit signal; without an application nothing is
 * connected.
 */
#include "ui/ProcessWindow.h"

#include <QCoreApplication>

namespace ui {

void EndWithApplication(std::function<void()> end)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, std::move(end));
}

}  // namespace ui
