#pragma once

#include "platform/shell_services.h"

#include <QObject>

class QWidget;

namespace vantile {

// The activation policy on a Linux desktop: an accessory application keeps its windows off
// the taskbar (and the pager), a regular one lets them show there.
class DesktopActivation final : public QObject, public platform::ActivationPolicy {
    Q_OBJECT

public:
    DesktopActivation();
    ~DesktopActivation() override;

    platform::Activation current() const override { return policy_; }
    void set(platform::Activation policy) override;
    void activate() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QWidget* window, bool mapped);

    platform::Activation policy_ = platform::Activation::Accessory;
};

} // namespace vantile
