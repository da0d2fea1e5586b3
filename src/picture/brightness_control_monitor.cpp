// The monitor operations of the brightness control: contrast, volume and the input source.
#include "picture/brightness_control.h"

#include "async/task.h"
#include "ddc/monitor_vcp.h"
#include "picture/monitor_inputs.h"

#include <algorithm>
#include <cmath>

namespace vantile {

// Answers none when the display has no entry. Otherwise it runs one VCP read on the hardware
// queue, using the adjustment's enum value directly as the VCP code byte.
async::Task<std::optional<double>> BrightnessControl::readAdjustment(DisplayID display, MonitorAdjustment adjustment)
{
    EntryPtr e = entry(display);
    if (!e)
        co_return std::nullopt;
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    const std::uint8_t code = std::uint8_t(adjustment);
    // No ticket: a read never supersedes a write.
    auto work = [connection, display, code]() -> std::optional<double> {
        // A read has no ticket, so it stays wanted only while the connection matches without one.
        // Once that is false, the read stops at its next step.
        auto wanted = [&connection] { return connection->matches(std::nullopt); };
        double value = 0;
        if (OVReadMonitorVCP(display, code, wanted, value))
            return value;
        return std::nullopt;
    };
    // The lambda holds the connection by shared pointer, so queued work keeps it alive even if the
    // entry is retired before the work runs.
    co_return co_await hardwareQueue_.run(work);
}

async::Task<double> BrightnessControl::setAdjustment(DisplayID display, MonitorAdjustment adjustment, double value)
{
    // The guard is taken before the first suspension, so that after resuming the code can tell
    // whether the controller still exists.
    const async::WeakGuard guard = lifetime_.guard();
    const async::TaskHandle self = co_await async::currentTask();
    if (self.isCancelled())
        throw async::CancellationError();
    // entryToWrite throws the shown error when the display has no entry or the value lies outside
    // 0…1.
    EntryPtr e = entryToWrite(display, value);
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    // A fresh ticket for this feature makes any earlier write of the same adjustment unwanted, so
    // that write stops at its next step.
    const AdjustmentTicket ticket = connection->supersedeWrites(std::uint8_t(adjustment));
    // The registration lives until the coroutine ends. Cancelling the task cancels the ticket,
    // which ends the queued exchange early.
    async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
    auto work = [connection, display, ticket, value]() -> std::optional<double> {
        auto wanted = [&connection, ticket] { return connection->matches(ticket); };
        double confirmed = 0;
        if (OVWriteMonitorVCP(display, ticket.feature, value, wanted, confirmed))
            return confirmed;
        return std::nullopt;
    };
    const std::optional<double> confirmed = co_await hardwareQueue_.run(work);
    // The guard is tested first because isCurrent reads the controller's entries. A superseded
    // ticket or a replaced entry reports cancellation, even when the monitor confirmed a value.
    if (!guard || !connection->matches(ticket) || !isCurrent(display, e))
        throw async::CancellationError();
    // A failed readback is reported only for a write that is still the current one.
    if (!confirmed)
        throw DisplayBrightnessError::hardwareReadback(QStringLiteral("DDC/CI"));
    co_return *confirmed;
}

// Static and run on the hardware queue, so it touches only the connection and never the
// controller.
std::optional<MonitorInputs> BrightnessControl::loadInputs(DisplayID display, BrightnessConnection& connection,
                                                           AdjustmentTicket ticket)
{
    auto wanted = [&connection, ticket] { return connection.matches(ticket); };
    std::uint16_t current = 0;
    // Fills current with the input in use. There is no list when the capability string cannot be
    // read or the ticket stops matching.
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
    // Listing takes its own ticket under kInputList, so a newer listing makes an older one stop.
    const AdjustmentTicket ticket = connection->supersedeWrites(feature::kInputList);
    async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
    auto work = [connection, display, ticket] { return loadInputs(display, *connection, ticket); };
    std::optional<MonitorInputs> inputs = co_await hardwareQueue_.run(work);
    // A stale or superseded listing answers none rather than throwing, the same as a failed read.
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
    // The two flags tell a refused input apart from one the monitor never advertised.
    struct Outcome {
        bool listed = false;
        bool accepted = false;
    };
    auto work = [connection, display, ticket, value]() -> Outcome {
        // The capability string is read afresh: the input must still be advertised.
        const std::optional<MonitorInputs> inputs = loadInputs(display, *connection, ticket);
        // If the value is absent from the advertised choices, the result is {} and the call throws
        // inputNotListed, unless the request was superseded.
        if (!inputs || std::find(inputs->choices.begin(), inputs->choices.end(), value) == inputs->choices.end())
            return {};
        auto wanted = [&connection, ticket] { return connection->matches(ticket); };
        // The input in use is passed along with the requested one.
        return {true, OVRequestMonitorInput(display, inputs->current, value, wanted)};
    };
    const Outcome outcome = co_await hardwareQueue_.run(work);
    // An accepted switch returns even if the controller went or the request was superseded
    // meanwhile, because the monitor has already changed.
    if (outcome.accepted)
        co_return;
    // Supersession or the controller's end turns a failure into cancellation, checked before
    // choosing which error to report.
    if (!guard || !connection->matches(ticket))
        throw async::CancellationError();
    if (outcome.listed)
        throw DisplayBrightnessError::inputRequestFailed();
    throw DisplayBrightnessError::inputNotListed();
}

} // namespace vantile
