// The one process-wide CommandAvailability record. The array tree calls
// Recompute after each refill, each RefreshNode and each selection change;
// the frame listens to changed() to enable its actions and set item texts.
#pragma once

#include <QObject>

#include <optional>

#include "app/command_availability.h"
#include "common/running_tasks.h"

namespace arvenza::console {

class AvailabilityStore : public QObject {
    Q_OBJECT
public:
    static AvailabilityStore& Instance();

    const CommandAvailability& Current() const { return current_; }

    // Recomputes from the adapter and the array tree's selected entry
    // (nothing for no selection or a node without an entry).
    void Recompute(const Driver& driver, const std::optional<DeviceEntry>& selected);

    // The owner of the running tasks (the main view); null restores "none".
    void SetRunningTasks(RunningTasks* tasks);
    RunningTasks& Tasks() const;

signals:
    void changed();

private:
    AvailabilityStore() = default;
    CommandAvailability current_;
    RunningTasks* tasks_ = nullptr;
};

}  // namespace arvenza::console
