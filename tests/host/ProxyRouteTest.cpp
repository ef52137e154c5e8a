// Where a connection goes: proxy addresses as settings write them, bypass lists in both
// systems' syntax, and the system's setting (the environment on POSIX, WinHTTP on Windows).
#include "host/ProxyRoute.h"

#include <gtest/gtest.h>

#include "support/Environment.h"

#ifdef _WIN32
#include <winsock2.h>

#include <windows.h>

#include <winhttp.h>

#include <chrono>
#endif

namespace tv {
namespace {

TEST(ProxyRoute, AddressesAsSettingsWriteThem) {
    const struct {
        const char* Text;
        const char* Host; // null: refused
        int Port;
        const char* User;
        const char* Password;
    } cases[] = {
        {"proxy.example:3128", "proxy.example", 3128, "", ""},
        {"  PROXY.example:8080 ", "proxy.example", 8080, "", ""},
        {"http://10.0.0.1:3128/", "10.0.0.1", 3128, "", ""},
        {"http://proxy.example", "proxy.example", 80, "", ""},
        {"HTTP://me:s%40cret%3A@proxy.example:3128", "proxy.example", 3128, "me", "s@cret:"},
        {"http://me@proxy.example:3128", "proxy.example", 3128, "me", ""},
        {"proxy.example", nullptr, 0, "", ""},            // a port is needed without a scheme
        {"me:pw@proxy.example:3128", nullptr, 0, "", ""}, // credentials only in an address
        {"https://proxy.example:443", nullptr, 0, "", ""},
        {"socks5://proxy.example:1080", nullptr, 0, "", ""},
        {"http://proxy.example:3128/path", nullptr, 0, "", ""},
        {"proxy.example:0", nullptr, 0, "", ""},
        {"proxy.example:65536", nullptr, 0, "", ""},
        {"proxy.example:31a8", nullptr, 0, "", ""},
        {":3128", nullptr, 0, "", ""},
        {"", nullptr, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<ProxyRoute> route = ParseProxyAddress(c.Text);
        if (!c.Host) {
            EXPECT_FALSE(route);
            continue;
        }
        ASSERT_TRUE(route);
        EXPECT_EQ(route->Host, c.Host);
        EXPECT_EQ(route->Port, c.Port);
        EXPECT_EQ(route->User, c.User);
        EXPECT_EQ(route->Password, c.Password);
    }
    EXPECT_EQ(ParseProxyAddress("proxy.example:3128")->Shown(), "proxy.example:3128");
    EXPECT_EQ(ProxyRoute{}.Shown(), "direkt");
}

TEST(ProxyRoute, WindowsListsNameTheHttpsProxy) {
    EXPECT_EQ(HttpsProxyOfList("proxy:8080"), "proxy:8080");
    EXPECT_EQ(HttpsProxyOfList("http=web:80;https=secure:8443;ftp=f:21"), "secure:8443");
    EXPECT_EQ(HttpsProxyOfList("HTTPS=secure:8443 http=web:80"), "secure:8443");
    EXPECT_EQ(HttpsProxyOfList("http=web:80;ftp=f:21"), ""); // none for https: direct
    EXPECT_EQ(HttpsProxyOfList(""), "");
}

TEST(ProxyRoute, BypassListsInBothSystemsSyntax) {
    const struct {
        const char* List;
        const char* Host;
        int Port;
        bool Bypassed;
    } cases[] = {
        {"updates.example", "updates.example", 443, true},
        {"example", "updates.example", 443, true}, // a name covers its subdomains
        {".example", "updates.example", 443, true},
        {".example", "example", 443, true},
        {"date.example", "update.example", 443, false}, // not a mere suffix of the text
        {"other.example, .intern", "updates.example", 443, false},
        {"other.example, .EXAMPLE", "Updates.Example", 443, true},
        {"*", "updates.example", 443, true},
        {"10.0.0.1", "10.0.0.1", 443, true},
        {"10.0.0.1", "10.0.0.10", 443, false},
        {"updates.example:8443", "updates.example", 443, false},
        {"updates.example:8443", "updates.example", 8443, true},
        {"*.example;<local>", "updates.example", 443, true},
        {"*.example;<local>", "fileserver", 443, true},
        {"<local>", "updates.example", 443, false},
        {"10.*", "10.1.2.3", 443, true},
        {"10.*", "110.1.2.3", 443, false},
        {"https://updates.example", "updates.example", 443, true},
        {"", "updates.example", 443, false},
        {" ; , ", "updates.example", 443, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.List) + " / " + c.Host);
        EXPECT_EQ(ProxyBypassed(c.Host, c.Port, c.List), c.Bypassed);
    }
}

#ifndef _WIN32
class EnvironmentProxy : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(name);
    }
};

TEST_F(EnvironmentProxy, HttpsProxyAndItsExceptions) {
    EXPECT_TRUE(SystemProxyRoute("updates.example", 443).Direct());
    EXPECT_EQ(SystemProxyRoute("updates.example", 443).Why, "keine Proxy-Einstellung");

    setenv("HTTPS_PROXY", "http://upper:3128", 1);
    EXPECT_EQ(SystemProxyRoute("updates.example", 443).Shown(), "upper:3128");
    EXPECT_EQ(SystemProxyRoute("updates.example", 443).Why, "Umgebungsvariable HTTPS_PROXY");
    setenv("https_proxy", "http://me:pw@lower:8080", 1); // the lower-case name first, as curl has it
    const ProxyRoute route = SystemProxyRoute("updates.example", 443);
    EXPECT_EQ(route.Shown(), "lower:8080");
    EXPECT_EQ(route.User, "me");
    EXPECT_EQ(route.Password, "pw");

    setenv("no_proxy", "intern,.example", 1);
    const ProxyRoute bypassed = SystemProxyRoute("updates.example", 443);
    EXPECT_TRUE(bypassed.Direct());
    EXPECT_EQ(bypassed.Why, "Umgebungsvariable no_proxy nennt updates.example");
    EXPECT_FALSE(SystemProxyRoute("updates.elsewhere", 443).Direct());
}

