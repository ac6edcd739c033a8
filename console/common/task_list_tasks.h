// RunningTasks over the task owner of the core (TaskList): what the command
// table and CanClose see once the main view runs its tasks through it.
#pragma once

#include "common/running_tasks.h"
#include "tasks/task_list.h"

namespace arvenza::console {

class TaskListTasks final : public RunningTasks {
public:
    explicit TaskListTasks(TaskList& tasks) : tasks_(tasks) {}

    int MirrorTaskKind(DeviceId array) const override {
        const MirrorTask* task = tasks_.FindMirrorTask(array);
        return task ? static_cast<int>(task->kind()) : 0;
    }
    bool HasVerifyTask(DeviceId array) const override { return tasks_.FindVerifyTask(array) != nullptr; }
    bool AnyMirrorTasks() const override { return !tasks_.mirrorTasks().empty(); }
    bool AnyVerifyTasks() const override { return !tasks_.verifyTasks().empty(); }
    bool AbortAllMirrorTasks() override { return tasks_.AbortAllMirrorTasks(); }
    bool AbortAllVerifyTasks() override { return tasks_.AbortAllVerifyTasks(); }

private:
    TaskList& tasks_;
};

}  // namespace arvenza::console
