#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace vantile {

// Turns SIGTERM and SIGINT into an orderly quit of the application, so that the displays are
// restored as after "Quit Vantile". The handler only writes a byte to a pipe; the quit happens
// on the main thread.
class QuitSignals final : public QObject {
    Q_OBJECT

public:
    QuitSignals();
    ~QuitSignals() override;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vantile
