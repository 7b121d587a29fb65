/*
 * Creates monitor-window controls that only some builds use, and binds each one to its model in
 * MonitorModel::extra. After that, every binder sync keeps the widget current.
 */
#include "diag/monitor/ExtraControls.h"

#include <QLineEdit>
#include <QListWidget>

#include "diag/monitor/MonitorWindowParts.h"

namespace diag {

QLineEdit* AddStm8VerBox(MonitorWindowParts& f)
{
    QLineEdit* box = ui::MakeTextBox(f.window, "STM8_Ver", 15000, 120, 735, 285, true);
    // The palette is copied, changed and set back, which gives this read-only box red text.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, Qt::red);
    box->setPalette(palette);
    f.binder.Bind(box, &f.m.extra.STM8_Ver);
    return box;
}

QListWidget* AddControllerCodeList(MonitorWindowParts& f, int left, int top)
{
    auto* list = new QListWidget(f.window);
    list->setObjectName("Controller_Code_Array");
    ui::PlaceTwips(list, left, top, 735, 300);
    // Entries are only ever added, so the widget follows the model's new ones.
    f.binder.BindCustom([list, &model = f.m.extra.Controller_Code_Array] {
        // Matching counts skip the rebuild, so a sync does no work until the model grows. Then
        // every entry is re-added and the view scrolls to the newest.
        if (list->count() == int(model.List.size())) return;
        list->clear();
        for (const std::string& entry : model.List) list->addItem(ui::Q(entry));
        list->scrollToBottom();
    });
    return list;
}

}  // namespace diag
