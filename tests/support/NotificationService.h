#pragma once

#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The desktop's notification service, as far as Notify goes, owned on the
// session bus through a connection of its own: calls from this process
// still travel through the bus daemon. It answers from the event loop of
// the thread it lives in.
class NotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app;
        quint32 replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 timeout = 0;
        quint32 id = 0; // what the answer carries; 0 when answered with an error
    };

    NotificationService();
    ~NotificationService() override;

    // False when the bus is missing or another owner holds the name.
    bool Registered() const { return registered_; }

    QList<Note> Notes() const { return notes_; }

    // Answers every note from now on with this D-Bus error; empty for none.
    void SetError(const QString& errorName) { errorName_ = errorName; }

    // While held, notes are recorded but not answered until released.
    void Hold(bool hold) { hold_ = hold; }
    // Answers the held notes, the newest first when asked.
    void Release(bool newestFirst = false);

public slots:
    // Called over D-Bus: records the note, then answers, holds it or fails.
    Q_SCRIPTABLE quint32 Notify(const QString& app, quint32 replaces, const QString& icon,
        const QString& summary, const QString& body, const QStringList& actions,
        const QVariantMap& hints, qint32 timeout);

signals:
    void Noted(); // after each note is recorded

private:
    struct Held {
        QDBusMessage call;
        quint32 id = 0;
        QString errorName;
    };
    void Answer(const Held& held);

    QString connectionName_;
    bool registered_ = false;
    QList<Note> notes_;
    QList<Held> held_;
    quint32 lastId_ = 0;
    QString errorName_;
    bool hold_ = false;
};
