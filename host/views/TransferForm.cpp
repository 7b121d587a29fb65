/*
 * Binds the setup-transfer and firmware-file widgets of the main window to the plain models and
 * handlers behind them. Each user action calls its handler and then `w.Sync()`. The window's sync
 * callbacks then copy the models back onto the widgets: the file lists' entries and selection, and
 * a pending focus request. While a sync is rewriting a list, the shared `syncing` flag stops that
 * list's focus and scroll signals from reaching the handlers as if the user had caused them.
 */
#include "host/views/TransferForm.h"

#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <memory>

#include "ui/Forms.h"

namespace host {

namespace {

// Calls back when the watched widget gets the focus.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject* parent, std::function<void()> onFocus) : QObject(parent), onFocus_(std::move(onFocus)) {}

protected:
    // The event is always passed on to the base filter, so the list still takes the focus as
    // usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) onFocus_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onFocus_;
};

// The list widget shows the model's entries and selection; a user's click,
// focus or scroll goes to the handlers. Changes the sync makes itself are
// not reported back.
void BindFileList(Wardex& w, QListWidget* list, const FileListBox& model, std::function<void(int)> click,
                  std::function<void()> focus, std::function<void(int)> scroll)
{
    // A shared pointer, because the sync callback, the focus watch and the scroll slot all outlive
    // this call and must see the same flag.
    auto syncing = std::make_shared<bool>(false);
    // `shown` and `selected` live in the mutable lambda as the state last applied to the widget.
    // Each sync rebuilds or reselects only what differs from the model.
    w.AddSync([list, &model, syncing, shown = std::vector<std::string>{}, selected = -2]() mutable {
        *syncing = true;
        if (model.Entries() != shown) {
            shown = model.Entries();
            list->clear();
            for (const std::string& name : shown) list->addItem(ui::Q(name));
            // `clear()` dropped the current row, so the selection is forced to be applied again to
            // the refilled list.
            selected = -2;
        }
        if (model.ListIndex() != selected) {
            selected = model.ListIndex();
            list->setCurrentRow(selected);
        }
        *syncing = false;
    });
    // Not guarded by `syncing`, because `itemClicked` comes only from a mouse click, never from
    // `setCurrentRow`.
    QObject::connect(list, &QListWidget::itemClicked, &w, [&w, list, click](QListWidgetItem* item) {
        click(list->row(item));
        w.Sync();
    });
    list->installEventFilter(new FocusWatch(list, [&w, syncing, focus] {
        if (*syncing) return;
        focus();
        w.Sync();
    }));
    // Clearing, refilling and reselecting during a sync move the scroll bar. Those moves are
    // skipped here.
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, &w, [&w, syncing, scroll](int top) {
        if (*syncing) return;
        scroll(top);
        w.Sync();
    });
}

}  // namespace

void AttachTransferForm(Wardex& w, TransferViews& views)
{
    SetupTransfer& t = views.transfer;
    FirmwareUpgrade& f = views.firmware;
    WardexModel& m = w.model;
    // Wraps a handler so that its model changes reach the widgets at once.
    auto run = [&w](std::function<void()> handler) {
        return [&w, handler = std::move(handler)] {
            handler();
            w.Sync();
        };
    };
    ui::FollowOption(w.EE_read_button, &m.EE_read_button, run([&t] { t.EE_read_button_Click(); }));
    ui::FollowOption(w.EE_write_button, &m.EE_write_button, run([&t] { t.EE_write_button_Click(); }));
    QObject::connect(w.EE_xfer_button, &QPushButton::clicked, &w, run([&t] { t.EE_xfer_button_Click(); }));
    ui::FollowText(w.EE_save_textbox, &m.EE_save_textbox, run([&t] { t.EE_save_textbox_Change(); }));
    BindFileList(
        w, w.EE_write_fileselect, m.EE_write_fileselect, [&t](int i) { t.EE_write_fileselect_Click(i); },
        [&t] { t.EE_write_fileselect_GotFocus(); }, [&t](int top) { t.EE_write_fileselect_Scroll(top); });
    QObject::connect(w.FW_xfer_button, &QPushButton::clicked, &w, run([&f] { f.FW_xfer_button_Click(); }));
    BindFileList(
        w, w.FW_write_fileselect, m.FW_write_fileselect, [&f](int i) { f.FW_write_fileselect_Click(i); }, [] {},
        [&f](int top) { f.FW_write_fileselect_Scroll(top); });
    // The panel's focus request, as the window's own.
    w.AddSync([&w, &m] {
        if (m.TransferFocus.control.empty()) return;
        // The focus moves only to a visible, enabled widget. The request is cleared either way, so
        // one that was refused is not tried again at the next sync.
        if (auto* target = w.findChild<QWidget*>(ui::Q(m.TransferFocus.control)))
            if (target->isVisible() && target->isEnabled()) target->setFocus();
        m.TransferFocus.control.clear();
    });
}

}  // namespace host
