#include "diag/panel/Form3.h"

Form3::Form3(const MonitorModel& monitor, QWidget* parent) : QWidget(parent), monitor_(monitor)
{
    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(500);
}

void Form3::AppendCommandLog(const std::string&) {}
void Form3::ApplyPanelLayout() {}
