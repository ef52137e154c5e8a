/*
 * Turns the setup program's command-line arguments into SetupSwitches, refusing with SwitchError
 * anything unknown, repeated, malformed or meaningless for the chosen package, and builds the
 * usage text with its exit-code table. ParseSwitches works in two passes: each argument is first
 * read alone (name upper-cased, value unquoted, checked by its own rule), then the combinations
 * are checked: proxy credentials, what /LAYOUT and /DETECT exclude, an unattended run's /PACKAGE,
 * and switches the package's row does not take. The package table decides which packages take
 * /TYPE, /FILES, /EDITION and /SYSDBAPASSWORD, both in the refusals and in the usage text.
 */
#include "wizard/Switches.h"

#include <set>

#include "host/ProxyRoute.h"
#include "install/PackageTable.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

// A value may come with its quotes still on, from a tool that does not remove them.
std::string Unquoted(std::string value) {
    // Only one pair of quotes at both ends is removed: "\"C:\\A\"" gives C:\A, while a lone quote,
    // a one-character value or quotes inside the value stay as they are.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// Never returns: every call ends the parse, showing the switch and its value as given.
[[noreturn]] void BadValue(const std::string& name, const std::string& value) {
    throw SwitchError(FormatText("Ungültiger Wert für den Schalter /%s: \"%s\"", {name, value}));
}

// A folder switch's value: absolute here, and a name Windows can hold, on every platform.
std::string UsableFolder(const std::string& name, const std::string& value) {
    // CommandLinePathProblem gives empty for a usable path, otherwise the reason that goes into
    // the message; a usable value is returned unchanged.
    const std::string problem = CommandLinePathProblem(value);
    if (!problem.empty())
        throw SwitchError(
            FormatText("Der Ordner des Schalters /%s ist unbrauchbar (%s): \"%s\"", {name, problem, value}));
    return value;
}

// Serves both the refusal of /TYPE and the usage text, so the two always name the same packages.
bool TakesType(const PackageRow& package) {
    return package.ShowsApplicationPanel;
}

// The packages whose archives come from the checked update files are the ones /FILES applies to.
bool TakesFiles(const PackageRow& package) {
    return package.Archives == ArchiveSource::CheckedUpdates;
}

// "Paket 4", "Pakete 3 und 4": the packages that `takes` a switch.
std::string PackagesThat(bool (*takes)(const PackageRow&)) {
    // Numbers follow the table's order; one match gives "Paket 4", several give "Pakete 3 und 4"
    // through SpokenList.
    std::vector<std::string> numbers;
    for (const PackageRow& package : PackageRows())
        if (takes(package)) numbers.push_back(std::to_string(package.Kind));
    return (numbers.size() == 1 ? "Paket " : "Pakete ") + SpokenList(numbers, " und ");
}

} // namespace

// Refuses quotes, carriage returns and line feeds, because the installer's command line puts the
// password in quotes; the message names the switch and the environment variable but never the
// value.
void CheckServerPassword(const std::string& password) {
    // The installer's command line quotes it; its value is never repeated.
    if (password.find_first_of("\"\r\n") != std::string::npos)
        throw SwitchError("Das Kennwort für den Datenbankserver (/SYSDBAPASSWORD oder " +
                          std::string(ServerPasswordVariable) +
                          ") darf weder Anführungszeichen noch Zeilenumbrüche enthalten.");
}

// The order of these rows is the order SwitchUsage prints them in, and ExitCodeText searches the
// same rows.
const ExitCodeRow SetupExitCodes[7] = {
    {ecSuccess, "Erfolg"},
    {ecRestartNeeded, "Erfolg, der Rechner muss neu gestartet werden"},
    {ecAborted, "abgebrochen"},
    {ecInstallFailed, "Installation fehlgeschlagen"},
    {ecNoPackageSource, "keine Paketquelle"},
    {ecAlreadyRunning, "eine andere Installation läuft"},
    {ecBadCommandLine, "ungültige Befehlszeile"},
};

// A linear search over the table; any code it lacks gives "unbekannt" rather than failing.
const char* ExitCodeText(int code) {
    for (const ExitCodeRow& row : SetupExitCodes)
        if (row.Code == code) return row.Text;
    return "unbekannt";
}

