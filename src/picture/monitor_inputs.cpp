#include "picture/monitor_inputs.h"

#include "async/task.h"
#include "ddc/monitor_vcp.h"
#include "picture/brightness_control.h"

#include <algorithm>
#include <cmath>

namespace vantile {

namespace {

bool isSpace(std::uint8_t byte)
{
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

bool isWordByte(std::uint8_t byte)
{
    return byte >= 0x21 && byte <= 0x7E && byte != '(' && byte != ')';
}

std::optional<std::uint8_t> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    return std::nullopt;
}

std::string lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

// ---- the capability string ----

void CapabilityFields::skipSpaces()
{
    std::size_t n = 0;
    while (n < rest_.size() && isSpace(rest_[n]))
        ++n;
    rest_ = rest_.subspan(n);
}

std::optional<std::string> CapabilityFields::word()
{
    skipSpaces();
    std::size_t n = 0;
    while (n < rest_.size() && isWordByte(rest_[n]))
        ++n;
    if (n == 0)
        return std::nullopt;
    // Only printable ASCII gets here, which is valid UTF-8 as it stands.
    std::string text(reinterpret_cast<const char*>(rest_.data()), n);
    rest_ = rest_.subspan(n);
    return text;
}

std::optional<std::span<const std::uint8_t>> CapabilityFields::group()
{
    skipSpaces();
    if (rest_.empty() || rest_[0] != '(')
        return std::nullopt;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < rest_.size(); ++i) {
        if (rest_[i] == '(') {
            ++depth;
        } else if (rest_[i] == ')') {
            if (--depth == 0) {
                std::span<const std::uint8_t> inside = rest_.subspan(1, i - 1);
                rest_ = rest_.subspan(i + 1);
                return inside;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> hexByte(const std::string& text)
{
    if (text.size() != 2)
        return std::nullopt;
    auto high = hexDigit(text[0]);
    auto low = hexDigit(text[1]);
    if (!high || !low)
        return std::nullopt;
    return std::uint16_t(*high * 16 + *low);
}

std::optional<MonitorInputs> parseInputCapabilities(std::span<const std::uint8_t> capabilities, std::uint16_t current)
{
    CapabilityFields all(capabilities);
    auto outer = all.group();
    if (!outer)
        return std::nullopt;
    all.skipSpaces();
    if (!all.atEnd())
        return std::nullopt;

    std::vector<std::uint16_t> choices;
    CapabilityFields fields(*outer);
    while (auto keyword = fields.word()) {
        auto body = fields.group();
        if (!body)
            return std::nullopt;
        if (lowered(*keyword) != "vcp")
            continue;
        CapabilityFields codes(*body);
        while (auto code = codes.word()) {
            auto values = codes.group();
            auto vcp = hexByte(*code);
            if (!vcp)
                return std::nullopt;
            if (*vcp != 0x60 || !values)
                continue;
            CapabilityFields inputs(*values);
            while (auto word = inputs.word()) {
                auto input = hexByte(*word);
                if (!input || *input == 0)
                    return std::nullopt;
                if (std::find(choices.begin(), choices.end(), *input) == choices.end())
                    choices.push_back(*input);
            }
            inputs.skipSpaces();
            if (!inputs.atEnd())
                return std::nullopt;
        }
        codes.skipSpaces();
        if (!codes.atEnd())
            return std::nullopt;
    }
    fields.skipSpaces();
    if (!fields.atEnd())
        return std::nullopt;
    if (choices.empty())
        return std::nullopt;
    return MonitorInputs{current, std::move(choices)};
}

// ---- the monitor operations of the brightness control ----

async::Task<std::optional<double>> BrightnessControl::readAdjustment(DisplayID display, MonitorAdjustment adjustment)
{
    EntryPtr e = entry(display);
    if (!e)
        co_return std::nullopt;
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    const std::uint8_t code = std::uint8_t(adjustment);
    // No ticket: a read never supersedes a write.
    auto work = [connection, display, code]() -> std::optional<double> {
        auto wanted = [&connection] { return connection->matches(std::nullopt); };
        double value = 0;
        if (OVReadMonitorVCP(display, code, wanted, value))
            return value;
        return std::nullopt;
    };
    co_return co_await hardwareQueue_.run(work);
}

async::Task<double> BrightnessControl::setAdjustment(DisplayID display, MonitorAdjustment adjustment, double value)
{
    const async::WeakGuard guard = lifetime_.guard();
    const async::TaskHandle self = co_await async::currentTask();
    if (self.isCancelled())
        throw async::CancellationError();
    EntryPtr e = entryToWrite(display, value);
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    const AdjustmentTicket ticket = connection->supersedeWrites(std::uint8_t(adjustment));
    async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
    auto work = [connection, display, ticket, value]() -> std::optional<double> {
        auto wanted = [&connection, ticket] { return connection->matches(ticket); };
        double confirmed = 0;
        if (OVWriteMonitorVCP(display, ticket.feature, value, wanted, confirmed))
            return confirmed;
        return std::nullopt;
    };
    const std::optional<double> confirmed = co_await hardwareQueue_.run(work);
    if (!guard || !connection->matches(ticket) || !isCurrent(display, e))
        throw async::CancellationError();
    if (!confirmed)
        throw DisplayBrightnessError::hardwareReadback(QStringLiteral("DDC/CI"));
    co_return *confirmed;
}

std::optional<MonitorInputs> BrightnessControl::loadInputs(DisplayID display, BrightnessConnection& connection,
                                                           AdjustmentTicket ticket)
{
    auto wanted = [&connection, ticket] { return connection.matches(ticket); };
    std::uint16_t current = 0;
    const std::optional<platform::Bytes> capabilities = OVCopyInputCapabilities(display, wanted, current);
    if (!capabilities)
        return std::nullopt;
    return parseInputCapabilities(*capabilities, current);
}

async::Task<std::optional<MonitorInputs>> BrightnessControl::inputSources(DisplayID display)
{
    const async::WeakGuard guard = lifetime_.guard();
    const async::TaskHandle self = co_await async::currentTask();
    EntryPtr e = entry(display);
    if (!e || self.isCancelled())
        co_return std::nullopt;
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    const AdjustmentTicket ticket = connection->supersedeWrites(feature::kInputList);
    async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
    auto work = [connection, display, ticket] { return loadInputs(display, *connection, ticket); };
    std::optional<MonitorInputs> inputs = co_await hardwareQueue_.run(work);
    if (!guard || !isCurrent(display, e) || !connection->matches(ticket))
        co_return std::nullopt;
    co_return inputs;
}

async::Task<void> BrightnessControl::setInputSource(DisplayID display, std::uint16_t value)
{
    const async::WeakGuard guard = lifetime_.guard();
    const async::TaskHandle self = co_await async::currentTask();
    if (self.isCancelled())
        throw async::CancellationError();
    EntryPtr e = entry(display);
    if (!e)
        throw DisplayBrightnessError::disconnected();
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    const AdjustmentTicket ticket = connection->supersedeWrites(feature::kInputSwitch);
    async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
    struct Outcome {
        bool listed = false;
        bool accepted = false;
    };
    auto work = [connection, display, ticket, value]() -> Outcome {
        // The capability string is read afresh: the input must still be advertised.
        const std::optional<MonitorInputs> inputs = loadInputs(display, *connection, ticket);
        if (!inputs || std::find(inputs->choices.begin(), inputs->choices.end(), value) == inputs->choices.end())
            return {};
        auto wanted = [&connection, ticket] { return connection->matches(ticket); };
        return {true, OVRequestMonitorInput(display, inputs->current, value, wanted)};
    };
    const Outcome outcome = co_await hardwareQueue_.run(work);
    if (outcome.accepted)
        co_return;
    if (!guard || !connection->matches(ticket))
        throw async::CancellationError();
    if (outcome.listed)
        throw DisplayBrightnessError::inputRequestFailed();
    throw DisplayBrightnessError::inputNotListed();
}

} // namespace vantile
