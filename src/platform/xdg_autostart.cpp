/*
 * Manages an XDG autostart desktop entry that starts a given executable at login. registerItem
 * writes the entry, with an Exec line built by execValue, and unregisterItem deletes it. status
 * reads the entry back, honouring the Hidden and GNOME-enabled keys, and needs execArguments to
 * recover the executable as the first argument. execValue and execArguments undo each other's
 * quoting and string escaping. defaultFolder derives the folder from XDG_CONFIG_HOME or HOME.
 */
#include "platform/xdg_autostart.h"

#include "platform/file_kit.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantile::platform {
namespace {

std::string withReason(const char* sentence, int error)
{
    return std::string(sentence) + " (" + std::strerror(error) + ").";
}

// Escapes of any string value of a desktop entry.
std::string escapeString(const std::string& value)
{
    // Only backslash, tab and carriage return are escaped; spaces stay literal, and registerItem
    // refuses a newline rather than escaping it.
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeString(const std::string& value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end is kept as a literal backslash.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // An unknown escape keeps both characters, so a quoting backslash left by execValue
            // survives for execArguments.
            out += '\\';
            out += next;
        }
    }
    return out;
}

std::string trim(const std::string& s)
{
    // Leading spaces and tabs go, and trailing ones go with a carriage return, so lines of a file
    // with CRLF endings compare equal.
    const auto begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const auto end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

} // namespace

XdgAutostart::XdgAutostart(std::filesystem::path folder, std::string executable)
    : folder_(std::move(folder)), executable_(std::move(executable))
{
}

std::string XdgAutostart::execValue(const std::string& executable)
{
    // Quoted for Exec: inside double quotes, a double quote, backquote, $ and backslash each get a
    // backslash, and % is doubled. The result is then string-escaped, doubling every backslash
    // again, so /opt/a$b is written as "/opt/a\\$b".
    std::string quoted = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return escapeString(quoted);
}

std::optional<std::vector<std::string>> XdgAutostart::execArguments(const std::string& value)
{
    // String escapes are undone before the Exec quoting is parsed, the reverse of execValue's
    // order.
    const std::string line = unescapeString(value);
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Set on the opening quote, so a pair of quotes yields an empty argument; quoted and
            // unquoted parts that touch join into one argument.
            inArgument = true;
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                const char q = line[i];
                if (q == '"') {
                    closed = true;
                    break;
                }
                // Inside quotes, a backslash escapes only a double quote, backquote, $ or
                // backslash; before anything else it stays literal.
                if (q == '\\' && i + 1 < line.size()) {
                    const char next = line[i + 1];
                    if (next == '"' || next == '`' || next == '$' || next == '\\') {
                        current += next;
                        ++i;
                        continue;
                    }
                }
                current += q;
            }
            // An unterminated quote makes the whole value unreadable.
            if (!closed)
                return std::nullopt;
        } else if (c == ' ' || c == '\t') {
            if (inArgument)
                arguments.push_back(std::exchange(current, {}));
            inArgument = false;
        } else {
            // Outside quotes, every other character, a backslash included, is taken literally.
            inArgument = true;
            current += c;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    // A literal percent sign is written doubled in every argument.
    for (std::string& argument : arguments) {
        std::string plain;
        for (std::size_t i = 0; i < argument.size(); ++i) {
            plain += argument[i];
            // Each %% pair becomes one %; a lone % and field codes such as %f stay as they are.
            if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%')
                ++i;
        }
        argument = plain;
    }
    return arguments;
}

void XdgAutostart::registerItem()
{
    // A line break would end the Exec line early, since escapeString leaves it as it is.
    if (executable_.find('\n') != std::string::npos)
        throw std::runtime_error("Open at login needs a program path without line breaks.");
    if (folder_.empty())
        throw std::runtime_error("The login item could not be saved: no folder for it is known.");
    std::error_code error;
    // An existing folder is no error; only a failure to create one raises.
    std::filesystem::create_directories(folder_, error);
    if (error)
        throw std::runtime_error(withReason("The login item could not be saved", error.value()));

    const std::string contents = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Vantile\n"
                                 "Exec=" + execValue(executable_) + "\n"
                                 "Terminal=false\n"
                                 "X-GNOME-Autostart-enabled=true\n";
    // Written beside the entry and renamed over it, so the entry is always whole.
    if (const int error = replaceFile(entryPath(), contents, {.mode = 0644, .exactMode = true, .sync = true}))
        throw std::runtime_error(withReason("The login item could not be saved", error));
}

void XdgAutostart::unregisterItem()
{
    // An entry that is already missing counts as removed.
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error(withReason("The login item could not be removed", errno));
}

LoginItemStatus XdgAutostart::status()
{
    // An entry that cannot be opened reads as not registered, not as an error.
    std::ifstream in(entryPath());
    if (!in)
        return LoginItemStatus::NotRegistered;
    bool inEntry = false;
    bool off = false;
    std::optional<std::string> exec;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        if (text[0] == '[') {
            // Keys count only inside the [Desktop Entry] group; any other group header turns them
            // off until the next header.
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const auto equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = trim(text.substr(0, equals));
        const std::string value = trim(text.substr(equals + 1));
        // Only the exact values true and false disable the entry; a later Exec key replaces an
        // earlier one.
        if (key == "Hidden" && value == "true")
            off = true;
        else if (key == "X-GNOME-Autostart-enabled" && value == "false")
            off = true;
        else if (key == "Exec")
            exec = value;
    }
    if (off || !exec)
        return LoginItemStatus::NotRegistered;
    const auto arguments = execArguments(*exec);
    // The first argument must equal the executable exactly, so an entry written for another path
    // reads as not registered.
    if (!arguments || arguments->empty() || arguments->front() != executable_)
        return LoginItemStatus::NotRegistered;
    return LoginItemStatus::Enabled;
}

std::filesystem::path XdgAutostart::defaultFolder()
{
    // Only an absolute folder counts, as the base directory rules say.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::filesystem::path(config) / "autostart";
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "autostart";
    // An empty path makes registerItem refuse to save.
    return {};
}

} // namespace vantile::platform
