/*
 * OnIdle runs just before Qt would block, but not inside ProcessMessages or a NoIdle scope.
 * ProcessMessages and WaitUntil call OnPump before handling events, and Post queues calls onto the
 * application object.
 */
#include "ui/qt/QtEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace tv {

QtEventLoop::QtEventLoop() {
    FIdleConnection = QObject::connect(
        QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()),
        &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(), [this] { AboutToBlock(); });
}

QtEventLoop::~QtEventLoop() {
    *FAlive = false;
    QObject::disconnect(FIdleConnection);
}

void QtEventLoop::AboutToBlock() {
    // aboutToBlock also fires inside processEvents and modal loops; the depth counters skip the
    // idle pass there.
    if (FPumpDepth > 0 || NoIdle::Depth > 0 || !OnIdle) return;
    OnIdle();
}

void QtEventLoop::ProcessMessages() {
    if (OnPump) OnPump();
    ++FPumpDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --FPumpDepth;
}

void QtEventLoop::WaitUntil(const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    QTimer tick; // a wait with nothing posted meanwhile still shows its window in time
    // Every 50 ms the nested loop calls OnPump and checks done, quitting once it holds.
    tick.setInterval(50);
    auto ask = [&] {
        if (OnPump) OnPump();
        if (done()) loop.quit();
    };
    QObject::connect(&tick, &QTimer::timeout, &loop, ask);
    tick.start();
    loop.exec();
}

void QtEventLoop::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = FAlive, fn = std::move(fn)] {
            fn();
            // The posted call still runs after the loop is gone; the shared flag outlives it and
            // skips only the OnPump.
            if (!*alive) return;
            // What a posted call changed (an installer's end) must reach the screen.
            if (OnPump) OnPump();
        },
        Qt::QueuedConnection);
}

} // namespace tv
