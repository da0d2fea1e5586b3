/*
 * Declares the widget for one saved virtual screen; its accessors expose the child controls and
 * the profile last passed to showProfile().
 */
#pragma once

#include "display/model_virtual.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace vantile {
class OvraState;
}

namespace vantile::settings {

// One saved virtual screen: its name and size, Connect or Disconnect, forget, and whether it
// reconnects when the application opens.
class ProfileBlock final : public QWidget {
    Q_OBJECT

public:
    ProfileBlock(OvraState& ovra, QWidget* parent = nullptr);
    void showProfile(const VirtualProfile& profile);

    const VirtualProfile& profile() const { return profile_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* sizeLabel() const { return size_; }
    QPushButton* connectButton() const { return connect_; }
    QToolButton* forgetButton() const { return forget_; }
    QCheckBox* reconnectBox() const { return reconnect_; }

signals:
    // Raised by the trash button with the stored profile, so that a receiver can confirm and
    // remove it.
    void forgetRequested(const vantile::VirtualProfile& profile);

private:
    void connectOrDisconnect();

    // Guarded, so the block's actions do nothing once the state has been destroyed.
    QPointer<OvraState> ovra_;
    VirtualProfile profile_;
    QLabel* name_ = nullptr;
    QLabel* size_ = nullptr;
    QPushButton* connect_ = nullptr;
    QToolButton* forget_ = nullptr;
    QCheckBox* reconnect_ = nullptr;
};

} // namespace vantile::settings
