/*
 * Turns the platform's numeric results into DisplayFailure exceptions, building the sentence from
 * the desktop's name and whatever refusal text the platform left for the call.
 */
#include "display/display_failure.h"

#include "platform/desktop_words.h"

namespace vantile {

void DisplayFailure::check(std::int32_t code, const QString& action)
{
    if (code == 0) {
        // On success any pending refusal text is still taken, so a later failure does not pick it
        // up as its reason.
        platform::takeRefusal();
        return;
    }
    throw DisplayFailure(QStringLiteral("%1 could not %2 (%3).").arg(desktopSubject(), action, failureReason(code)));
}

QString desktopName()
{
    return QString::fromStdString(platform::desktopName());
}

QString desktopSubject()
{
    return QString::fromStdString(platform::desktopSubject());
}

QString failureReason(std::int32_t code)
{
    const std::string reason = platform::takeRefusal();
    // With no text from the desktop, code 5 reads "error 5".
    return reason.empty() ? QStringLiteral("error %1").arg(code) : QString::fromStdString(reason);
}

} // namespace vantile