TEST_F(EnvironmentProxy, AnAddressThatIsNoProxyFailsWithoutRepeatingIt) {
    setenv("https_proxy", "socks5://me:secret@proxy:1080", 1);
    try {
        SystemProxyRoute("updates.example", 443);
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("https_proxy nennt keinen HTTP-Proxy"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
    }
}
#else
// The machine's WinHTTP setting, as "netsh winhttp set proxy" leaves it.
class MachineProxySetting {
public:
    MachineProxySetting(const wchar_t* proxy, const wchar_t* bypass) {
        WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, const_cast<wchar_t*>(proxy),
                                const_cast<wchar_t*>(bypass)};
        FSet = WinHttpSetDefaultProxyConfiguration(&info) != FALSE;
    }
    ~MachineProxySetting() {
        WINHTTP_PROXY_INFO none{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
        WinHttpSetDefaultProxyConfiguration(&none);
    }
    bool Set() const { return FSet; }

private:
    bool FSet = false;
};

TEST(SystemProxy, TheMachinesWinHttpSettingWithItsBypassList) {
    MachineProxySetting setting(L"http=web:80;https=proxy.intern:3128", L"*.local-site;<local>");
    if (!setting.Set()) GTEST_SKIP() << "this system keeps no WinHTTP setting";
    const ProxyRoute route = SystemProxyRoute("updates.example", 443);
    EXPECT_EQ(route.Shown(), "proxy.intern:3128");
    EXPECT_EQ(route.Why, "WinHTTP-Einstellung des Rechners");
    const ProxyRoute bypassed = SystemProxyRoute("files.local-site", 443);
    EXPECT_TRUE(bypassed.Direct());
    EXPECT_EQ(bypassed.Why, "WinHTTP-Einstellung des Rechners: Ausnahme für files.local-site");
    EXPECT_TRUE(SystemProxyRoute("fileserver", 443).Direct());
}

// The user's Internet settings as the browser's dialog stores them: a fixed proxy with
// its exceptions, no automatic configuration.
class UserProxySetting {
public:
    // Flags: 1 direct connections allowed, 2 through the proxy named, 4 by the script named.
    UserProxySetting(const std::string& proxy, const std::string& bypass, std::uint32_t flags = 1 | 2,
                     const std::string& script = "") {
        std::string blob;
        auto number = [&blob](std::uint32_t value) {
            for (int i = 0; i < 4; ++i)
                blob += static_cast<char>((value >> (8 * i)) & 0xff);
        };
        auto text = [&](const std::string& value) {
            number(static_cast<std::uint32_t>(value.size()));
            blob += value;
        };
        number(0x46); // the format's version
        number(1);    // a change counter
        number(flags);
        text(proxy);
        text(bypass);
        text(script);
        blob.append(32, '\0');
        FSet = RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &FKey,
                               nullptr) == ERROR_SUCCESS &&
               RegSetValueExW(FKey, L"DefaultConnectionSettings", 0, REG_BINARY,
                              reinterpret_cast<const BYTE*>(blob.data()),
                              static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
    }
    ~UserProxySetting() {
        if (!FKey) return;
        RegDeleteValueW(FKey, L"DefaultConnectionSettings");
        RegCloseKey(FKey);
    }
    bool Set() const { return FSet; }

private:
    static constexpr const wchar_t* KeyPath =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    HKEY FKey = nullptr;
    bool FSet = false;
};

TEST(SystemProxy, TheUsersInternetSettingsWhereTheMachineNamesNone) {
    UserProxySetting setting("http=web:80;https=user-proxy.intern:8080", "*.local-site");
    if (!setting.Set()) GTEST_SKIP() << "the user's Internet settings cannot be written here";
    const ProxyRoute route = SystemProxyRoute("user.example", 443);
    EXPECT_EQ(route.Shown(), "user-proxy.intern:8080");
    EXPECT_EQ(route.Why, "Internetoptionen des Benutzers");
    EXPECT_EQ(SystemProxyRoute("web.local-site", 443).Why,
              "Internetoptionen des Benutzers: Ausnahme für web.local-site");
}

TEST(SystemProxy, AConfigurationScriptThatKeepsSilentIsAwaitedInSlicesAndCanBeLeft) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    // A script server that takes the connection and never answers.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 4);
    UserProxySetting setting("", "", 1 | 4,
                             "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/proxy.pac");
    if (!setting.Set()) GTEST_SKIP() << "the user's Internet settings cannot be written here";
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    try {
        const ProxyRoute route = SystemProxyRoute("silent.example", 443, [&calls] { return ++calls < 5; });
        closesocket(listener);
        if (calls == 0) GTEST_SKIP() << "this system answered at once: " << route.Why;
        ADD_FAILURE() << "the wait was not left: " << route.Why;
    } catch (const std::exception& e) {
        closesocket(listener);
        EXPECT_EQ(calls, 5);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_NE(std::string(e.what()).find("silent.example:443 wurde nicht abgewartet"), std::string::npos)
            << e.what();
    }
}
#endif

} // namespace
} // namespace tv