SetupSwitches ParseSwitches(const std::vector<std::string>& arguments) {
    SetupSwitches switches;
    // Holds the upper-cased names already taken, "?" being stored as HELP so that "/? /HELP"
    // counts as a repetition; --help, -h and --version skip this set.
    std::set<std::string> seen;
    for (const std::string& argument : arguments) {
        // The help as other programs ask for it.
        if (SameText(argument, "--help") || SameText(argument, "-h")) {
            switches.Help = true;
            continue;
        }
        if (SameText(argument, "--version")) {
            switches.Version = true;
            continue;
        }
        // An argument that does not start with '/', or is "/" alone, is refused;
        // MaskSecretArgument keeps a secret-looking value out of the message.
        if (argument.size() < 2 || argument[0] != '/')
            throw SwitchError(FormatText("Unbekannter Schalter: \"%s\"", {MaskSecretArgument(argument)}));
        const size_t equals = argument.find('=');
        // The name is the text between '/' and the first '=', and everything after that '=' is the
        // value: "/dir=C:\a=b" gives name DIR and value "C:\a=b".
        const std::string name =
            UpperCase(argument.substr(1, equals == std::string::npos ? std::string::npos : equals - 1));
        const bool hasValue = equals != std::string::npos;
        const std::string value = hasValue ? Unquoted(argument.substr(equals + 1)) : "";
        // needsValue refuses both "/DIR" without '=' and "/DIR=" with an empty value; takesNoValue
        // refuses any '=', even "/SILENT=".
        auto needsValue = [&] {
            if (!hasValue || value.empty())
                throw SwitchError(FormatText("Der Schalter /%s braucht einen Wert.", {name}));
        };
        auto takesNoValue = [&] {
            if (hasValue) BadValue(name, value);
        };
        if (name == "PACKAGE") {
            needsValue();
            // Exactly one character is accepted, and its code minus '0' must be a kind FindPackage
            // knows: "3" gives 3, while "12" is refused by its length.
            if (value.size() != 1 || !FindPackage(value[0] - '0')) BadValue(name, value);
            switches.Package = value[0] - '0';
        } else if (name == "TYPE") {
            needsValue();
            if (SameText(value, "CLIENT"))
                switches.SingleSeat = false;
            else if (SameText(value, "SINGLE"))
                switches.SingleSeat = true;
            else
                BadValue(name, value);
        } else if (name == "DIR") {
            needsValue();
            switches.Folder = UsableFolder(name, value);
        } else if (name == "SOURCE") {
            needsValue();
            switches.Source = UsableFolder(name, value);
        } else if (name == "LAYOUT") {
            needsValue();
            switches.Layout = UsableFolder(name, value);
        } else if (name == "PROXY") {
            needsValue();
            const std::optional<ProxyRoute> proxy = ParseProxyAddress(value);
            if (!SameText(value, "DIRECT") && (!proxy || value.find("://") != std::string::npos))
                throw SwitchError( // a URL's password is not repeated
                    FormatText("Der Schalter /PROXY braucht host:port oder DIRECT: \"%s\"",
                               {MaskSecretArgument(value)}));
            // DIRECT is stored upper-case whatever was typed, so the exact comparison with
            // "DIRECT" below also catches "/PROXY=direct".
            switches.Proxy = SameText(value, "DIRECT") ? "DIRECT" : value;
        } else if (name == "PROXYUSER") {
            needsValue();
            switches.ProxyUser = value;
        } else if (name == "PROXYPASSWORD") {
            // Unlike the other value switches, "/PROXYPASSWORD=" with nothing after it is taken as
            // an empty password; only a missing '=' is refused.
            if (!hasValue) BadValue(name, value);
            switches.ProxyPassword = value; // empty is a password too
        } else if (name == "SYSDBAPASSWORD") {
            needsValue();
            CheckServerPassword(value);
            switches.ServerPassword = value;
        } else if (name == "EDITION") {
            needsValue();
            switches.Edition = value;
        } else if (name == "FILES") {
            needsValue();
            // ALL in any case leaves the list empty, the same as no /FILES; tokens are trimmed and
            // blank ones dropped: "a.zip; ;b.zip " gives a.zip and b.zip.
            switches.Files.clear();
            if (!SameText(value, "ALL"))
                for (std::string& file : SplitTokens(value, ';'))
                    if (!TrimBlanks(file).empty()) switches.Files.push_back(TrimBlanks(file));
        } else if (name == "SILENT") {
            takesNoValue();
            // /SILENT never lowers a /VERYSILENT given earlier, so VERYSILENT wins in either
            // order.
            if (switches.Mode != RunMode::VerySilent) switches.Mode = RunMode::Silent;
        } else if (name == "VERYSILENT") {
            takesNoValue();
            switches.Mode = RunMode::VerySilent;
        } else if (name == "DETECT") {
            takesNoValue();
            switches.Detect = true;
        } else if (name == "LOG") {
            needsValue();
            // The log file's path gets the same check as a folder switch's value.
            if (const std::string problem = CommandLinePathProblem(value); !problem.empty())
                throw SwitchError(FormatText("Die Datei des Schalters /LOG ist unbrauchbar (%s): \"%s\"",
                                             {problem, value}));
            switches.LogFile = value;
        } else if (name == "?" || name == "HELP") {
            switches.Help = true;
        } else { // a misspelt password switch must not show its value
            throw SwitchError(FormatText("Unbekannter Schalter: \"%s\"", {MaskSecretArgument(argument)}));
        }
        // Which of two values a tool meant cannot be known.
        if (!seen.insert(name == "?" ? "HELP" : name).second)
            throw SwitchError(FormatText("Der Schalter /%s ist mehrfach angegeben.", {name}));
    }
    // Help or version ends the parse before any combination rule, so "/? /LAYOUT=X /DETECT" still
    // shows the help.
    if (switches.Help || switches.Version) return switches;
    if (switches.ProxyPassword && switches.ProxyUser.empty())
        throw SwitchError("Der Schalter /PROXYPASSWORD gilt nur zusammen mit /PROXYUSER.");
    if (!switches.ProxyUser.empty() && switches.Proxy == "DIRECT")
        throw SwitchError("Der Schalter /PROXYUSER gilt nicht mit /PROXY=DIRECT.");
    if (switches.Detect && !switches.Layout.empty())
        throw SwitchError("Der Schalter /DETECT gilt nicht mit /LAYOUT.");
    // A layout run is forced to VERYSILENT and returned before the package rules; only /EDITION,
    // /PROXY with its credentials and /LOG go with it.
    if (!switches.Layout.empty()) {
        // An offline set is made without a window and installs nothing.
        if (switches.Package != 0 || switches.SingleSeat || switches.Folder || !switches.Files.empty() ||
            !switches.Source.empty())
            throw SwitchError(
                "Der Schalter /LAYOUT installiert nichts: /PACKAGE, /TYPE, /DIR, /FILES und /SOURCE "
                "gelten nicht mit ihm.");
        switches.Mode = RunMode::VerySilent;
        return switches;
    }
    // Detecting needs a package to ask about, and runs without a window.
    if (switches.Detect) { // a question with an answer: no window, nothing changed
        if (switches.Package == 0) throw SwitchError("Der Schalter /DETECT braucht den Schalter /PACKAGE.");
        switches.Mode = RunMode::VerySilent;
    }
    // Unattended is SetupSwitches' own judgement of the mode; such a run cannot ask which package
    // is meant.
    if (switches.Unattended() && switches.Package == 0)
        throw SwitchError("Ohne Rückfragen braucht die Installation den Schalter /PACKAGE.");
    // A switch the package does not use would be silently dropped, or taken for another
    // package's meaning: refused before anything happens.
    const PackageRow* package = FindPackage(switches.Package);
    // A number FindPackage has no row for, as when /PACKAGE was not given, skips every per-package
    // rule.
    if (!package) return switches;
    const auto onlyFor = [](const char* name, bool (*takes)(const PackageRow&)) {
        return SwitchError(FormatText("Der Schalter /%s gilt nur für %s.", {name, PackagesThat(takes)}));
    };
    // SingleSeat counts as given for /TYPE=CLIENT too, so either value is refused for a package
    // without the application panel.
    if (switches.SingleSeat && !TakesType(*package)) throw onlyFor("TYPE", TakesType);
    if (switches.Edition) {
        if (package->Edition == EditionShown::Never)
            throw SwitchError(FormatText("Der Schalter /EDITION gilt nicht für Paket %d.",
                                         {std::to_string(switches.Package)}));
        // A package showing the edition only for a single seat refuses /EDITION unless
        // /TYPE=SINGLE was given; CLIENT or no /TYPE are both refused.
        if (package->Edition == EditionShown::ForSingleSeat && !switches.SingleSeat.value_or(false))
            throw SwitchError(FormatText("Der Schalter /EDITION gilt für Paket %d nur mit /TYPE=SINGLE.",
                                         {std::to_string(switches.Package)}));
    }
    if (!switches.Files.empty() && !TakesFiles(*package)) throw onlyFor("FILES", TakesFiles);
    // The lambda captures nothing, so it converts to the function pointer that onlyFor and
    // PackagesThat take.
    if (switches.ServerPassword && !package->TakesServerPassword)
        throw onlyFor("SYSDBAPASSWORD", [](const PackageRow& row) { return row.TakesServerPassword; });
    return switches;
}

