/*
 * Wraps a precise QTimer that runs a stored handler on each timeout but only starts on Start(),
 * and pumps pending Qt events.
 */
#include "host/link/protocol/QtLinkParts.h"

#include <QCoreApplication>

namespace host {

QtLinkTimer::QtLinkTimer(int intervalMs, std::function<void()> handler)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [h = std::move(handler)] { h(); });
}

void PumpWindowEvents()
{
    QCoreApplication::processEvents();
}

}  // namespace host
