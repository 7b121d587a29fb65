// Loaded into a program under test with LD_PRELOAD, it works the program's
// controls as the test asks, the way an engineer would: the test writes a
// file into the folder CLICK_DRIVER_DIR names; on the program's GUI thread
// the driver acts on the shown, enabled control it names and removes the
// file (a test waits for the file to go). A request waits while its control
// is hidden or disabled, as the engineer would. Only Qt's own objects are
// used, so the program is the delivered one, unchanged.
//   click-<objectName>  the button is clicked
//   close-<objectName>  the window is closed as its title bar's close
//                       button closes it
//   type-<objectName>   the line edit is given the file's text
//   pick-<objectName>   the list's entry whose text the file holds is clicked
//   answer-box          the open box's OK is clicked; its title and text are
//                       added to the file "boxes", one line each (title, a
//                       tab, the text with its line ends as blanks)
//   place-<objectName>  where the control's centre is on the screen is added
//                       to the file "places", one line each (the name, x and
//                       y), for a test that clicks there with the X server's
//                       own pointer
//   text-<objectName>   the shown control's text (a label's caption) is added
//                       to the file "texts", one line each (the name, a tab,
//                       the text with its line ends as blanks); the time the
//                       request takes is how long the window takes to answer
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

namespace {

QString Contents(const QDir& dir, const QString& file)
{
    QFile f(dir.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The shown, enabled widget of this type and name.
template <class W>
W* Shown(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets()) {
        auto* found = qobject_cast<W*>(w);
        if (found && found->objectName() == name && found->isVisible() && found->isEnabled()) return found;
    }
    return nullptr;
}

bool Act(const QDir& dir, const QString& file)
{
    const auto after = [&file](const char* prefix) { return file.mid(int(qstrlen(prefix))); };
    if (file.startsWith("click-")) {
        auto* button = Shown<QAbstractButton>(after("click-"));
        if (button) button->click();
        return button;
    }
    if (file.startsWith("close-")) {
        auto* window = Shown<QWidget>(after("close-"));
        // Asked from the event loop, as a window manager's close comes: the
        // close may run an event loop of its own (a box) and the request is
        // done once it has been asked.
        if (window) QTimer::singleShot(0, window, [window] { window->close(); });
        return window;
    }
    if (file.startsWith("type-")) {
        auto* box = Shown<QLineEdit>(after("type-"));
        if (box) box->setText(Contents(dir, file));
        return box;
    }
    if (file.startsWith("pick-")) {
        auto* list = Shown<QListWidget>(after("pick-"));
        QListWidgetItem* item = list ? list->findItems(Contents(dir, file), Qt::MatchExactly).value(0) : nullptr;
        if (!item) return false;
        list->setCurrentItem(item);
        emit list->itemClicked(item);
        return true;
    }
    if (file.startsWith("place-")) {
        auto* control = Shown<QWidget>(after("place-"));
        if (!control) return false;
        const QPoint centre = control->mapToGlobal(control->rect().center());
        QFile places(dir.filePath("places"));
        if (places.open(QIODevice::Append))
            places.write(QString("%1 %2 %3\n").arg(control->objectName()).arg(centre.x()).arg(centre.y()).toUtf8());
        return true;
    }
    if (file.startsWith("text-")) {
        const QString name = after("text-");
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() != name || !w->isVisible()) continue;
            QString text = w->property("text").toString();
            text.replace("\r\n", " ").replace('\n', ' ');
            QFile texts(dir.filePath("texts"));
            if (texts.open(QIODevice::Append)) texts.write((name + "\t" + text + "\n").toUtf8());
            return true;
        }
        return false;
    }
    if (file == "answer-box") {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        QAbstractButton* ok = box ? box->button(QMessageBox::Ok) : nullptr;
        if (!ok) return false;
        QFile said(dir.filePath("boxes"));
        if (said.open(QIODevice::Append)) {
            QString text = box->text();
            text.replace("\r\n", " ").replace('\n', ' ');
            said.write((box->windowTitle() + "\t" + text + "\n").toUtf8());
        }
        ok->click();
        return true;
    }
    return false;
}

void ActOnRequests(const QString& folder)
{
    QDir dir(folder);
    for (const QString& file :
         dir.entryList({"click-*", "close-*", "type-*", "pick-*", "place-*", "text-*", "answer-box"}, QDir::Files))
        if (Act(dir, file)) dir.remove(file);
}

void StartDriving()
{
    const QString folder = qEnvironmentVariable("CLICK_DRIVER_DIR");
    if (folder.isEmpty()) return;
    // Started from the application's constructor: the first look comes from
    // the event loop.
    QTimer::singleShot(0, [folder] {
        auto* timer = new QTimer(QCoreApplication::instance());
        QObject::connect(timer, &QTimer::timeout, [folder] { ActOnRequests(folder); });
        timer->start(50);
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriving)
