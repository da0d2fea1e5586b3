#pragma once

#include "display/model.h"

#include <QString>

#include <set>
#include <stdexcept>
#include <vector>

namespace vantile::platform {
class DisplayEnabling;
}

namespace vantile {

// The error of switching a display off or on; what() is the sentence the user reads.
class ConnectionFailure : public std::runtime_error {
public:
    explicit ConnectionFailure(const QString& text) : std::runtime_error(text.toStdString()) { }
    QString errorDescription() const { return QString::fromUtf8(what()); }
};

// Switches displays off and on in software, for this application only: the system brings
// every such display back when the application ends. Keeps the displays it switched off so
// that they can be offered for reconnecting. Main thread only.
class ScreenConnections {
public:
    // Looks up the private switching function, once.
    ScreenConnections();
    ScreenConnections(const ScreenConnections&) = delete;
    ScreenConnections& operator=(const ScreenConnections&) = delete;

    // In the order they were disconnected.
    const std::vector<RestorableScreen>& disconnected() const { return disconnected_; }

    // Whether the display may be switched off: it must be independent, not a virtual screen and
    // mirrored by none, and another listed display must keep the user in control (independent,
    // active, not virtual, and built in or with physically controlled brightness).
    bool canDisconnect(const OvraDisplay& display, const std::vector<OvraDisplay>& screens,
                       const std::set<DisplayID>& virtualIDs, const std::set<DisplayID>& confirmedPhysical) const;
    // The screens passed in are not used: the rules are checked against a fresh listing.
    // Throws ConnectionFailure or DisplayFailure.
    void disconnect(const OvraDisplay& display, const std::vector<OvraDisplay>& screens,
                    const std::set<DisplayID>& virtualIDs, const std::set<DisplayID>& confirmedPhysical);
    // Throws ConnectionFailure or DisplayFailure; the record stays on failure.
    void reconnect(const RestorableScreen& record);
    // Drops the records whose display came back by other means or whose identifier another
    // display took.
    void reconcile(const std::vector<OvraDisplay>& displays);

private:
    void setEnabled(bool enabled, DisplayID id);
    void forget(const QString& key);

    platform::DisplayEnabling* const configure_;
    std::vector<RestorableScreen> disconnected_;
};

} // namespace vantile
