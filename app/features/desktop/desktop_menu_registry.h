#pragma once

// The way a platform menu bar would reach the desktop shell's commands (open settings, open
// search, open help, close the top page) and the close action of each running player. The menu
// bar owns the registry and publishes it through a menu scope to what it wraps; this platform
// draws no menu bar and builds no scope, so `maybeOf` answers null everywhere and the shell and
// the player attach nothing. UI thread only.

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace oxlen {

// The shell's commands for a menu; one object per attachment (its identity tells attachments
// apart).
struct DesktopMenuCommands {
    std::function<void()> openSettings;
    std::function<void()> openSearch;
    std::function<void()> openHelp;
    // Whether a page was closed.
    std::function<bool()> closeTop;
};

class DesktopMenuRegistry : public QObject {
    Q_OBJECT
public:
    // One registered player close: calls the action and answers whether it closed a player.
    class PlayerClose {
    public:
        explicit PlayerClose(std::function<bool()> close) : close_(std::move(close)) {}
        bool operator()() const { return close_ && close_(); }

    private:
        std::function<bool()> close_;
    };

    explicit DesktopMenuRegistry(QObject* parent = nullptr);

    // The registry of the nearest menu scope above `context` (through its visual and then its
    // object parents), or null when there is none.
    static DesktopMenuRegistry* maybeOf(const QObject* context);

    const std::shared_ptr<const DesktopMenuCommands>& shell() const { return shell_; }
    const QList<std::shared_ptr<const PlayerClose>>& playerCloses() const { return playerCloses_; }

    // Sets the shell's commands and tells the listeners; the answer detaches them again, only
    // while they are still the ones attached (a later attachment stays, untold).
    std::function<void()> attachShell(std::shared_ptr<const DesktopMenuCommands> commands);
    // Registers a player's close without telling anyone; the answer removes exactly that entry,
    // again untold.
    std::function<void()> addPlayerClose(std::function<bool()> close);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const DesktopMenuCommands> shell_;
    QList<std::shared_ptr<const PlayerClose>> playerCloses_;
};

// Publishes a registry to the objects below it. Made only by a platform menu bar.
class DesktopMenuScope : public QObject {
    Q_OBJECT
public:
    DesktopMenuScope(DesktopMenuRegistry& registry, QObject* parent) : QObject(parent), registry_(registry) {}
    DesktopMenuRegistry& registry() const { return registry_; }

private:
    DesktopMenuRegistry& registry_;
};

// Wraps the application's content and owns the registry. On this platform it draws nothing and
// publishes the registry to no one; a change of the registry only asks for a rebuild, which
// changes nothing.
class DesktopMenuBar : public QObject {
    Q_OBJECT
public:
    explicit DesktopMenuBar(QObject* parent = nullptr);

    DesktopMenuRegistry& registry() { return registry_; }
    // Rebuilds asked for so far (each after the registry changed).
    int rebuilds() const { return rebuilds_; }

private:
    DesktopMenuRegistry registry_;
    int rebuilds_ = 0;
};

}  // namespace oxlen
