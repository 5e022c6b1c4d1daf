// store_pin CHARGER PIN: keeps the PIN in the keyring entry Tolvane reads
// for that charger, so that scripts/measure-floor.sh can hand limits on
// other chargers to a running Tolvane. The PIN comes as an argument: for
// the simulator's public test PINs only.

#include "config/PinStore.h"

#include <QCoreApplication>
#include <QObject>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: store_pin CHARGER PIN\n", stderr);
        return 2;
    }
    QObject context;
    PinStore::WritePinLater(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
        &context, PinStore::NewDeadline(), [](const QString& problem) {
            if (!problem.isEmpty())
                std::fprintf(stderr, "store_pin: %s\n", qUtf8Printable(problem));
            QCoreApplication::exit(problem.isEmpty() ? 0 : 1);
        });
    return QCoreApplication::exec();
}
