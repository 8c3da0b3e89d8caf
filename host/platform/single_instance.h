#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace oxlen::host {

// One instance per user session: an exclusive lock on a file in the runtime folder, taken
// atomically and released by the system when the process ends however it ends, and a local socket
// beside it on which a later start asks the running instance to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr char name[] = "OxlenPlayerSingleInstance";
    static constexpr char activationMessage[] = "activate\n";

    enum class Lock {
        taken,          // this process holds it
        heldElsewhere,  // another process holds it: another instance runs
        unavailable,    // the lock file cannot be opened or locked: no single-instance protection
    };

    // `runtimeFolder` empty: the user's runtime folder.
    explicit SingleInstance(QString runtimeFolder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock without waiting. Only a lock held by another process means another instance;
    // any other failure logs one warning and is `unavailable`, so the start goes on unprotected.
    Lock tryLock();
    bool holdsLock() const { return lockFd_ >= 0; }

    // A later start: sends the activation message to the running instance. False when none listens
    // (it may still be starting); the caller exits all the same. Needs no application object.
    bool notifyRunningInstance() const;

    // The lock holder: replaces whatever socket a dead instance left and listens. Needs the event
    // loop. A connection is read for at most `idleLimit` and at most 64 bytes.
    bool listen(std::chrono::milliseconds idleLimit = std::chrono::seconds(2));

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    void activationRequested();

private:
    void accept();

    QString folder_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
    std::chrono::milliseconds idleLimit_{2000};
};

}  // namespace oxlen::host
