/*
 * Holds the latest command availability and announces each new one, with an empty task list
 * standing in while no owner of running tasks is set.
 */
#include "app/availability_store.h"

namespace arvenza::console {

namespace {
NoRunningTasks& NoTasks() {
    static NoRunningTasks none;
    return none;
}
}  // namespace

AvailabilityStore& AvailabilityStore::Instance() {
    static AvailabilityStore* store = new AvailabilityStore;  // lives as long as the process
    return *store;
}

void AvailabilityStore::Recompute(const Driver& driver, const std::optional<DeviceEntry>& selected) {
    // The record is replaced before the signal, so slots reading Current() see the new state.
    current_ = ComputeCommandAvailability(driver, selected, Tasks());
    emit changed();
}

void AvailabilityStore::SetRunningTasks(RunningTasks* tasks) { tasks_ = tasks; }

RunningTasks& AvailabilityStore::Tasks() const { return tasks_ ? *tasks_ : NoTasks(); }

}  // namespace arvenza::console