std::string SwitchUsage() {
    // One code a line: the table's own words.
    std::string codes = "Exit-Codes (unter Linux modulo 256):\n";
    for (const ExitCodeRow& row : SetupExitCodes) {
        const std::string number = std::to_string(row.Code);
        // Codes are padded to six columns before their text: code 0 gets five spaces, 1603 gets
        // two.
        codes += "  " + number + std::string(6 - number.size(), ' ') + row.Text + "\n";
    }
    // The package count and the packages named for /TYPE and /FILES come from the package table,
    // and the editions from EditionsListed, so the text follows them.
    return "Norvano Setup: Aufruf\n"
           "\n"
           "tvinstall [/PACKAGE=n] [/TYPE=CLIENT|SINGLE] [/DIR=Ordner] [/EDITION=Name]\n"
           "          [/FILES=a.zip;b.zip|ALL] [/SOURCE=Ordner] [/SILENT|/VERYSILENT]\n"
           "          [/LOG=Datei] [/PROXY=host:port|DIRECT] [/PROXYUSER=Name]\n"
           "          [/PROXYPASSWORD=Kennwort] [/SYSDBAPASSWORD=Kennwort]\n"
           "tvinstall /LAYOUT=Ordner [/EDITION=Name] [/PROXY=...] [/LOG=Datei]\n"
           "tvinstall /DETECT /PACKAGE=n [/TYPE=...] [/DIR=Ordner] [/EDITION=Name] [/LOG=Datei]\n"
           "\n"
           "/PACKAGE=n      das Paket 1 bis " +
           std::to_string(PackageRows().size()) +
           ", wie auf der Auswahlseite\n"
           "/TYPE=...       für " +
           PackagesThat(TakesType) +
           ": CLIENT (Vorgabe) oder SINGLE (Einzelplatz)\n"
           "/DIR=Ordner     der Installationsordner, ein vollständiger Pfad (Vorgabe: wie auf\n"
           "                der Seite)\n"
           "/EDITION=Name   die Edition: " +
           EditionsListed() +
           " (Pakete 3 und 4, und Paket 1\n"
           "                mit /TYPE=SINGLE)\n"
           "/FILES=...      für " +
           PackagesThat(TakesFiles) +
           ": die Update-Archive, durch \";\" getrennt (Vorgabe: ALL)\n"
           "/SOURCE=Ordner  die Pakete offline aus diesem Ordner (install.ini und Packages,\n"
           "                oder die Dateien neben install.ini), z. B. auf einer Freigabe\n"
           "/LAYOUT=Ordner  erstellt dort aus dem Update-Server ein Offline-Verzeichnis (das\n"
           "                Programm, install.ini und Packages), ohne Fenster; erneut\n"
           "                aufgerufen lädt es nur Geändertes und Fehlendes; mit /EDITION nur\n"
           "                die Archive dieser Edition\n"
           "/PROXY=...      der HTTP-Proxy host:port, oder DIRECT für keinen (Vorgabe: die\n"
           "                Einstellung des Systems; unter Linux https_proxy und no_proxy)\n"
           "/PROXYUSER=Name die Anmeldung am Proxy (Basic); das Kennwort in /PROXYPASSWORD=\n"
           "                oder in der Umgebungsvariablen TVINSTALL_PROXY_PASSWORD\n"
           "/SYSDBAPASSWORD=Kennwort\n"
           "                für Paket 2: das Kennwort des Datenbank-Administrators SYSDBA, oder\n"
           "                in der Umgebungsvariablen TVINSTALL_SYSDBA_PASSWORD (Vorgabe: das\n"
           "                eingebaute, auf jedem Rechner gleiche Kennwort)\n"
           "/SILENT         nur die Fortschrittsseite, keine Rückfragen\n"
           "/VERYSILENT     kein Fenster, keine Rückfragen\n"
           "/DETECT         nur prüfen, ob das Paket so installiert ist (nur dieser Rechner):\n"
           "                installiert: Exit-Code 0 und eine Zeile auf der Standardausgabe;\n"
           "                nicht installiert: Exit-Code 0 ohne Ausgabe; nicht feststellbar: 1603\n"
           "/LOG=Datei      das Protokoll (Vorgabe: tvinstall.log im temporären Ordner); es\n"
           "                zeigt den Wert jedes Schalters, dessen Name PAS, PWD, KENNW,\n"
           "                SECRET oder TOKEN enthält oder auf PW endet, nur als ***\n"
           "/?, /HELP, --help oder -h\n"
           "                dieser Text\n"
           "--version       die Version dieses Programms\n"
           "\n" +
           codes;
}

} // namespace tv
