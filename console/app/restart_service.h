// Restarting the computer after a configuration change. Behind an interface
// so that tests put a recorder in its place: no test may restart a machine.
#pragma once

#include <memory>
#include <string>

namespace arvenza::console {

class RestartService {
public:
    virtual ~RestartService() = default;
    // Asks for a restart; non-zero when the platform accepted the request,
    // 0 when it refused (the caller has shown its message already).
    virtual int RestartComputer() = 0;
};

// The login manager's Reboot with interactive authorisation: the desktop
// asks for the administrator's password when the policy wants one.
class LoginManagerRestart final : public RestartService {
public:
    int RestartComputer() override;
    std::string lastError() const { return lastError_; }

private:
    std::string lastError_;
};

// The service the console uses; the login manager's unless replaced.
RestartService& CurrentRestartService();
// Replaces the service (tests install a recorder before anything runs).
void InstallRestartService(std::unique_ptr<RestartService> service);

// Set in the environment of every test: the real service then refuses.
inline constexpr const char* kNoRestartVariable = "ARVENZA_NO_RESTART";

}  // namespace arvenza::console
