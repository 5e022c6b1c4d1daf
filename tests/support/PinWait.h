#pragma once

#include "config/PinStore.h"

#include <QEventLoop>
#include <QObject>
#include <QString>

// The keyring calls of the program answer later; a test that only sets the
// scene waits for them in a loop of its own.
namespace TestPins {

inline QString Read(const QString& charger, QString* problem = nullptr)
{
    QObject context;
    QEventLoop loop;
    QString pin;
    PinStore::ReadPinLater(charger, &context, [&](const QString& p, const QString& why) {
        pin = p;
        if (problem)
            *problem = why;
        loop.quit();
    });
    loop.exec();
    return pin;
}

inline QString ReadConfigured(const QString& charger, QString* problem = nullptr)
{
    QObject context;
    QEventLoop loop;
    QString pin;
    PinStore::ReadConfiguredPinLater(charger, &context, [&](const QString& p, const QString& why) {
        pin = p;
        if (problem)
            *problem = why;
        loop.quit();
    });
    loop.exec();
    return pin;
}

// Throws PinStoreError as a failed save reports it.
inline void Write(const QString& charger, const QString& pin)
{
    QObject context;
    QEventLoop loop;
    QString problem;
    PinStore::WritePinLater(
        charger, pin, &context, PinStore::NewDeadline(), [&](const QString& why) {
            problem = why;
            loop.quit();
        });
    loop.exec();
    if (!problem.isEmpty())
        throw PinStore::PinStoreError(problem);
}

} // namespace TestPins
