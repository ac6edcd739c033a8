// A monitor that cannot start, run as the service manager runs it (stderr
// is the journal's stream): every line that says why is an error, so that
// `journalctl -p err` shows the reason and not only that it failed.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// A loopback socket listening on a port of its own, closed when it goes.
class TakenPort {
public:
    TakenPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 1) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~TakenPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(MonitorStartFailure, EveryReasonIsSaidAtPriorityErrUnderTheJournal) {
    ASSERT_TRUE(ArvenzactlBuilt());
    TempFolder folder;
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    SimAdapterFixture unreadable("mirror", "8M");
    ASSERT_TRUE(unreadable.ok()) << unreadable.error();
    std::filesystem::remove(unreadable.folder() + "/adapter.json");
    const std::string missing = folder.File("no-such-adapter");
    TakenPort taken;
    ASSERT_GT(taken.port(), 0);
    const std::string settings = folder.File("settings.ini");
    WriteWhole(settings, "");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> lines;  // each whole, with its prefix
    };
    const std::string listen = "127.0.0.1:" + std::to_string(taken.port());
    const Case cases[] = {
        {"a usage error", {"monitor", "--bogus"}, 2, {"<3>The following argument was not expected: --bogus"}},
        {"a refused adapter folder",
         {"--adapter", missing, "monitor"},
         1,
         {"<3>arvenza-sim: the adapter folder '" + missing + "' does not exist (create it with: arvenza-sim init " +
              missing + " --preset demo)",
          "<3>arvenzactl: driver library refused the adapter folder '" + missing + "'"}},
        {"an adapter without its state",
         {"--adapter", unreadable.folder(), "monitor"},
         1,
         {"<3>arvenza-sim: there is no adapter in '" + unreadable.folder() +
              "' (no adapter.json; create one with: arvenza-sim init " + unreadable.folder() +
              " --preset demo); the adapter is offline",
          "<3>arvenzactl: Can't create monitor thread."}},
        {"an address in use",
         {"--adapter", sim.folder(), "monitor", "--listen", listen},
         1,
         {"<3>arvenzactl: cannot listen on " + listen + ": Address already in use"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file the child's stderr is opened on keeps its inode.
        const std::string errPath = folder.File("cli.err");
        WriteWhole(errPath, "");
        struct stat st {};
        ASSERT_EQ(stat(errPath.c_str(), &st), 0);
        std::vector<std::string> args{"--settings", settings};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunArvenzactl(
            folder, args, {"JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        for (const std::string& line : c.lines)
            EXPECT_NE(("\n" + run.err).find("\n" + line + "\n"), std::string::npos) << line << "\nin:\n" << run.err;
        // Nothing it says about the failure goes out at a lower priority.
        for (size_t start = 0; start < run.err.size();) {
            const size_t end = run.err.find('\n', start);
            EXPECT_EQ(run.err.compare(start, 3, "<3>"), 0) << run.err.substr(start, end - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

}  // namespace
}  // namespace arvenza::testing
