#pragma once

// The real program and the simulator as separate processes, as a user or a
// script runs them.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace Programs {

inline const QString Charger = QStringLiteral("Bay 1");
inline const QString Pin = QStringLiteral("12&34");

// The simulator on the service's port, its first line read.
struct Simulator {
    QProcess process;
    QByteArray log;

    bool Start(const QStringList& extra)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(qEnvironmentVariable("TOLVANE_SIMULATOR"),
            QStringList{"--charger", Charger, "--pin", Pin} + extra);
        if (!process.waitForStarted())
            return false;
        QDeadlineTimer deadline(10'000);
        while (!process.canReadLine() && !deadline.hasExpired())
            process.waitForReadyRead(100);
        return process.readLine().startsWith("listening on");
    }

    // What it has logged so far: one line per request.
    const QByteArray& Log()
    {
        log += process.readAll();
        return log;
    }

    void Stop()
    {
        process.kill();
        process.waitForFinished();
    }

    ~Simulator() { Stop(); }
};

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program, as a script would run it: no display at all.
inline Run RunTolvane(const QStringList& arguments, const QString& folder,
    const QProcessEnvironment& extra = QProcessEnvironment())
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    for (const QString& key : extra.keys())
        environment.insert(key, extra.value(key));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(qEnvironmentVariable("TOLVANE_BINARY"), arguments);
    Run run;
    if (!program.waitForFinished(60'000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// The charger, and `pinLine` where older files kept the PIN.
inline bool WriteConfig(const QString& folder, const QByteArray& pinLine = {})
{
    QFile file(QDir(folder).filePath(QStringLiteral("config.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(Charger.toUtf8() + "\r\n" + pinLine + "\r\n255\r\n0\r\n0");
    return true;
}

} // namespace Programs
