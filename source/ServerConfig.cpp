/*
 * Gives the update server's host, login page and account from environment variables, with built-in
 * defaults, and builds the https folder addresses on that host.
 */
#include "source/ServerConfig.h"

#include <cstdlib>

namespace tv {

namespace {
// A variable that is unset and one set to an empty string both yield the fallback.
std::string Setting(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}
} // namespace

std::string UpdateServerHost() {
    return Setting("TVINSTALL_SERVER", DefaultUpdateServerHost);
}
std::string LoginPageAddress() {
    return Setting("TVINSTALL_LOGIN_URL", DefaultLoginPage);
}
std::string AccountName() {
    return Setting("TVINSTALL_USER", DefaultAccountName);
}
std::string InstallationFolderAddress() {
    return "https://" + UpdateServerHost() + InstallationFolderPath;
}
std::string UpdatesFolderAddress() {
    return "https://" + UpdateServerHost() + UpdatesFolderPath;
}

} // namespace tv
