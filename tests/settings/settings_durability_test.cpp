// A saved settings file is whole after a crash: its new text is synced
// before the rename that puts it in place of the old one, so the name never
// points at a file whose data is still in the page cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/registry_file_backend.h"
#include "sync_call_recorder.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::SyncCall;
using testing::SyncCallRecorder;
using testing::TempFolder;

TEST(SettingsDurability, TheNewFileIsSyncedBeforeItReplacesTheOld) {
    TempFolder folder;
    const std::string path = folder.File("settings.reg");
    RegistryFileBackend backend(path);
    std::string error;
    ASSERT_TRUE(backend.Open(error)) << error;
    // The first save makes the file, the second replaces it.
    for (const char* value : {"first", "second"}) {
        SCOPED_TRACE(value);
        std::vector<SyncCall> calls;
        {
            SyncCallRecorder recorder;
            ASSERT_TRUE(backend.Write("Server", std::string(value), error)) << error;
            calls = recorder.calls();
        }
        const auto placed = std::find_if(calls.begin(), calls.end(),
                                         [&](const SyncCall& c) { return c.name == "rename" && c.to == path; });
        ASSERT_NE(placed, calls.end()) << "the file was not put in place by a rename";
        const std::string written = placed->path;
        const auto synced = std::find_if(calls.begin(), placed, [&](const SyncCall& c) {
            return (c.name == "fsync" || c.name == "fdatasync") && c.path == written;
        });
        EXPECT_TRUE(synced != placed) << written << " was not synced before the rename";
    }
}

}  // namespace
}  // namespace arvenza
