// The image adjustments' HDR switch, beside the rest of the class in image_adjustments.cpp.
#include "picture/image_adjustments.h"

#include "display/display_failure.h"
#include "picture/native_hdr.h"
#include "platform/display_services.h"

#include <optional>

namespace vantile {

std::optional<bool> ImageAdjustments::hdrEnabled(const OvraDisplay& display) const
{
    const NativeHDR* hdr = NativeHDR::system();
    if (display.mirrorSource || !individual(display.id, display.key) || !hdr || hdr->supports(display.id) != 1)
        return std::nullopt;
    switch (hdr->isEnabled(display.id)) {
    case 1:
        return true;
    case 0:
        return false;
    default:
        return std::nullopt;
    }
}

bool ImageAdjustments::hdrConfirmed(DisplayID id, const QString& key, bool enabled) const
{
    const NativeHDR* hdr = NativeHDR::system();
    // individual() is the same test: an identifier, online and active, outside every mirror
    // set, and the key of the start.
    return hdr && individual(id, key) && hdr->supports(id) == 1 && hdr->isEnabled(id) == (enabled ? 1 : 0);
}

async::Task<> ImageAdjustments::setHDR(bool enabled, OvraDisplay display)
{
    const NativeHDR* hdr = NativeHDR::system();
    if (!hdr || display.mirrorSource)
        throw AdjustmentError(QStringLiteral("Native HDR control is unavailable."));
    const QString key = display.key;
    if (!switchingHDR_.insert(key).second)
        throw AdjustmentError(QStringLiteral("An HDR mode change is in progress."));

    // The key is freed however the switch ends, unless this object is gone by then.
    struct Release {
        ImageAdjustments* owner;
        async::WeakGuard guard;
        QString key;
        ~Release()
        {
            if (guard)
                owner->switchingHDR_.erase(key);
        }
    } release{this, lifetime_.guard(), key};
    const async::WeakGuard guard = lifetime_.guard();

    const DisplayID id = display.id;
    if (!individual(id, key) || hdr->supports(id) != 1)
        throw AdjustmentError(QStringLiteral("This display mode has no native HDR switch."));
    const std::int32_t state = hdr->isEnabled(id);
    if (state != 0 && state != 1)
        throw AdjustmentError(QStringLiteral("This display mode has no native HDR switch."));
    if ((state == 1) == enabled)
        co_return;
    if (const std::int32_t code = hdr->setEnabled(id, enabled); code != 0)
        throw AdjustmentError(QStringLiteral("%1 rejected the HDR mode change (%2).").arg(desktopSubject(), failureReason(code)));

    if (hdrConfirmed(id, key, enabled))
        co_return;
    for (int sleeps = 0; sleeps < kHDRConfirmSleeps; ++sleeps) {
        co_await async::sleepOrThrow(kHDRConfirmInterval);
        if (!guard)
            throw async::CancellationError();
        if (hdrConfirmed(id, key, enabled))
            co_return;
    }
    throw AdjustmentError(QStringLiteral("%1 did not confirm the requested HDR mode for this display.").arg(desktopSubject()));
}

} // namespace vantile
