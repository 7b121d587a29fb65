// Loaded into a program under test with LD_PRELOAD, it presses the program's
// buttons as the test asks, the way an engineer would: the test writes an
// empty file "click-<objectName>" into the folder CLICK_DRIVER_DIR names;
// on the program's GUI thread the driver clicks the enabled button of that
// name and removes the file (a test waits for the file to go). A file
// "text-<objectName>" is typed: its content becomes the text of the line
// box of that name. Only Qt's own objects are used, so the program is the
// delivered one, unchanged.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

namespace {

void PressAsked(const QString& folder)
{
    QDir dir(folder);
    for (const QString& file : dir.entryList({"click-*"}, QDir::Files)) {
        const QString name = file.mid(int(qstrlen("click-")));
        for (QWidget* w : QApplication::allWidgets()) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            if (!button || button->objectName() != name || !button->isEnabled()) continue;
            button->click();
            dir.remove(file);
            break;
        }
    }
    for (const QString& file : dir.entryList({"text-*"}, QDir::Files)) {
        const QString name = file.mid(int(qstrlen("text-")));
        QFile content(dir.filePath(file));
        if (!content.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(content.readAll());
        content.close();
        for (QWidget* w : QApplication::allWidgets()) {
            auto* box = qobject_cast<QLineEdit*>(w);
            if (!box || box->objectName() != name || !box->isEnabled()) continue;
            box->setText(text);
            dir.remove(file);
            break;
        }
    }
}

void StartDriving()
{
    const QString folder = qEnvironmentVariable("CLICK_DRIVER_DIR");
    if (folder.isEmpty()) return;
    // Started from the application's constructor: the first look comes from
    // the event loop.
    QTimer::singleShot(0, [folder] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [folder] { PressAsked(folder); });
        timer->start(50);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriving)
