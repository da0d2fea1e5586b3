#pragma once

#include "platform/shell_services.h"

#include <QObject>

#include <functional>

class QWindow;

namespace vantile {

// Sees the left and right mouse-downs delivered to this application's own windows, stamps
// them on the shell clock and passes them on unchanged.
class LocalClickMonitor final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(QWindow* window, const platform::ClickEvent& event)>;

    explicit LocalClickMonitor(Handler handler);
    ~LocalClickMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

} // namespace vantile
