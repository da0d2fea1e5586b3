#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace vantile {

// One running application per user: a later launch asks the running one to reopen and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString address = defaultAddress(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // The user's rendezvous: in the runtime folder when there is one.
    static QString defaultAddress();

    // True when this process is now the running application; false when another one was
    // running and has been asked to reopen.
    bool claim();

signals:
    void reopenRequested();

private:
    bool listen();
    bool askRunning();

    QString address_;
    QLocalServer* server_ = nullptr;
};

} // namespace vantile
